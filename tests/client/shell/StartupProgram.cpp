/*
 * Runs one copy of the real client program from a temporary root. The constructor copies the built
 * binary into the program folder, writes its INI with the base URL, and writes an executable shell
 * script as the updater. Start runs that copy from the separate work folder on Qt's offscreen
 * platform, with its own event file, and the static readers parse that file. The hand-over readers
 * use the marker and registry snapshot the script leaves. The free functions reach the test
 * process's own registry and find an unused loopback port.
 */
#include "tests/client/shell/StartupProgram.h"

#include "client/settings/RegistryEx.h"
#include "platform/base/LastError.h"
#include "platform/services/RegistryStore.h"
#include "tests/support/TestFiles.h"
#include "tests/support/Waiting.h"

#include <arpa/inet.h>
#include <cstdlib>
#include <filesystem>
#include <netinet/in.h>
#include <sstream>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace qvpn::test {

namespace {

// Returns line `index` counting from 0, or empty text when there are fewer lines. For example,
// index 1 of "a\nb\n" is "b".
std::string Line(const std::string& text, int index) {
    std::istringstream in(text);
    std::string line;
    for (int i = 0; std::getline(in, line); ++i)
        if (i == index)
            return line;
    return std::string();
}

} // namespace

StartupProgram::StartupProgram(const std::string& baseUrl) {
    std::string root = MakeTempDir("startup");
    m_programFolder = root + "/Quorilan 프로그램";
    m_work = root + "/work";
    m_marker = root + "/handover.txt";
    m_snapshot = root + "/registry-at-handover";
    std::filesystem::create_directories(m_programFolder);
    std::filesystem::create_directories(m_work);
    std::filesystem::copy_file(QVPN_CLIENT_PROGRAM, m_programFolder + "/Quorilan VPN");
    WriteFile(m_programFolder + "/Quorilan VPN.ini", "[SERVICE]\nBase URL=" + baseUrl + "\n");
    // The stand-in keeps what it found, then says so by the marker appearing whole.
    std::string updater = m_programFolder + "/Quorilan_Update";
    // The registry is copied before the marker is written, and cp errors are discarded so a
    // missing registry still yields a marker. The marker is written to .tmp and then renamed, so
    // once it exists it holds both lines.
    WriteFile(updater, "#!/bin/sh\n"
                       "cp \"$XDG_CONFIG_HOME/quorilan-vpn/registry\" '" +
                           m_snapshot +
                           "' 2>/dev/null\n"
                           "{ pwd; echo \"$#\"; } > '" +
                           m_marker + ".tmp'\nmv '" + m_marker + ".tmp' '" + m_marker + "'\n");
    // The client can run the script only with the execute bit set.
    std::filesystem::permissions(updater, std::filesystem::perms::owner_all);
}

bool StartupProgram::Start(ChildProcess& child, const std::string& events,
                           const std::vector<std::pair<std::string, std::string>>& env) {
    ChildOptions options;
    options.workDir = m_work;
    options.env = {{"QT_QPA_PLATFORM", "offscreen"}, {"QVPN_TEST_EVENTS", events}};
    options.env.insert(options.env.end(), env.begin(), env.end());
    // Output goes beside the event file, where the tests read it for failure messages.
    options.outputPath = events + ".out";
    return child.Start({m_programFolder + "/Quorilan VPN"}, options);
}

bool StartupProgram::WaitForWindow(const std::string& events, ChildProcess& child, int timeoutMs) {
    // The child's pid lets the wait end early when the copy exits.
    return WaitForText(events, "window\t", timeoutMs, child.Pid());
}

std::vector<std::string> StartupProgram::Boxes(const std::string& events) {
    std::vector<std::string> boxes;
    std::istringstream in(ReadFile(events));
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("box\t", 0) == 0)
            boxes.push_back(line.substr(4));
    return boxes;
}

bool StartupProgram::WaitForHandOver(int timeoutMs) {
    return WaitForFile(m_marker, timeoutMs);
}

bool StartupProgram::HandedOver() const {
    return std::filesystem::exists(m_marker);
}

std::string StartupProgram::HandOverFolder() const {
    return Line(ReadFile(m_marker), 0);
}

std::string StartupProgram::HandOverArguments() const {
    return Line(ReadFile(m_marker), 1);
}

std::string StartupProgram::VerAtHandOver() const {
    RegistryData data;
    // Returns empty text when there is no snapshot, for example when the client had no registry
    // file to copy.
    if (RegistryStore(m_snapshot).Load(data) != ERROR_SUCCESS)
        return std::string();
    auto key = data.keys.find("SOFTWARE\\Quorilan VPN");
    if (key == data.keys.end())
        return std::string();
    auto value = key->second.find("Ver");
    if (value == key->second.end())
        return std::string();
    std::string text = value->second.data;
    // Keeps the text up to the first NUL, so a stored terminator is dropped.
    return text.substr(0, text.find('\0'));
}

std::string StoredVer(bool* exists) {
    CRegistryEx registry;
    CString value;
    // `exists` is false when either the key cannot be opened or Ver cannot be read.
    bool found = registry.Open() && registry.ReadString("Ver", value);
    if (exists)
        *exists = found;
    // The value is built from its length, so every byte stored before the end is kept.
    return std::string(value.GetString(), static_cast<size_t>(value.GetLength()));
}

void StoreVer(const char* text) {
    CRegistryEx registry;
    // Creates the key even when `text` is null, giving the key-without-Ver case; any failure
    // throws.
    if (!registry.Create())
        throw std::runtime_error("cannot create the client's key");
    if (text && !registry.WriteString("Ver", text))
        throw std::runtime_error("cannot write Ver");
}

int ClosedPort() {
    // Port 0 lets the kernel pick a free loopback port, which getsockname reads back. Closing the
    // socket leaves nothing listening there, and any failure aborts.
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        abort();
    close(fd);
    return ntohs(address.sin_port);
}

} // namespace qvpn::test
