// The remembered login: what a window restores from the client's key, what it stores after a
// connection, across a restart, and how the two boxes pull each other along when clicked.
#include "platform/services/DataProtection.h"
#include "tests/client/shell/WindowTestSupport.h"
#include "tests/support/GuiApp.h"

#include <gtest/gtest.h>

namespace {

using namespace qvpn::test;

// How the test writes UserPW: not at all, protected and then Base64, plain Base64 as the older
// form, the raw text as given, or sealed under a 32-byte key the client does not use, so
// unprotecting it fails.
enum class PasswordForm { kAbsent, kProtected, kOlder, kRaw, kOtherKey };

// Uses EXPECT and not ASSERT because the function returns a value. A failed protect still yields
// the Base64 of whatever blob holds.
std::string Protected(const std::string& plain) {
    std::string blob;
    EXPECT_TRUE(qvpn::ProtectUserData(plain, blob));
    return Base64(blob);
}

std::string Text(const CWnd& wnd) {
    CString text;
    wnd.GetWindowText(text);
    return text.ToUtf8();
}

// Compares handles rather than CWnd pointers, and is false when no window has the focus.
bool HasFocus(const CWnd& wnd) {
    CWnd* focus = CWnd::GetFocus();
    return focus && focus->GetSafeHwnd() == wnd.GetSafeHwnd();
}

// What the key holds before the window opens (nothing at all when `key` is false).
struct StoredLogin {
    // false writes nothing at all, so the key does not exist. true always creates it through the
    // Unrelated value.
    bool key = true;
    std::optional<DWORD> idSave;
    std::optional<DWORD> pwSave;
    std::optional<std::string> userId; // UTF-8, stored as the Base64 of its CP949 bytes
    PasswordForm form = PasswordForm::kAbsent;
    std::string password; // UTF-8; for kRaw the stored text itself
};

// Strings go from UTF-8 to the CString byte form before encoding, so stored values are CP949
// bytes. The ASSERT on the kOtherKey branch returns from Store only; the caller still runs.
void Store(const StoredLogin& s) {
    if (!s.key)
        return;
    StoreDword("Unrelated", 7); // makes the key even when nothing else is stored
    if (s.idSave)
        StoreDword("UserIDSave", *s.idSave);
    if (s.pwSave)
        StoreDword("UserPWSave", *s.pwSave);
    if (s.userId)
        StoreString("UserID", Base64(CString::FromUtf8(*s.userId).Str()));
    std::string pw = CString::FromUtf8(s.password).Str();
    if (s.form == PasswordForm::kProtected)
        StoreString("UserPW", Protected(pw));
    else if (s.form == PasswordForm::kOlder)
        StoreString("UserPW", Base64(pw));
    else if (s.form == PasswordForm::kRaw)
        StoreString("UserPW", pw);
    else if (s.form == PasswordForm::kOtherKey) {
        std::string blob;
        ASSERT_TRUE(qvpn::DataProtection::Seal(std::string(32, 'k'), pw, blob));
        StoreString("UserPW", Base64(blob));
    }
}

// idChecked and pwChecked are the expected m_bChecked values, which copy the stored flag even when
// it is 2. id and password are the expected edit texts, in UTF-8.
struct RestoreCase {
    const char* name;
    StoredLogin stored;
    int idChecked;
    int pwChecked;
    std::string id;
    std::string password;
};

class WindowRestoreTest : public WindowTest, public testing::WithParamInterface<RestoreCase> {};

TEST_P(WindowRestoreTest, RestoresExactlyWhatTheFlagsSay) {
    const RestoreCase& c = GetParam();
    Store(c.stored);
    RecordingDlg& dlg = Open();
    EXPECT_EQ(dlg.m_chkSaveId.m_bChecked, c.idChecked);
    EXPECT_EQ(dlg.m_chkSavePassword.m_bChecked, c.pwChecked);
    EXPECT_EQ(Text(dlg.m_editUserId), c.id);
    EXPECT_EQ(Text(dlg.m_editPassword), c.password);
    // Even a password that cannot be read back shows no box; it is simply left empty.
    EXPECT_TRUE(m_boxes->Boxes().empty());
}

// The ID appears only with UserIDSave 1 and the password only with UserPWSave 1, each flag on its
// own (see password_without_the_id). A flag of 2 checks the box but restores nothing. A password
// sealed under another key, or a lone pad, comes back empty. The older Base64 form is read even at
// 40 characters, and spaces and CR LF in it are skipped.
INSTANTIATE_TEST_SUITE_P(
    Stored, WindowRestoreTest,
    testing::Values(
        RestoreCase{"no_key", {.key = false}, 0, 0, "", ""},
        RestoreCase{"key_without_login", {}, 0, 0, "", ""},
        RestoreCase{
            "id_only",
            {.idSave = 1, .pwSave = 0, .userId = "alice", .form = PasswordForm::kProtected, .password = "pw"},
            1,
            0,
            "alice",
            ""},
        RestoreCase{"id_and_password",
                    {.idSave = 1,
                     .pwSave = 1,
                     .userId = "alice",
                     .form = PasswordForm::kProtected,
                     .password = "s3cret 비번"},
                    1,
                    1,
                    "alice",
                    "s3cret 비번"},
        RestoreCase{"korean_id", {.idSave = 1, .userId = "홍길동"}, 1, 0, "홍길동", ""},
        RestoreCase{
            "id_flag_2_is_drawn_checked_but_not_restored", {.idSave = 2, .userId = "alice"}, 2, 0, "", ""},
        RestoreCase{"id_flag_without_an_id", {.idSave = 1}, 1, 0, "", ""},
        RestoreCase{
            "password_without_the_id",
            {.idSave = 0, .pwSave = 1, .userId = "alice", .form = PasswordForm::kProtected, .password = "pw"},
            0,
            1,
            "",
            "pw"},
        RestoreCase{"password_flag_2",
                    {.pwSave = 2, .form = PasswordForm::kProtected, .password = "pw"},
                    0,
                    2,
                    "",
                    ""},
        RestoreCase{
            "older_password_form",
            {.idSave = 1, .pwSave = 1, .userId = "bob", .form = PasswordForm::kOlder, .password = "oldpw"},
            1,
            1,
            "bob",
            "oldpw"},
        RestoreCase{"older_form_of_a_long_password",
                    {.pwSave = 1, .form = PasswordForm::kOlder, .password = std::string(40, 'x')},
                    0,
                    1,
                    "",
                    std::string(40, 'x')},
        RestoreCase{"password_flag_without_a_password", {.pwSave = 1}, 0, 1, "", ""},
        RestoreCase{"password_protected_under_a_key_that_is_gone",
                    {.pwSave = 1, .form = PasswordForm::kOtherKey, .password = "pw"},
                    0,
                    1,
                    "",
                    ""},
        RestoreCase{"a_lone_pad", {.pwSave = 1, .form = PasswordForm::kRaw, .password = "="}, 0, 1, "", ""},
        RestoreCase{"white_space_in_the_older_form",
                    {.pwSave = 1, .form = PasswordForm::kRaw, .password = " cGFz\r\nc3dk "},
                    0,
                    1,
                    "",
                    "passwd"}),
    [](const testing::TestParamInfo<RestoreCase>& info) { return std::string(info.param.name); });

// The dialog's own initial focus goes to the first control, the ID; timer 2000 then hands it to
// the password, also when the remembered ID is missing.
TEST_F(WindowRestoreTest, RestoredIdFlagMovesTheFocusToThePassword) {
    // Only the ID flag is stored and no ID at all. The box is checked, the edit stays empty, and
    // the focus still reaches the password once the timer has fired.
    StoreDword("UserIDSave", 1);
    RecordingDlg& dlg = Open();
    EXPECT_EQ(Text(dlg.m_editUserId), "");
    EXPECT_EQ(dlg.m_chkSaveId.m_bChecked, 1);
    // PumpUntil keeps delivering events until the predicate holds, because the focus change waits
    // for a timer.
    EXPECT_TRUE(PumpUntil([&] { return HasFocus(dlg.m_editPassword); }));
    ASSERT_FALSE(dlg.timers.empty());
    EXPECT_EQ(dlg.timers.front(), TIMER_FOCUS_PASSWORD);
}

// Clicks on the boxes, then the login saved after a connection, then a second window.
struct SaveCase {
    const char* name;
    std::vector<const char*> clicks; // "id" or "pw"
    DWORD idSave;
    DWORD pwSave;
    std::string idAfterRestart;
    std::string passwordAfterRestart;
};

class WindowSaveTest : public WindowTest, public testing::WithParamInterface<SaveCase> {};

TEST_P(WindowSaveTest, SavedLoginComesBackInTheNextWindow) {
    const SaveCase& c = GetParam();
    const std::string earlier = Protected("earlier");
    // A protected password is stored before the first window opens, so the else branch can prove
    // that SaveLogin leaves UserPW alone unless the password box ends up checked.
    StoreString("UserPW", earlier);
    RecordingDlg& first = Open();
    first.m_editUserId.SetWindowText(KSTR("김철수"));
    first.m_editPassword.SetWindowText(KSTR("비밀 pw"));
    for (const char* box : c.clicks) {
        Click((std::string(box) == "id" ? first.m_chkSaveId : first.m_chkSavePassword).GetSafeHwnd());
        Pump(); // the box posts its toggle to the window
    }
    first.SaveLogin();

    // UserID is written in every case, no_box included, as the Base64 of the CP949 bytes of the
    // typed text. The flags decide only what a later window restores.
    EXPECT_EQ(StoredString("UserID"), Base64(KSTR("김철수").Str()));
    EXPECT_EQ(StoredDword("UserIDSave"), c.idSave);
    EXPECT_EQ(StoredDword("UserPWSave"), c.pwSave);
    std::optional<std::string> pw = StoredString("UserPW");
    ASSERT_TRUE(pw);
    if (c.pwSave == 1) {
        std::string blob = FromBase64(*pw), plain;
        // The blob must not hold the password bytes in the clear, and UnprotectUserData must give
        // them back exactly.
        EXPECT_EQ(blob.find(KSTR("비밀 pw").Str()), std::string::npos) << "stored in clear";
        ASSERT_TRUE(qvpn::UnprotectUserData(blob, plain));
        EXPECT_EQ(plain, KSTR("비밀 pw").Str());
    } else {
        EXPECT_EQ(*pw, earlier);
    }

    // Close must clear g_pMainDlg, and the second Open must set it to the new window, so the
    // second window reads what the first one wrote.
    Close();
    EXPECT_EQ(g_pMainDlg, nullptr);
    RecordingDlg& second = Open();
    EXPECT_EQ(g_pMainDlg, &second);
    EXPECT_EQ(second.m_chkSaveId.m_bChecked, static_cast<int>(c.idSave));
    EXPECT_EQ(second.m_chkSavePassword.m_bChecked, static_cast<int>(c.pwSave));
    EXPECT_EQ(Text(second.m_editUserId), c.idAfterRestart);
    EXPECT_EQ(Text(second.m_editPassword), c.passwordAfterRestart);
}

// A click on the password box alone also checks the ID box. A second click unchecks only the
// password, so the ID still comes back.
INSTANTIATE_TEST_SUITE_P(
    Boxes, WindowSaveTest,
    testing::Values(SaveCase{"no_box", {}, 0, 0, "", ""}, SaveCase{"id_box", {"id"}, 1, 0, "김철수", ""},
                    SaveCase{"password_box_checks_both", {"pw"}, 1, 1, "김철수", "비밀 pw"},
                    SaveCase{"password_box_unchecked_again", {"pw", "pw"}, 1, 0, "김철수", ""}),
    [](const testing::TestParamInfo<SaveCase>& info) { return std::string(info.param.name); });

// The older plain Base64 password is shown, then written back in protected form by SaveLogin. A
// second window still reads the same text from the new form.
TEST_F(WindowSaveTest, OlderPasswordFormIsReplacedByTheProtectedOne) {
    StoreDword("UserIDSave", 1);
    StoreDword("UserPWSave", 1);
    StoreString("UserID", Base64("bob"));
    StoreString("UserPW", Base64("oldpw"));
    RecordingDlg& first = Open();
    ASSERT_EQ(Text(first.m_editPassword), "oldpw");
    first.SaveLogin();
    std::optional<std::string> pw = StoredString("UserPW");
    ASSERT_TRUE(pw);
    std::string plain;
    ASSERT_TRUE(qvpn::UnprotectUserData(FromBase64(*pw), plain));
    EXPECT_EQ(plain, "oldpw");
    Close();
    RecordingDlg& second = Open();
    EXPECT_EQ(Text(second.m_editUserId), "bob");
    EXPECT_EQ(Text(second.m_editPassword), "oldpw");
}

// The check box state after each click, as (save ID, save password).
struct ClickCase {
    const char* name;
    std::vector<const char*> clicks;
    std::vector<std::pair<int, int>> states;
};

class WindowCheckBoxTest : public WindowTest, public testing::WithParamInterface<ClickCase> {};

TEST_P(WindowCheckBoxTest, ThePasswordIsNeverRememberedWithoutTheId) {
    RecordingDlg& dlg = Open();
    ASSERT_TRUE(dlg.m_chkSaveId.GetSafeHwnd());
    ASSERT_TRUE(dlg.m_chkSavePassword.GetSafeHwnd());
    for (size_t i = 0; i < GetParam().clicks.size(); ++i) {
        bool id = std::string(GetParam().clicks[i]) == "id";
        Click((id ? dlg.m_chkSaveId : dlg.m_chkSavePassword).GetSafeHwnd());
        Pump(); // the box posts its toggle to the window
        EXPECT_EQ(std::make_pair(dlg.m_chkSaveId.m_bChecked, dlg.m_chkSavePassword.m_bChecked),
                  GetParam().states[i])
            << "after click " << i;
    }
}

// Checking the password checks the ID. Unchecking the ID unchecks the password. Unchecking the
// password leaves the ID. Checking the ID again does not bring the password back.
INSTANTIATE_TEST_SUITE_P(
    Clicks, WindowCheckBoxTest,
    testing::Values(ClickCase{"id", {"id"}, {{1, 0}}}, ClickCase{"password_checks_the_id", {"pw"}, {{1, 1}}},
                    ClickCase{"id_off_takes_the_password_along", {"pw", "id"}, {{1, 1}, {0, 0}}},
                    ClickCase{"password_off_leaves_the_id", {"pw", "pw"}, {{1, 1}, {1, 0}}},
                    ClickCase{"id_on_leaves_the_password", {"pw", "id", "id"}, {{1, 1}, {0, 0}, {1, 0}}}),
    [](const testing::TestParamInfo<ClickCase>& info) { return std::string(info.param.name); });

} // namespace
