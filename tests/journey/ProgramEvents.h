#pragma once
// The file the programs of a test write their test events to (QVPN_TEST_EVENTS): one line per
// painted top-level window ("window\t<title>") and per message box ("box\t<caption>\t<text>\t<type>"),
// appended by every program started with it. Marks let a test wait for what comes after a point.

#include <string>
#include <vector>

namespace qvpn::test {

class ProgramEvents {
public:
    explicit ProgramEvents(std::string path) : m_path(std::move(path)) {}
    const std::string& Path() const { return m_path; }
    // Where the file ends now.
    size_t Mark() const;
    // The whole lines written after `mark`.
    std::vector<std::string> LinesSince(size_t mark) const;
    // Waits until a line after `mark` is `line`; false when none came within `timeoutMs` or the
    // process `pid` (when > 0) ended first.
    bool WaitFor(const std::string& line, size_t mark, int timeoutMs, int pid = -1) const;

private:
    std::string m_path;
};

} // namespace qvpn::test
