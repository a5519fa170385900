/*
 * Reads a .deb by running dpkg-deb on the stored path: its control fields, its data-archive
 * listing and its unpacked files. Each method is a separate run whose failure fills `error` when
 * one is given. RelationNames reduces a relation field to bare package names.
 */
#include "tests/packaging/DebianPackage.h"

#include "tests/packaging/Commands.h"

#include <sstream>

namespace qvpn::test {

std::map<std::string, std::string> DebianPackage::Fields(std::string* error) const {
    std::map<std::string, std::string> fields;
    CommandResult info = RunCommand({"dpkg-deb", "--field", m_path});
    if (info.exitCode != 0) {
        if (error)
            *error = Describe(info);
        return fields;
    }
    std::string current;
    for (const std::string& line : Lines(info.output)) {
        // A line starting with a blank or tab continues the last field: its first character is
        // dropped and it is appended after a line break. Continuations before any field are
        // dropped.
        if (!line.empty() && (line[0] == ' ' || line[0] == '\t')) {
            if (!current.empty())
                fields[current] += "\n" + line.substr(1);
            continue;
        }
        size_t colon = line.find(':');
        // Lines without a colon name no field and are skipped.
        if (colon == std::string::npos)
            continue;
        current = line.substr(0, colon);
        // Blanks after the colon are trimmed: "Section: net" gives "net", and "Depends:" alone
        // gives an empty value.
        size_t value = line.find_first_not_of(' ', colon + 1);
        fields[current] = value == std::string::npos ? std::string() : line.substr(value);
    }
    return fields;
}

std::vector<DebianPackage::Entry> DebianPackage::Entries(std::string* error) const {
    std::vector<Entry> entries;
    CommandResult list = RunCommand({"dpkg-deb", "--contents", m_path});
    if (list.exitCode != 0) {
        if (error)
            *error = Describe(list);
        return entries;
    }
    for (const std::string& line : Lines(list.output)) {
        // mode owner size date time path: the path is the rest of the line, blanks and all.
        std::istringstream in(line);
        Entry entry;
        std::string size, date, time;
        // Lines that don't yield five tokens are skipped; size, date and time are read only to
        // move past them.
        if (!(in >> entry.mode >> entry.owner >> size >> date >> time))
            continue;
        std::string rest;
        // The path is the remaining text with its leading blanks cut, so blanks inside a name
        // survive.
        std::getline(in, rest);
        entry.path = rest.substr(rest.find_first_not_of(' '));
        entries.push_back(entry);
    }
    return entries;
}

bool DebianPackage::Extract(const std::string& folder, std::string* error) const {
    CommandResult unpack = RunCommand({"dpkg-deb", "--extract", m_path, folder});
    if (unpack.exitCode != 0 && error)
        *error = Describe(unpack);
    return unpack.exitCode == 0;
}

std::vector<std::string> RelationNames(const std::string& field) {
    std::vector<std::string> names;
    std::string name;
    bool skipping = false; // inside "(>= 1)" or "[amd64]", or after the ":" of "name:any"
    // Tracing "a (>= 1), b | c": the blank after "a" emits it, and "(" starts skipping. Blanks
    // don't stop skipping, so ">=" and "1" are dropped. ")" ends it, the blank after "b" emits
    // "b", and the end emits "c".
    for (char c : field) {
        if (c == '(' || c == '[' || c == ':') {
            skipping = true;
        } else if (c == ')' || c == ']') {
            skipping = false;
        } else if (c == ',' || c == '|' || c == ' ' || c == '\n') {
            if (c != ' ')
                skipping = false;
            if (!name.empty())
                names.push_back(name);
            name.clear();
        } else if (!skipping) {
            name += c;
        }
    }
    if (!name.empty())
        names.push_back(name);
    return names;
}

} // namespace qvpn::test
