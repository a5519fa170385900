// The package on the machine: installed with apt-get, started from its desktop entry by a user who owns
// nothing of it, and purged without a trace.
#include "tests/packaging/Commands.h"
#include "tests/packaging/PackageDatabase.h"
#include "tests/packaging/PackageEnvironment.h"
#include "tests/packaging/UnprivilegedUser.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TestFiles.h"
#include "tests/support/Waiting.h"
#include "tests/support/XvfbDisplay.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <regex>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace qvpn::test {
namespace {

namespace fs = std::filesystem;

const std::string kProgramFolder = "/usr/lib/quorilan-vpn";
const std::string kDesktopEntry = "/usr/share/applications/kr.quorilan.vpn.desktop";
const std::string kMetainfo = "/usr/share/metainfo/kr.quorilan.vpn.metainfo.xml";

// The command line of a desktop entry's Exec key, field codes dropped and the program found on PATH.
std::vector<std::string> ExecCommand(const std::string& entry) {
    std::vector<std::string> argv;
    bool inGroup = false;
    for (const std::string& line : Lines(ReadFile(entry))) {
        if (!line.empty() && line[0] == '[')
            inGroup = line == "[Desktop Entry]";
        else if (inGroup && line.rfind("Exec=", 0) == 0) {
            std::istringstream words(line.substr(5));
            std::string word;
            while (words >> word)
                if (word[0] != '%')
                    argv.push_back(word);
        }
    }
    if (!argv.empty() && argv[0].find('/') == std::string::npos)
        for (const char* dir : {"/usr/local/bin", "/usr/bin", "/bin"})
            if (access((std::string(dir) + "/" + argv[0]).c_str(), X_OK) == 0) {
                argv[0] = std::string(dir) + "/" + argv[0];
                break;
            }
    return argv;
}

std::string ProcessUid(int pid) {
    std::smatch match;
    std::string status = ReadFile("/proc/" + std::to_string(pid) + "/status");
    return std::regex_search(status, match, std::regex("\nUid:\\s+(\\d+)")) ? match[1].str() : std::string();
}

// The demo service on the port the installed client asks, when its base URL is such a loopback URL, so
// the client gets its answers; another service URL is left alone and the client opens its window
// without them.
bool StartService(ChildProcess& service, const std::string& folder, std::string* log, std::string* error) {
    std::smatch match;
    std::string url = QVPN_SERVICE_BASE_URL;
    if (!std::regex_match(url, match, std::regex("http://(127\\.0\\.0\\.1|localhost):(\\d+)/")))
        return true;
    // The same empty text the client has stored before its first start: no new version, so the window.
    WriteFile(folder + "/version.txt", "");
    *log = folder + "/requests.log";
    std::string portFile = folder + "/port";
    ChildOptions options;
    options.outputPath = folder + "/service.out";
    if (!service.Start({"/usr/bin/python3", QVPN_SOURCE_DIR "/tools/demo/service.py", "--port",
                        match[2].str(), "--version-file", folder + "/version.txt", "--log", *log,
                        "--port-file", portFile},
                       options) ||
        !WaitForFile(portFile, 20000, service.Pid())) {
        *error = "the demo service cannot listen on " + url + ": " + service.Error() +
                 ReadFile(options.outputPath);
        return false;
    }
    return true;
}

TEST(PackageInstallTest, InstallsStartsFromItsDesktopEntryAsAnUnprivilegedUserAndPurgesWithoutTrace) {
    if (geteuid() != 0)
        GTEST_SKIP() << "installing a package needs root";
    const PackageEnvironment& env = PackageEnvironment::Get();
    ASSERT_FALSE(env.Deb().empty()) << env.Error();
    PackageDatabase package("quorilan-vpn");
    ASSERT_FALSE(package.Present()) << "left from an earlier run: " << package.Status();

    CommandResult install = package.Install(env.Deb());
    ASSERT_EQ(install.exitCode, 0) << Describe(install);
    EXPECT_EQ(package.Status(), "install ok installed");
    std::vector<std::string> listed = package.Files();
    std::map<std::string, bool> isFolder;
    for (const std::string& path : listed) {
        struct stat st;
        ASSERT_EQ(lstat(path.c_str(), &st), 0) << path << " is listed but not installed";
        isFolder[path] = S_ISDIR(st.st_mode);
        EXPECT_EQ(st.st_uid, 0u) << path;
        EXPECT_EQ(st.st_mode & 022, 0u) << path << " is writable by others than root";
    }
    ASSERT_TRUE(isFolder.count(kProgramFolder + "/Quorilan VPN")) << "dpkg lists no client";

    // The files the program folder seeds every user's folder with.
    EXPECT_EQ(ReadFile(kProgramFolder + "/package-version"), QVPN_PACKAGE_VERSION "\n");
    EXPECT_EQ(ReadFile(kProgramFolder + "/Quorilan VPN.ini"),
              "[SERVICE]\nBase URL=" QVPN_SERVICE_BASE_URL "\n");
    EXPECT_EQ(ReadFile(kProgramFolder + "/Dawnrig_Update.ini"),
              "[SERVER]\nRemote Address=" QVPN_UPDATE_ADDRESS "\nProtocol=" QVPN_UPDATE_PROTOCOL
              "\nRemote Port=" QVPN_UPDATE_PORT
              "\nLogin Name=\nLogin Password=\nRemote Version File=" QVPN_UPDATE_VERSION_FILE
              "\n[LOCAL]\nLocal Version File=Update_Ver.txt\nDefault Exec File=Quorilan VPN\n");

    CommandResult desktop = RunCommand({"desktop-file-validate", kDesktopEntry});
    EXPECT_EQ(desktop.exitCode, 0) << Describe(desktop);
    EXPECT_EQ(desktop.output, "") << "desktop-file-validate warns";
    CommandResult metainfo = RunCommand({"appstreamcli", "validate", "--no-net", "--pedantic", kMetainfo});
    EXPECT_EQ(metainfo.exitCode, 0) << Describe(metainfo);
    EXPECT_FALSE(std::regex_search(metainfo.output, std::regex("(^|\n)[EWIP]: "))) << metainfo.output;

    {
        std::vector<std::string> exec = ExecCommand(kDesktopEntry);
        ASSERT_FALSE(exec.empty()) << "no Exec line in " << kDesktopEntry;
        ASSERT_EQ(exec, std::vector<std::string>{"/usr/bin/quorilan-vpn"});

        UnprivilegedUser user;
        ASSERT_TRUE(user.Create()) << user.Error();
        std::string work = MakeTempDir("run");
        ChildProcess service;
        std::string requests, error;
        ASSERT_TRUE(StartService(service, work, &requests, &error)) << error;
        XvfbDisplay display;
        ASSERT_TRUE(display.Start(work)) << display.Error();

        std::string events = user.Home() + "/events.txt";
        ChildProcess client;
        ChildOptions options;
        options.workDir = user.Home();
        options.outputPath = work + "/client.out";
        ASSERT_TRUE(client.Start(
            user.Command(exec, {{"DISPLAY", display.Name()}, {"QVPN_TEST_EVENTS", events}}), options))
            << client.Error();
        ASSERT_TRUE(WaitForText(events, "window\t", 60000, client.Pid()))
            << "no window; the client said: " << ReadFile(options.outputPath)
            << "\nevents: " << ReadFile(events);
        fs::create_directories(QVPN_TEST_OUTPUT_DIR);
        display.Screenshot(QVPN_TEST_OUTPUT_DIR "/installed-client.png");

        // The client itself runs under the user's id, from the folder the launcher keeps for the user.
        EXPECT_EQ(ProcessUid(client.Pid()), std::to_string(user.Uid()));
        std::error_code ec;
        fs::path running = fs::read_symlink("/proc/" + std::to_string(client.Pid()) + "/exe", ec);
        std::string own = user.DataHome() + "/quorilan-vpn/program";
        EXPECT_EQ(running, fs::path(own + "/Quorilan VPN"));
        EXPECT_EQ(ReadFile(own + "/package-version"), QVPN_PACKAGE_VERSION "\n");
        for (const char* name :
             {"Quorilan VPN", "Quorilan_Update", "Quorilan VPN.ini", "Dawnrig_Update.ini"}) {
            struct stat st;
            ASSERT_EQ(stat((own + "/" + name).c_str(), &st), 0) << name << " not in the user's folder";
            EXPECT_EQ(st.st_uid, user.Uid()) << name;
        }
        if (!requests.empty()) {
            // Steered by the installed INI file to the service, which answered both questions.
            EXPECT_TRUE(WaitForText(requests, "serverlist.xml", 20000, client.Pid())) << ReadFile(requests);
            EXPECT_NE(ReadFile(requests).find("update/Update_Ver.txt"), std::string::npos)
                << ReadFile(requests);
            EXPECT_EQ(ReadFile(events).find("box\t"), std::string::npos) << ReadFile(events);
        }
        client.Stop();
        display.Stop();
        service.Stop();
    }

    CommandResult purge = package.Purge();
    ASSERT_EQ(purge.exitCode, 0) << Describe(purge);
    EXPECT_FALSE(package.Present()) << package.Status();
    for (const auto& [path, folder] : isFolder) {
        bool left = fs::exists(fs::symlink_status(path));
        if (folder)
            EXPECT_TRUE(!left || package.OwnedByAnother(path)) << path << " left behind";
        else
            EXPECT_FALSE(left) << path << " left behind";
    }
    EXPECT_FALSE(fs::exists(kProgramFolder)) << "a stray folder";
}

} // namespace
} // namespace qvpn::test
