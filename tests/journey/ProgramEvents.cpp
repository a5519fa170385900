/*
 * The programs append to a shared events file. A mark is that file's byte size, LinesSince splits
 * everything after it into complete lines, and WaitFor reruns that search on each change until the
 * line shows up.
 */
#include "tests/journey/ProgramEvents.h"

#include "tests/support/TestFiles.h"
#include "tests/support/Waiting.h"

#include <algorithm>

namespace qvpn::test {

// The mark is a byte offset, so lines appended by any program afterwards all fall past it.
size_t ProgramEvents::Mark() const {
    return ReadFile(m_path).size();
}

std::vector<std::string> ProgramEvents::LinesSince(size_t mark) const {
    std::string text = ReadFile(m_path);
    std::vector<std::string> lines;
    // A line still being written has no line end yet.
    for (size_t at = std::min(mark, text.size()), end; (end = text.find('\n', at)) != std::string::npos;
         at = end + 1)
        lines.push_back(text.substr(at, end - at));
    return lines;
}

bool ProgramEvents::WaitFor(const std::string& line, size_t mark, int timeoutMs, int pid) const {
    return WaitForChange(
        m_path,
        [&] {
            std::vector<std::string> lines = LinesSince(mark);
            return std::find(lines.begin(), lines.end(), line) != lines.end();
        },
        timeoutMs, pid);
}

} // namespace qvpn::test
