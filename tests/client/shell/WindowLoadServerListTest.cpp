// The server list: what LoadServerList makes of the documents the service may send, and the list
// as the main window shows it and lets the user choose from it.
#include "client/directory/VOK_Request.h"
#include "client/shell/LoadServerList.h"
#include "client/shell/ServiceSettings.h"
#include "platform/framework/QtBridge.h"
#include "tests/client/shell/WindowTestSupport.h"
#include "tests/support/GuiApp.h"
#include "tests/support/ScriptedServer.h"
#include "tests/support/TestEnv.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using qvpn::test::ScriptedServer;
using VOK::VOK_Network::VOK_Request;

const std::string kName1 = "\xbc\xad\xbf\xef 1";              // "서울 1"
const std::string kName2 = "\xba\xce\xbb\xea &amp; \xb4\xeb"; // "부산 &amp; 대"

// Writes the name before the address, and the document cases below depend on that order: a row
// whose address comes first ends the list. Name and address are pasted in without escaping, so
// callers pass text that is already XML.
std::string Row(const std::string& name, const std::string& addr) {
    return "<datarow><server_name>" + name + "</server_name><server_addr>" + addr +
           "</server_addr></datarow>\n";
}

// LoadServerList on a main window object whose combo box is the only control made.
class LoadServerListTest : public testing::Test {
protected:
    // GuiApp is called before any window is made. The combo box is a CBS_DROPDOWN child of
    // m_window with id 1004, so it has an edit field. A failed ASSERT here stops the test body
    // before LoadServerList touches a missing control.
    void SetUp() override {
        qvpn::test::GuiApp();
        RECT rect = {0, 0, 200, 200};
        ASSERT_TRUE(m_window.CreateEx(0, "QuorilanTestWindow", "", 0, rect, nullptr, 0));
        ASSERT_TRUE(m_dlg.m_cmbServer.Create(WS_CHILD | CBS_DROPDOWN, rect, &m_window, 1004));
    }
    // Drops the base-URL override so a later test cannot reach a server that this test has already
    // shut down.
    void TearDown() override { qvpn::OverrideServiceBaseUrl(nullptr); }

    // The combo box's items and the array's names, which must agree item for item.
    std::vector<std::string> Items() {
        std::vector<std::string> items;
        // Counts are compared before texts, so a combo box and an array that drift apart fail here
        // and not only as a mismatch of the returned vector.
        EXPECT_EQ(m_dlg.m_cmbServer.GetCount(), m_dlg.m_serverList.GetCount());
        for (int i = 0; i < m_dlg.m_cmbServer.GetCount(); ++i) {
            CString text;
            m_dlg.m_cmbServer.GetLBText(i, text);
            EXPECT_EQ(text, m_dlg.m_serverList.GetAt(static_cast<unsigned>(i))->strName);
            items.push_back(text.Str());
        }
        return items;
    }

    void LoadFrom(const std::string& document) {
        // One HTTP/1.0 reply with neither Content-Length nor keep-alive, so the body ends where
        // the server closes the connection.
        ScriptedServer server({{"HTTP/1.0 200 OK\r\nContent-Type: text/xml\r\n\r\n" + document}});
        qvpn::OverrideServiceBaseUrl(server.Url().c_str());
        LoadServerList(&m_dlg);
        // Exactly one request, and it starts with the POST line: rfind with position 0 is a
        // starts-with test. The request must not carry a Content-Length header.
        ASSERT_EQ(server.Requests().size(), 1u);
        EXPECT_EQ(server.Requests()[0].rfind("POST /serverlist.xml HTTP/1.0\r\n", 0), 0u);
        EXPECT_EQ(server.Requests()[0].find("Content-Length"), std::string::npos);
    }

    CWnd m_window; // stands in for the dialog that holds the combo box
    CQuorilanVPNDlg m_dlg;
    qvpn::MessageBoxRecorder m_boxes;
};

// The first row is repeated at the end, so duplicates are kept and document order holds: three
// items, with the copy of kName1 last.
TEST_F(LoadServerListTest, ServersFromNginxInDocumentOrder) {
    std::string root = qvpn::test::MakeTempDir("www");
    qvpn::test::WriteFile(root + "/serverlist.xml",
                          "<?xml version=\"1.0\" encoding=\"euc-kr\"?>\n<serverlist>\n" +
                              Row(kName1, "vpn1.quorilan.co.kr") + Row(kName2, "10.0.0.2") +
                              Row(kName1, "vpn1.quorilan.co.kr") + "</serverlist>\n");
    qvpn::test::NginxServer nginx;
    std::string error;
    qvpn::test::NginxOptions options;
    // postGetsTheFile lets the POST that LoadServerList sends be answered with the static file.
    // gzip makes the client read a compressed body to get the same rows.
    options.postGetsTheFile = true;
    options.gzip = true;
    ASSERT_TRUE(nginx.Start(root, &error, options)) << error;
    qvpn::OverrideServiceBaseUrl(nginx.Url().c_str());
    LoadServerList(&m_dlg);
    std::string busan = "\xba\xce\xbb\xea & \xb4\xeb";
    EXPECT_EQ(Items(), (std::vector<std::string>{kName1, busan, kName1}));
    EXPECT_EQ(m_dlg.m_serverList.GetAt(1)->strAddr, "10.0.0.2");
    EXPECT_EQ(m_dlg.m_serverList.GetAt(2)->strAddr, "vpn1.quorilan.co.kr");
    EXPECT_TRUE(m_boxes.Boxes().empty());
}

// name becomes the test's parameter name through the lambda in INSTANTIATE_TEST_SUITE_P. items is
// the expected combo-box content, in order.
struct DocumentCase {
    const char* name;
    std::string document;
    std::vector<std::string> items;
};

class LoadServerListDocumentTest : public LoadServerListTest,
                                   public testing::WithParamInterface<DocumentCase> {};

TEST_P(LoadServerListDocumentTest, FillsTheRowsUpToTheFirstIncompleteOne) {
    LoadFrom(GetParam().document);
    EXPECT_EQ(Items(), GetParam().items);
    // No case shows a box, not even a broken or HTML body. In the tests below only a fetch that
    // fails every time shows one.
    EXPECT_TRUE(m_boxes.Boxes().empty());
}

// Rows are taken in order until the first datarow that lacks an address or has it before the name.
// The rows before that one stay and those after it, like c, are dropped. Unknown elements inside
// or between rows are skipped. Element names match only in lower case. A body that is not well
// formed, is HTML or is empty gives an empty list.
INSTANTIATE_TEST_SUITE_P(
    Documents, LoadServerListDocumentTest,
    testing::Values(
        DocumentCase{"other_elements_skipped",
                     "<list><info>x</info>" + Row("a", "1") +
                         "<note/><datarow><id>7</id><server_name>b</server_name>"
                         "<port>1723</port><server_addr>2</server_addr></datarow></list>",
                     {"a", "b"}},
        DocumentCase{
            "empty_name_is_an_empty_item", "<list>" + Row("", "1") + Row("c", "3") + "</list>", {"", "c"}},
        DocumentCase{"row_without_address_stops",
                     "<list>" + Row("a", "1") + "<datarow><server_name>b</server_name></datarow>" +
                         Row("c", "3") + "</list>",
                     {"a"}},
        DocumentCase{"address_before_name_stops",
                     "<list>" + Row("a", "1") +
                         "<datarow><server_addr>2</server_addr><server_name>b</server_name></datarow>" +
                         Row("c", "3") + "</list>",
                     {"a"}},
        DocumentCase{"names_are_case_sensitive",
                     "<list><DataRow><server_name>a</server_name>"
                     "<server_addr>1</server_addr></DataRow></list>",
                     {}},
        DocumentCase{"not_well_formed", "<list>" + Row("a", "1") + "<datarow>", {}},
        DocumentCase{"error_page", "<html><body><h1>404 Not Found</h1><hr></body></html>", {}},
        DocumentCase{"empty_body", "", {}}),
    [](const testing::TestParamInfo<DocumentCase>& info) { return std::string(info.param.name); });

TEST_F(LoadServerListTest, ThreeFailuresShowTheMessageBox) {
    // The only script entry accepts and then stays silent for 2000 ms. The three connections
    // counted below are therefore three separate attempts that all got nothing.
    ScriptedServer silent({{"", 2000}});
    qvpn::OverrideServiceBaseUrl(silent.Url().c_str());
    VOK_Request request(2000, 100);
    LoadServerList(&m_dlg, request);
    EXPECT_EQ(silent.Connections(), 3);
    std::vector<qvpn::MessageBoxRecorder::Box> boxes = m_boxes.Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    const qvpn::MessageBoxRecorder::Box& box = boxes[0];
    EXPECT_EQ(box.owner, nullptr);
    // A single box for the three failures, with no owner, an OK button and both lists left empty.
    EXPECT_EQ(box.text.ToUtf8(), "서버 목록을 가져올수 없습니다! 재실행 해주시기 바랍니다");
    EXPECT_EQ(box.caption.ToUtf8(), "Quorilan VPN 클라이언트");
    EXPECT_EQ(box.type, static_cast<UINT>(MB_OK));
    EXPECT_EQ(m_dlg.m_serverList.GetCount(), 0);
    EXPECT_EQ(m_dlg.m_cmbServer.GetCount(), 0);
}

TEST_F(LoadServerListTest, ThirdAttemptSucceeding) {
    // Scripted replies are used one per connection: two silent ones and then a real document. The
    // third attempt fills the list and shows no box.
    ScriptedServer server({{"", 2000}, {"", 2000}, {"HTTP/1.0 200 OK\r\n\r\n<l>" + Row("a", "1") + "</l>"}});
    qvpn::OverrideServiceBaseUrl(server.Url().c_str());
    VOK_Request request(2000, 100);
    LoadServerList(&m_dlg, request);
    EXPECT_EQ(server.Connections(), 3);
    EXPECT_EQ(Items(), std::vector<std::string>{"a"});
    EXPECT_TRUE(m_boxes.Boxes().empty());
}

// The list as the window shows it, from a real nginx.
using qvpn::test::RecordingDlg;
using qvpn::test::ServerListDocument;
using qvpn::test::WindowTest;

// After Open, the first row is the choice in three places: m_nServerIndex, the combo selection and
// the text in the edit field. The access log proves the list was fetched with a POST.
TEST_F(WindowTest, FirstServerIsChosenAtStart) {
    ServeList(ServerListDocument({{"K1-서울", "vpn1.example.com"}, {"C2-북경", "10.0.0.2"}}));
    RecordingDlg& dlg = Open();
    ASSERT_EQ(dlg.m_serverList.GetCount(), 2);
    EXPECT_EQ(dlg.m_nServerIndex, 0);
    EXPECT_EQ(dlg.m_cmbServer.GetCurSel(), 0);
    CString shown;
    dlg.m_cmbServer.GetWindowText(shown);
    EXPECT_EQ(shown.ToUtf8(), "K1-서울");
    EXPECT_TRUE(m_boxes->Boxes().empty());
    EXPECT_NE(m_nginx.AccessLog().find("POST /serverlist.xml"), std::string::npos);
}

TEST_F(WindowTest, RowWithoutAnAddressEndsTheList) {
    // K3 has a port but no address, so K4 after it is dropped as well. Only K1 and K2 reach the
    // array and the combo box.
    std::string doc = "<serverlist>\n" + Row(KSTR("K1-서울").Str(), "vpn1.example.com") +
                      Row(KSTR("K2-부산").Str(), "vpn2.example.com") +
                      "<datarow><server_name>K3</server_name><port>1723</port></datarow>\n" +
                      Row("K4", "vpn4.example.com") + "</serverlist>\n";
    ServeList(doc);
    RecordingDlg& dlg = Open();
    EXPECT_EQ(dlg.m_serverList.GetCount(), 2);
    EXPECT_EQ(dlg.m_cmbServer.GetCount(), 2);
    EXPECT_EQ(dlg.m_nServerIndex, 0);
    EXPECT_EQ(dlg.m_serverList.GetAt(1)->strAddr, "vpn2.example.com");
}

// An empty but valid document is not a failure: no box, index -1 and no combo selection (CB_ERR).
TEST_F(WindowTest, EmptyListChoosesNothing) {
    ServeList(ServerListDocument({}));
    RecordingDlg& dlg = Open();
    EXPECT_EQ(dlg.m_serverList.GetCount(), 0);
    EXPECT_EQ(dlg.m_cmbServer.GetCount(), 0);
    EXPECT_EQ(dlg.m_nServerIndex, -1);
    EXPECT_EQ(dlg.m_cmbServer.GetCurSel(), CB_ERR);
    EXPECT_TRUE(m_boxes->Boxes().empty());
}

TEST_F(WindowTest, UnreachableServiceLeavesTheListEmptyAfterItsBox) {
    m_nginx.Stop();
    // FreeLoopbackPort gives a port where nothing listens, so each attempt fails at connect and
    // does not wait out a timeout.
    std::string url = "http://127.0.0.1:" + std::to_string(qvpn::test::FreeLoopbackPort()) + "/";
    qvpn::OverrideServiceBaseUrl(url.c_str());
    m_served = true;
    RecordingDlg& dlg = Open();
    std::vector<qvpn::MessageBoxRecorder::Box> boxes = m_boxes->Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text.ToUtf8(), "서버 목록을 가져올수 없습니다! 재실행 해주시기 바랍니다");
    EXPECT_EQ(dlg.m_nServerIndex, -1);
    EXPECT_EQ(dlg.m_cmbServer.GetCurSel(), CB_ERR);
    // The window still comes up after the box, with nothing chosen.
    EXPECT_TRUE(dlg.IsWindowVisible());
}

// sendEvent delivers the press and the release synchronously to the Qt widget behind the handle.
// The caller still pumps so that whatever the combo box posts to the dialog arrives.
void Key(HWND combo, int key) {
    QWidget* w = qvpn::ClientWidget(combo);
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &press);
    QCoreApplication::sendEvent(w, &release);
}

TEST_F(WindowTest, UsersChoiceIsTheServerIndexAndTypingIsNot) {
    ServeList(ServerListDocument({{"K1", "vpn1"}, {"K2", "vpn2"}, {"C3", "vpn3"}}));
    RecordingDlg& dlg = Open();
    HWND combo = dlg.m_cmbServer.GetSafeHwnd();
    Key(combo, Qt::Key_Down);
    Key(combo, Qt::Key_Down);
    qvpn::test::Pump();
    // Two Downs from item 0 reach item 2, and m_nServerIndex follows the selection, so the address
    // comes from the same row.
    EXPECT_EQ(dlg.m_cmbServer.GetCurSel(), 2);
    EXPECT_EQ(dlg.m_nServerIndex, 2);
    EXPECT_EQ(dlg.m_serverList.GetAt(static_cast<unsigned>(dlg.m_nServerIndex))->strAddr, "vpn3");
    Key(combo, Qt::Key_Up);
    qvpn::test::Pump();
    EXPECT_EQ(dlg.m_nServerIndex, 1);
    // Text typed into the edit field is not a choice.
    auto* box = dynamic_cast<QComboBox*>(qvpn::ClientWidget(combo));
    ASSERT_NE(box, nullptr);
    ASSERT_NE(box->lineEdit(), nullptr);
    // Selecting all first makes the typed K9 replace the shown name instead of being appended.
    // Either way the index must stay at 1.
    box->lineEdit()->selectAll();
    for (char ch : std::string("K9"))
        Key(combo, ch == 'K' ? Qt::Key_K : Qt::Key_9);
    qvpn::test::Pump();
    EXPECT_EQ(dlg.m_nServerIndex, 1);
}

} // namespace
