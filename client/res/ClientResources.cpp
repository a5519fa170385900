#include "client/res/ClientResources.h"

#include "platform/framework/winapi/WinStyles.h"

namespace qvpn {

namespace embedded {
extern const EmbeddedFile kFile_banner_bmp;
}

namespace {

constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;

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

const DialogItemTemplate kInfoItems[] = {
    {"Button", "확인", IDOK, 143, 73, 50, 14, kChild | WS_TABSTOP | BS_DEFPUSHBUTTON, 0},
    {"Static", "Static", 1020, 7, 7, 186, 62, kChild | WS_GROUP | SS_LEFT, 0},
};

constexpr DWORD kDialogStyle =
    WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT | DS_FIXEDSYS;

const DialogTemplate kDialogs[] = {
    {102, "Quorilan VPN", kDialogStyle, WS_EX_APPWINDOW, 0, 0, 241, 241, "MS Shell Dlg", 9, kMainItems,
     std::size(kMainItems)},
    {164, "Quorilan VPN 서버정보", kDialogStyle, 0, 0, 0, 200, 94, "MS Shell Dlg", 8, kInfoItems,
     std::size(kInfoItems)},
};

const StringResource kStrings[] = {
    {103, "Windows 소켓을 초기화하지 못했습니다."},
};

} // namespace

const ResourceSet& ClientResources() {
    static const ImageResource bitmaps[] = {
        {163, "BANNER.BMP", embedded::kFile_banner_bmp},
    };
    static const ResourceSet set{kDialogs, std::size(kDialogs), bitmaps, std::size(bitmaps), nullptr, 0,
                                 kStrings, std::size(kStrings)};
    return set;
}

} // namespace qvpn
