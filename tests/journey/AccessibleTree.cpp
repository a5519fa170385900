/*
 * Reads a program's accessibility tree by running the Python reader as a child process and parsing
 * what it prints. Each printed line is an object: two spaces of indent per level, then five
 * tab-separated fields. Read replaces the objects and text of any earlier read, and Find, FindAll
 * and LabelBeside search only the last read list, in tree order. WaitForBus runs the same reader
 * with an empty app name and relies only on its exit status.
 */
#include "tests/journey/AccessibleTree.h"

#include "tests/support/ChildProcess.h"
#include "tests/support/TestFiles.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <sys/wait.h>

namespace qvpn::test {

namespace {

// Runs the reader; its exit status (-1 when it did not end in time) and its output.
int RunReader(const std::vector<std::string>& args, int timeoutMs, std::string* output) {
    // Each run writes to a file in a fresh temporary folder, so one run's output never mixes with
    // another's.
    std::string out = MakeTempDir("a11y") + "/tree.txt";
    std::vector<std::string> argv = {"/usr/bin/python3", QVPN_A11Y_TREE};
    argv.insert(argv.end(), args.begin(), args.end());
    argv.push_back("--timeout");
    // The reader takes seconds. For example, 20000 ms becomes "20.000000".
    argv.push_back(std::to_string(timeoutMs / 1000.0));
    ChildProcess reader;
    ChildOptions options;
    options.outputPath = out;
    if (!reader.Start(argv, options)) {
        *output = reader.Error();
        return -1;
    }
    // Its own deadline comes first; this one only catches a reader that hangs.
    bool ended = reader.Wait(timeoutMs + 20000);
    if (!ended)
        reader.Kill();
    *output = ReadFile(out);
    // A reader that was killed, or ended by a signal, counts as -1 even though its output is still
    // returned.
    return ended && WIFEXITED(reader.Status()) ? WEXITSTATUS(reader.Status()) : -1;
}

// Empty fields are kept: "a,,b" splits into "a", "", "b", and an empty line gives one empty field.
std::vector<std::string> Split(const std::string& line, char separator) {
    std::vector<std::string> fields;
    size_t at = 0;
    for (;;) {
        size_t end = line.find(separator, at);
        fields.push_back(line.substr(at, end == std::string::npos ? std::string::npos : end - at));
        if (end == std::string::npos)
            return fields;
        at = end + 1;
    }
}

} // namespace

// States are a comma list matched whole, so "focus" does not match "focused".
bool AccessibleObject::Has(const std::string& state) const {
    for (const std::string& s : Split(states, ','))
        if (s == state)
            return true;
    return false;
}

bool AccessibleTree::WaitForBus(const std::string& sessionBus, int timeoutMs, std::string* error) {
    int status = RunReader({sessionBus, ""}, timeoutMs, error);
    return status == 0;
}

bool AccessibleTree::Read(const std::string& sessionBus, const std::string& app, const std::string& until,
                          int timeoutMs) {
    std::vector<std::string> args = {sessionBus, app};
    if (!until.empty()) {
        args.push_back("--until");
        args.push_back(until);
    }
    std::string output;
    int status = RunReader(args, timeoutMs, &output);
    // The text and objects are replaced even when the read failed, so a failure message can show
    // the last tree.
    m_text = output;
    m_objects.clear();
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        // A line of only spaces has no first non-space character; it is split whole, gives one
        // field and is skipped below.
        size_t indent = line.find_first_not_of(' ');
        std::vector<std::string> fields = Split(line.substr(indent == std::string::npos ? 0 : indent), '\t');
        if (fields.size() != 5)
            continue; // a message of the reader, not an object
        AccessibleObject o;
        // For example, four spaces of indent give depth 2.
        o.depth = static_cast<int>(indent / 2);
        o.role = fields[0];
        o.name = fields[1];
        o.states = fields[2];
        std::vector<std::string> box = Split(fields[3], ',');
        // A box without exactly four parts leaves the place at zero. atoi also turns a part that
        // is not a number into 0.
        if (box.size() == 4) {
            o.x = atoi(box[0].c_str());
            o.y = atoi(box[1].c_str());
            o.width = atoi(box[2].c_str());
            o.height = atoi(box[3].c_str());
        }
        o.text = fields[4];
        m_objects.push_back(o);
    }
    return status == 0;
}

const AccessibleObject* AccessibleTree::Find(const std::string& role, const std::string& name) const {
    for (const AccessibleObject& o : m_objects)
        if (o.role == role && o.name == name)
            return &o;
    return nullptr;
}

std::vector<AccessibleObject> AccessibleTree::FindAll(const std::string& role) const {
    std::vector<AccessibleObject> found;
    for (const AccessibleObject& o : m_objects)
        if (o.role == role)
            found.push_back(o);
    return found;
}

const AccessibleObject* AccessibleTree::LabelBeside(const std::string& caption) const {
    // Only the first label with this caption is used as the anchor.
    const AccessibleObject* left = Find("label", caption);
    if (!left)
        return nullptr;
    const AccessibleObject* best = nullptr;
    for (const AccessibleObject& o : m_objects) {
        // A candidate must start right of the caption's centre, which also excludes labels that
        // overlap it from the left.
        if (o.role != "label" || &o == left || o.x <= left->x + left->width / 2)
            continue;
        // On the same line: the two overlap vertically by most of their height.
        int top = std::max(o.y, left->y), bottom = std::min(o.y + o.height, left->y + left->height);
        // For example, a caption at y=10 with height 20 and a candidate at y=18 with height 20
        // overlap from 18 to 30. That is 12, at least min(20,20)/2 = 10, so they share a line.
        if (bottom - top < std::min(o.height, left->height) / 2)
            continue;
        // The nearest label to the right wins; on equal x the one earlier in the tree is kept.
        if (!best || o.x < best->x)
            best = &o;
    }
    return best;
}

std::string AccessibleTree::Escape(const std::string& text) {
    std::string out;
    for (char c : text) {
        // Each of these characters gets a backslash before it, e.g. "a.b" becomes "a\.b"; every
        // other character is copied unchanged.
        if (std::string("\\.^$|?*+()[]{}").find(c) != std::string::npos)
            out += '\\';
        out += c;
    }
    return out;
}

} // namespace qvpn::test
