/*
 * Gathers the client's resources into static tables: two dialog templates with their controls, the
 * skin and main-window bitmaps each paired with a double-size twin, two icons and one string.
 * ClientResources returns one ResourceSet pointing at these arrays with their element counts. The
 * set and every array it refers to are static, so the returned reference stays valid for the rest
 * of the program.
 */
#include "client/res/ClientResources.h"

#include "platform/framework/winapi/WinStyles.h"

namespace qvpn {

// Each bitmap twice: as drawn and at twice the size for a device pixel ratio of 2.
#define QVPN_DECLARE_BITMAP(file)                                                                            \
    extern const EmbeddedFile kFile_##file##_bmp;                                                            \
    extern const EmbeddedFile kFile_##file##_2x_bmp;

namespace embedded {
// Declares, for each bitmap, the embedded file at normal size and its "_2x" twin; both are defined
// in another translation unit.
QVPN_DECLARE_BITMAP(caption_left)
QVPN_DECLARE_BITMAP(caption_center)
QVPN_DECLARE_BITMAP(caption_right)
QVPN_DECLARE_BITMAP(frame_left)
QVPN_DECLARE_BITMAP(frame_right)
QVPN_DECLARE_BITMAP(frame_bottom)
QVPN_DECLARE_BITMAP(frame_left_bottom)
QVPN_DECLARE_BITMAP(frame_right_bottom)
QVPN_DECLARE_BITMAP(button_min)
QVPN_DECLARE_BITMAP(button_min_over)
QVPN_DECLARE_BITMAP(button_min_down)
QVPN_DECLARE_BITMAP(button_close)
QVPN_DECLARE_BITMAP(button_close_over)
QVPN_DECLARE_BITMAP(button_close_down)
QVPN_DECLARE_BITMAP(button_max)
QVPN_DECLARE_BITMAP(button_max_over)
QVPN_DECLARE_BITMAP(button_max_down)
QVPN_DECLARE_BITMAP(button_restore)
QVPN_DECLARE_BITMAP(button_restore_over)
QVPN_DECLARE_BITMAP(button_restore_down)
QVPN_DECLARE_BITMAP(checkbox)
QVPN_DECLARE_BITMAP(disconnect)
QVPN_DECLARE_BITMAP(connect)
QVPN_DECLARE_BITMAP(banner)
extern const EmbeddedFile kFile_icon5_ico;
extern const EmbeddedFile kFile_QuorilanVPN_ico;
} // namespace embedded

// The double-size twin is known by name only: the name with "@2X" before the extension.
// clang-format off
#define QVPN_BITMAP(id, file, NAME) \
    {id, NAME ".BMP", embedded::kFile_##file##_bmp}, {0, NAME "@2X.BMP", embedded::kFile_##file##_2x_bmp}
// clang-format on

namespace {

// Every control is a visible child of its dialog.
constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;

// The main window's controls: the static 1017 shows bitmap 163 through its "#163" text, 1011 and
// 1012 are edit fields with 1012 hiding its input (ES_PASSWORD), and 1004 is a drop-down combo
// box.
const DialogItemTemplate kMainItems[] = {
    {"Static", "#163", 1017, 7, 4, 219, 73, kChild | SS_BITMAP, WS_EX_CLIENTEDGE},
    {"Static", "사용자 아이디:", 1006, 11, 82, 59, 8, kChild | WS_GROUP, 0},
    {"Static", "비밀번호:", 1007, 11, 100, 44, 8, kChild | WS_GROUP, 0},
    {"Edit", "", 1011, 78, 80, 148, 14, kChild | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE},
    {"Edit", "", 1012, 78, 99, 148, 14, kChild | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL | ES_PASSWORD,
     WS_EX_CLIENTEDGE},
    {"Static", "접속 서버선택", 1008, 11, 137, 49, 8, kChild | WS_GROUP, 0},
    {"ComboBox", "", 1004, 64, 134, 115, 65, kChild | WS_VSCROLL | CBS_DROPDOWN, 0},
    {"Button", "연결 상태 정보", 1005, 7, 151, 219, 48, kChild | BS_GROUPBOX, 0},
    {"Button", "Button1", 1009, 41, 202, 50, 14, kChild | WS_TABSTOP | BS_PUSHBUTTON, 0},
    {"Button", "Button1", 1010, 133, 202, 50, 14, kChild | WS_TABSTOP | BS_PUSHBUTTON, 0},
    {"Static", "상      태:", 1013, 11, 165, 39, 8, kChild | WS_GROUP, 0},
    {"Static", "사용시간:", 1014, 11, 181, 39, 8, kChild | WS_GROUP, 0},
    {"Static", "", 1015, 63, 165, 158, 8, kChild | WS_GROUP, 0},
    {"Static", "", 1016, 63, 181, 158, 8, kChild | WS_GROUP, 0},
    {"Button", "서버정보", 1018, 186, 133, 40, 14, kChild | WS_TABSTOP | BS_PUSHBUTTON, 0},
};

// The server-information box: a default push button with IDOK, which Enter presses, and a static
// control 1020.
const DialogItemTemplate kInfoItems[] = {
    {"Button", "확인", IDOK, 143, 73, 50, 14, kChild | WS_TABSTOP | BS_DEFPUSHBUTTON, 0},
    {"Static", "Static", 1020, 7, 7, 186, 62, kChild | WS_GROUP | SS_LEFT, 0},
};

// Shared by both dialogs; DS_SETFONT makes each template's font name and point size apply to its
// controls.
constexpr DWORD kDialogStyle =
    WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT | DS_FIXEDSYS;

// Dialog 102 is the main window and 164 the server-information box; only 102 has WS_EX_APPWINDOW,
// which gives it a taskbar button. std::size keeps each item count in step with its array.
const DialogTemplate kDialogs[] = {
    {102, "Quorilan VPN", kDialogStyle, WS_EX_APPWINDOW, 0, 0, 241, 241, "MS Shell Dlg", 9, kMainItems,
     std::size(kMainItems)},
    {164, "Quorilan VPN 서버정보", kDialogStyle, 0, 0, 0, 200, 94, "MS Shell Dlg", 8, kInfoItems,
     std::size(kInfoItems)},
};

// String 103 says that the Windows sockets could not be initialised.
const StringResource kStrings[] = {
    {103, "Windows 소켓을 초기화하지 못했습니다."},
};

} // namespace

const ResourceSet& ClientResources() {
    static const ImageResource bitmaps[] = {
        // the skin, by name
        QVPN_BITMAP(0, caption_left, "CAPTION_LEFT"),
        QVPN_BITMAP(0, caption_center, "CAPTION_CENTER"),
        QVPN_BITMAP(0, caption_right, "CAPTION_RIGHT"),
        QVPN_BITMAP(0, frame_left, "FRAME_LEFT"),
        QVPN_BITMAP(0, frame_right, "FRAME_RIGHT"),
        QVPN_BITMAP(0, frame_bottom, "FRAME_BOTTOM"),
        QVPN_BITMAP(0, frame_left_bottom, "FRAME_LEFT_BOTTOM"),
        QVPN_BITMAP(0, frame_right_bottom, "FRAME_RIGHT_BOTTOM"),
        QVPN_BITMAP(0, button_min, "BUTTON_MIN"),
        QVPN_BITMAP(0, button_min_over, "BUTTON_MIN_OVER"),
        QVPN_BITMAP(0, button_min_down, "BUTTON_MIN_DOWN"),
        QVPN_BITMAP(0, button_close, "BUTTON_CLOSE"),
        QVPN_BITMAP(0, button_close_over, "BUTTON_CLOSE_OVER"),
        QVPN_BITMAP(0, button_close_down, "BUTTON_CLOSE_DOWN"),
        QVPN_BITMAP(0, button_max, "BUTTON_MAX"),
        QVPN_BITMAP(0, button_max_over, "BUTTON_MAX_OVER"),
        QVPN_BITMAP(0, button_max_down, "BUTTON_MAX_DOWN"),
        QVPN_BITMAP(0, button_restore, "BUTTON_RESTORE"),
        QVPN_BITMAP(0, button_restore_over, "BUTTON_RESTORE_OVER"),
        QVPN_BITMAP(0, button_restore_down, "BUTTON_RESTORE_DOWN"),
        // the main window's, by number
        QVPN_BITMAP(153, checkbox, "CHECKBOX"),
        QVPN_BITMAP(154, disconnect, "DISCONNECT"),
        QVPN_BITMAP(155, connect, "CONNECT"),
        QVPN_BITMAP(163, banner, "BANNER"),
    };
    // Several sizes in one file each, the double sizes among them.
    static const ImageResource icons[] = {
        {128, "QUORILANVPN.ICO", embedded::kFile_QuorilanVPN_ico},
        {0, "ICON5.ICO", embedded::kFile_icon5_ico},
    };
    // The order is dialogs, bitmaps, icons, strings, each followed by its count.
    static const ResourceSet set{kDialogs, std::size(kDialogs), bitmaps,  std::size(bitmaps),
                                 icons,    std::size(icons),    kStrings, std::size(kStrings)};
    return set;
}

} // namespace qvpn
