// The whole journey of a subscriber with the real programs on a real X display, driven by real
// mouse and key events: the first start, logging in, connecting, the time counting, disconnecting,
// closing through the caption's button, the remembered login at the next start, a second copy
// refused, and a new version handed over to the updater, which installs the signed new client and
// starts it. Each step is checked by what it changes and leaves a screenshot behind.
#include "tests/journey/Journey.h"
#include "platform/services/DataProtection.h"
#include "platform/services/FileKeyStore.h"
#include "platform/services/RegistryStore.h"
#include "tests/support/ClientState.h"
#include "tests/support/TestEnv.h"
#include "tests/support/Waiting.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>
#include <sys/wait.h>

namespace qvpn::test {
namespace {

constexpr const char* kStatusCaption = "상      태:";
constexpr const char* kElapsedCaption = "사용시간:";
constexpr const char* kIdField = "사용자 아이디:";
constexpr const char* kPasswordField = "비밀번호:";
// What a tree line of an object starts with, as a pattern.
std::string Object(const std::string& role, const std::string& name) {
    return "^ *" + AccessibleTree::Escape(role) + "\t" + AccessibleTree::Escape(name) + "\t";
}
const std::string kTime = R"([ \d]\d 시간 : [ \d]\d 분 : [ \d]\d 초)";

int SecondsOf(const std::string& elapsed) {
    int h = -1, m = -1, s = -1;
    if (sscanf(elapsed.c_str(), "%d 시간 : %d 분 : %d 초", &h, &m, &s) != 3)
        return -1;
    return h * 3600 + m * 60 + s;
}

// The connect and disconnect buttons, named after the captions their images show.
std::pair<AccessibleObject, AccessibleObject> ConnectButtons(const AccessibleTree& tree) {
    const AccessibleObject* connect = tree.Find("push button", "연결");
    const AccessibleObject* disconnect = tree.Find("push button", "연결 해제");
    if (!connect || !disconnect) {
        ADD_FAILURE() << "no connect and disconnect buttons in\n" << tree.Text();
        return {};
    }
    return {*connect, *disconnect};
}

// The answers a message box gives back (IDOK, IDYES).
constexpr int kAnswerOk = 1;
constexpr int kAnswerYes = 6;

std::string StatusOf(const AccessibleTree& tree) {
    const AccessibleObject* status = tree.LabelBeside(kStatusCaption);
    return status ? status->name : "(no status line)";
}

// Every file the client keeps for the user, with its content.
std::vector<std::pair<std::string, std::string>> UserFiles() {
    std::vector<std::pair<std::string, std::string>> files;
    for (const char* folder : {"XDG_CONFIG_HOME", "XDG_DATA_HOME"}) {
        std::error_code ec;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(getenv(folder), ec))
            if (entry.is_regular_file())
                files.emplace_back(entry.path().string(), ReadFile(entry.path().string()));
    }
    return files;
}

TEST_F(Journey, FromTheFirstStartThroughAnUpdateToTheNewClient) {
    const std::string store = RegistryStore::DefaultPath();
    const std::string keyFile = FileKeyStore::DefaultPath();
    const std::string output = m_root + "/programs.out";

    // 1. The first start: nothing stored for this user, no protection key.
    ASSERT_FALSE(std::filesystem::exists(store));
    ASSERT_FALSE(std::filesystem::exists(keyFile));
    ChildProcess client;
    size_t mark = m_events.Mark();
    ASSERT_TRUE(StartClient(client));
    ASSERT_TRUE(m_events.WaitFor("window\tQuorilan VPN", mark, 60000, client.Pid())) << ReadFile(output);
    unsigned long window = WaitForClientWindow();
    ASSERT_NE(window, 0ul) << "the window was painted but is not mapped";
    AccessibleTree tree = ClientTree(Object("label", "서비스 미접속"));
    EXPECT_EQ(StatusOf(tree), "서비스 미접속");
    EXPECT_EQ(Must(tree, "text", kIdField).text, "");
    EXPECT_FALSE(Must(tree, "check box", "아이디저장").Has("checked"));
    EXPECT_FALSE(Must(tree, "check box", "비밀번호저장").Has("checked"));
    Shot(1, "first-start");

    // 2. The login typed with the keyboard, both remember-me boxes checked by clicks. Saving the
    // password checks the ID box too, so the ID box goes first and each box toggles once.
    ASSERT_TRUE(ClickOn(Must(tree, "text", kIdField)));
    ClientTree(Object("text", kIdField) + "[^\t]*focused");
    ASSERT_TRUE(Type(kUserId));
    ASSERT_TRUE(ClickOn(Must(tree, "text", kPasswordField)));
    ClientTree(Object("text", kPasswordField) + "[^\t]*focused");
    ASSERT_TRUE(Type(kPassword));
    ASSERT_TRUE(ClickOn(Must(tree, "check box", "아이디저장")));
    ClientTree(Object("check box", "아이디저장") + "checked");
    ASSERT_TRUE(ClickOn(Must(tree, "check box", "비밀번호저장")));
    tree = ClientTree(Object("check box", "비밀번호저장") + "checked");
    EXPECT_EQ(Must(tree, "text", kIdField).text, kUserId);
    EXPECT_TRUE(Must(tree, "check box", "아이디저장").Has("checked"));
    EXPECT_EQ(StoredDword("UserIDSave").value_or(0), 0u) << "nothing is stored before a connection";
    Shot(2, "login-typed");

    // 3. Connect: the simulated service takes only this ID and password.
    ASSERT_TRUE(ClickOn(ConnectButtons(tree).first));
    ASSERT_TRUE(WaitForConnections(1, 1, client.Pid())) << ReadFile(output) << ReadFile(m_events.Path());
    // The login is saved in the same step that shows "서비스 접속 완료".
    EXPECT_TRUE(WaitForChange(
        store, [] { return !StoredString("UserPW").value_or("").empty(); }, 20000, client.Pid()));
    tree = ClientTree(Object("label", "서비스 접속 완료"));
    EXPECT_EQ(StatusOf(tree), "서비스 접속 완료");
    EXPECT_FALSE(ConnectButtons(tree).first.Has("enabled")) << "connect stays usable while connected";
    EXPECT_TRUE(ConnectButtons(tree).second.Has("enabled"));
    Shot(3, "connected");

    // 4. The time connected counts: two different values, the later one later.
    tree = ClientTree("^ *label\t" + kTime + "\t");
    const AccessibleObject* elapsed = tree.LabelBeside(kElapsedCaption);
    ASSERT_NE(elapsed, nullptr) << tree.Text();
    std::string first = elapsed->name;
    tree = ClientTree("^ *label\t(?!" + AccessibleTree::Escape(first) + "\t)" + kTime + "\t");
    elapsed = tree.LabelBeside(kElapsedCaption);
    ASSERT_NE(elapsed, nullptr) << tree.Text();
    std::string second = elapsed->name;
    EXPECT_GE(SecondsOf(first), 0) << first;
    EXPECT_GT(SecondsOf(second), SecondsOf(first)) << first << " then " << second;
    Shot(4, "time-counting");

    // 5. Disconnect.
    ASSERT_TRUE(ClickOn(ConnectButtons(tree).second));
    EXPECT_TRUE(WaitForConnections(0, 0, client.Pid()));
    tree = ClientTree(Object("label", "서비스 접속 종료"));
    EXPECT_EQ(StatusOf(tree), "서비스 접속 종료");
    EXPECT_TRUE(ConnectButtons(tree).first.Has("enabled"));
    elapsed = tree.LabelBeside(kElapsedCaption);
    EXPECT_TRUE(elapsed && SecondsOf(elapsed->name) >= SecondsOf(second))
        << "the time connected was not kept";
    Shot(5, "disconnected");

    // 6. Close through the caption's button; the question is answered yes.
    mark = m_events.Mark();
    ASSERT_TRUE(ClickOn(Must(tree, "push button", "닫기")));
    EXPECT_TRUE(m_events.WaitFor("box\tQuorilan VPN\t종료 하시겠습니까?\t4", mark, 20000, client.Pid()))
        << ReadFile(m_events.Path());
    EXPECT_EQ(AnswerBox(client.Pid(), window, kClientTitle, mark, "y", 6, "close-question"), kAnswerYes);
    ASSERT_TRUE(client.Wait(30000)) << "the client did not end after the question";
    EXPECT_TRUE(WIFEXITED(client.Status())) << client.Status() << ReadFile(output);
    Shot(6, "closed");
    // What it keeps: both flags, the ID, the password only in protected form.
    EXPECT_EQ(StoredDword("UserIDSave").value_or(0), 1u);
    EXPECT_EQ(StoredDword("UserPWSave").value_or(0), 1u);
    EXPECT_EQ(FromBase64(StoredString("UserID").value_or("")), kUserId);
    std::string blob = FromBase64(StoredString("UserPW").value_or("")), plain;
    EXPECT_TRUE(UnprotectUserData(blob, plain)) << "UserPW is not protected with the user's key";
    EXPECT_EQ(plain, kPassword);
    EXPECT_EQ(StoredString("Ver").value_or(""), "") << "the version announced was the one stored";
    struct stat st = {};
    ASSERT_EQ(stat(keyFile.c_str(), &st), 0) << "no protection key in " << keyFile;
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    std::vector<std::pair<std::string, std::string>> files = UserFiles();
    EXPECT_GE(files.size(), 2u);
    for (const auto& [path, content] : files) {
        EXPECT_EQ(content.find(kPassword), std::string::npos) << path << " holds the password";
        EXPECT_EQ(content.find(Base64(kPassword)), std::string::npos) << path << " holds the password";
    }

    // 7. The next start: ID and password restored, and the focus in the password box.
    mark = m_events.Mark();
    ASSERT_TRUE(StartClient(client));
    ASSERT_TRUE(m_events.WaitFor("window\tQuorilan VPN", mark, 60000, client.Pid())) << ReadFile(output);
    window = WaitForClientWindow();
    ASSERT_NE(window, 0ul);
    tree = ClientTree(Object("text", kPasswordField) + "[^\t]*focused");
    EXPECT_EQ(Must(tree, "text", kIdField).text, kUserId);
    EXPECT_FALSE(Must(tree, "text", kIdField).Has("focused"));
    EXPECT_TRUE(Must(tree, "check box", "아이디저장").Has("checked"));
    EXPECT_TRUE(Must(tree, "check box", "비밀번호저장").Has("checked"));
    Shot(7, "second-start");

    // 8. Enter connects with what was restored: the service takes no other password.
    ASSERT_TRUE(Key("Return"));
    ASSERT_TRUE(WaitForConnections(1, 1, client.Pid())) << ReadFile(m_events.Path());
    tree = ClientTree(Object("label", "서비스 접속 완료"));
    Shot(8, "restored-login-connects");

    // 9. A second copy is refused with its box, ends by itself and asks the service nothing.
    std::string requests = ReadFile(m_serviceLog);
    mark = m_events.Mark();
    ChildProcess copy;
    ASSERT_TRUE(StartClient(copy));
    EXPECT_TRUE(m_events.WaitFor("box\tQuorilan VPN 클라이언트\t프로그램이 이미 실행되어 있습니다.\t0", mark,
                                 30000, copy.Pid()));
    EXPECT_EQ(AnswerBox(copy.Pid(), 0, "Quorilan VPN 클라이언트", mark, "Return", 9, "second-copy-refused"),
              kAnswerOk);
    ASSERT_TRUE(copy.Wait(30000)) << "the second copy did not end by itself";
    EXPECT_TRUE(WIFEXITED(copy.Status()));
    EXPECT_EQ(ReadFile(m_serviceLog), requests);
    for (const std::string& line : m_events.LinesSince(mark))
        EXPECT_NE(line, "window\tQuorilan VPN") << "the second copy showed a window";
    EXPECT_TRUE(client.Running());
    Shot(9, "second-copy-ended");

    // 10. Closing while connected hangs up.
    mark = m_events.Mark();
    ASSERT_TRUE(ClickOn(Must(tree, "push button", "닫기")));
    EXPECT_TRUE(m_events.WaitFor("box\tQuorilan VPN\t종료 하시겠습니까?\t4", mark, 20000, client.Pid()));
    EXPECT_EQ(AnswerBox(client.Pid(), window, kClientTitle, mark, "y", 10, "close-question"), kAnswerYes);
    ASSERT_TRUE(client.Wait(30000));
    EXPECT_EQ(SimulatedConnections(), std::make_pair(size_t(0), size_t(0)));
    Shot(10, "closed-while-connected");

    // 11. A new version: the client stores it, hands over to the updater and ends without a window.
    WriteFile(m_versionFile, "1.0.1\r\n");
    std::string original = ReadFile(m_app + "/Quorilan VPN");
    mark = m_events.Mark();
    ASSERT_TRUE(StartClient(client));
    ASSERT_TRUE(client.Wait(30000)) << "the client did not hand over";
    EXPECT_TRUE(WIFEXITED(client.Status()));
    EXPECT_EQ(StoredString("Ver").value_or(""), "1.0.1\r\n");
    ASSERT_TRUE(m_events.WaitFor(std::string("window\t") + kUpdaterTitle, mark, 60000))
        << ReadFile(m_events.Path()) << ReadFile(output);
    EXPECT_EQ(m_events.LinesSince(mark).at(0), std::string("window\t") + kUpdaterTitle)
        << "the client showed something before the updater";
    unsigned long updaterWindow = m_display.WaitForWindow(kUpdaterTitle, 30000);
    EXPECT_NE(updaterWindow, 0ul);
    Shot(11, "updater");
    int updater = updaterWindow ? WindowPid(updaterWindow) : -1;
    std::vector<int> children = ChildPids();
    EXPECT_NE(std::find(children.begin(), children.end(), updater), children.end())
        << "the updater's window belongs to no program of the test";
    std::string log = m_app + "/Quorilan_Update.log";
    EXPECT_TRUE(WaitForText(log, "|\tLaunchModule : _ExecuteApp(Quorilan VPN) OK\n", 60000)) << ReadFile(log);
    if (updater > 0) {
        EXPECT_NE(WaitForExitOrKill(updater, 60000), -1) << "the updater did not close by itself";
    }
    EXPECT_NE(ReadFile(log).find("CompareVersionInfo : Module[ 2] : Quorilan VPN : Local Time("),
              std::string::npos)
        << ReadFile(log);
    EXPECT_NE(ReadFile(log).find("-> Download =1"), std::string::npos) << ReadFile(log);
    // The served module, signature and all, is what is installed now.
    std::string installed = ReadFile(m_app + "/Quorilan VPN");
    EXPECT_TRUE(installed == ReadFile(m_www + "/update/Quorilan VPN")) << "the new client is not installed";
    EXPECT_FALSE(installed == original);
    EXPECT_EQ(ReadFile(m_app + "/notice.dat").size(), kNoticeSize);

    // 12. The new client starts with its window and the remembered login.
    ASSERT_TRUE(m_events.WaitFor("window\tQuorilan VPN", mark, 60000)) << ReadFile(output);
    window = WaitForClientWindow();
    ASSERT_NE(window, 0ul);
    int updated = WindowPid(window);
    children = ChildPids();
    EXPECT_NE(std::find(children.begin(), children.end(), updated), children.end());
    tree = ClientTree(Object("text", kPasswordField) + "[^\t]*focused");
    EXPECT_EQ(StatusOf(tree), "서비스 미접속");
    EXPECT_EQ(Must(tree, "text", kIdField).text, kUserId);
    Shot(12, "updated-client");

    // 13. And it closes as the first one did.
    mark = m_events.Mark();
    ASSERT_TRUE(ClickOn(Must(tree, "push button", "닫기")));
    EXPECT_TRUE(m_events.WaitFor("box\tQuorilan VPN\t종료 하시겠습니까?\t4", mark, 20000, updated));
    EXPECT_EQ(AnswerBox(updated, window, kClientTitle, mark, "y", 13, "close-question"), kAnswerYes);
    int status = WaitForExitOrKill(updated, 30000);
    EXPECT_TRUE(status != -1 && WIFEXITED(status)) << status;
    Shot(13, "updated-client-closed");
}

} // namespace
} // namespace qvpn::test
