// The service's own texts for the codes a dial can end with, in Korean.

#include "platform/services/RasApi.h"

#include "platform/base/LastError.h"
#include "platform/base/String.h"

#include <cstdio>
#include <cstring>
#include <map>

namespace {

// One code with its text in UTF-8, converted when the table is built.
struct Text {
    DWORD code;
    const char* utf8;
};

// 628, 731 and 868 are written as numbers because no constant names them.
const Text kTexts[] = {
    {ERROR_INVALID_HANDLE, "연결 핸들이 올바르지 않습니다. 연결이 이미 끊어졌을 수 있습니다."},
    {ERROR_INVALID_PARAMETER, "서버 주소, 사용자 이름, 암호 중 너무 긴 값이 있어 연결할 수 없습니다."},
    {ERROR_INVALID_NAME, "연결 항목의 이름이 올바르지 않습니다."},
    {ERROR_ALREADY_EXISTS, "같은 이름의 연결 항목이 이미 있습니다."},
    {ERROR_BUFFER_TOO_SMALL, "결과를 담을 버퍼가 너무 작습니다."},
    {ERROR_WRONG_INFO_SPECIFIED, "연결에 필요한 정보가 올바르지 않습니다."},
    {ERROR_CANNOT_OPEN_PHONEBOOK, "연결 항목을 저장하는 파일을 열 수 없습니다."},
    {ERROR_CANNOT_FIND_PHONEBOOK_ENTRY, "VPN 연결 항목을 찾을 수 없습니다."},
    {ERROR_CANNOT_WRITE_PHONEBOOK, "연결 항목을 저장하는 파일에 쓸 수 없습니다."},
    {ERROR_CORRUPT_PHONEBOOK, "연결 항목을 저장하는 파일이 손상되었습니다."},
    {628, "연결이 끊어졌습니다."},
    {ERROR_REMOTE_DISCONNECTION, "원격 컴퓨터가 연결을 끊었습니다."},
    {ERROR_USER_DISCONNECTION, "사용자가 연결을 끊었습니다."},
    {ERROR_INVALID_SIZE, "연결 정보의 구조 크기가 올바르지 않습니다."},
    {ERROR_NO_CONNECTION, "연결되어 있지 않습니다."},
    {ERROR_LINE_BUSY, "VPN 서버가 사용 중입니다. 잠시 후 다시 연결하십시오."},
    {ERROR_NO_ANSWER, "원격 컴퓨터가 응답하지 않습니다."},
    {ERROR_AUTHENTICATION_FAILURE, "사용자 이름 또는 암호가 올바르지 않습니다."},
    {ERROR_RASMAN_CANNOT_INITIALIZE,
     "원격 액세스 서비스를 사용할 수 없습니다. 이 컴퓨터에서 VPN 연결 서비스(NetworkManager)가 실행되고 "
     "있지 않습니다."},
    {ERROR_PPP_TIMEOUT, "원격 컴퓨터가 제시간에 응답하지 않아 연결이 끊어졌습니다."},
    {731,
     "PPTP VPN 지원이 설치되어 있지 않습니다. network-manager-pptp 패키지를 설치한 뒤 다시 연결하십시오."},
    {ERROR_NO_REMOTE_ENCRYPTION, "VPN 서버가 데이터 암호화를 지원하지 않습니다."},
    {ERROR_AUTOMATIC_VPN_FAILED,
     "VPN 연결을 설정할 수 없습니다. VPN 서버에 연결할 수 없거나 보안 설정이 맞지 않습니다."},
    {ERROR_VPN_TIMEOUT, "VPN 서버가 응답하지 않아 연결을 설정할 수 없습니다."},
    {868, "VPN 서버 주소가 올바르지 않습니다. 호스트 이름이나 IPv4 주소만 사용할 수 있습니다."},
};

// The table in CP949, made once.
const std::map<DWORD, CString>& Texts() {
    // Built on the first call; a code listed twice would keep its later text.
    static const std::map<DWORD, CString> texts = [] {
        std::map<DWORD, CString> m;
        for (const Text& t : kTexts)
            m[t.code] = CString::FromUtf8(t.utf8);
        return m;
    }();
    return texts;
}

} // namespace

DWORD RasGetErrorStringA(UINT code, LPSTR buffer, DWORD size) {
    if (!buffer)
        return ERROR_INVALID_PARAMETER;
    CString text;
    // Unknown codes get the generic text with the number appended, e.g. code 9999 ends in
    // "(9999)".
    auto it = Texts().find(code);
    if (it != Texts().end())
        text = it->second;
    else
        text.Format("%s (%u)", KSTR("알 수 없는 오류가 발생했습니다. 오류 코드").GetString(), code);
    // `size` must exceed the length to hold the NUL: a 20-byte text needs at least 21, and with 20
    // the buffer is left untouched.
    if (static_cast<DWORD>(text.GetLength()) >= size)
        return ERROR_INSUFFICIENT_BUFFER;
    // The + 1 copies the terminating NUL as well.
    memcpy(buffer, text.GetString(), static_cast<size_t>(text.GetLength()) + 1);
    return ERROR_SUCCESS;
}
