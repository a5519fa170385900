// Shows what the platform layer sees on this machine: the program path in system form, the
// working folder, the Korean texts in CP949, the clock in Seoul and the single-instance guard.

#include "platform/base/Handle.h"
#include "platform/base/LastError.h"
#include "platform/base/Path.h"
#include "platform/base/String.h"
#include "platform/base/Time.h"

#include <cstdio>
#include <cstdlib>

int main() {
    char path[MAX_PATH];
    GetModuleFileNameA(nullptr, path, sizeof path);
    char cwd[MAX_PATH];
    GetCurrentDirectoryA(sizeof cwd, cwd);
    printf("program file   : %s\n", CString(path).ToUtf8().c_str());
    printf("program name   : %s\n", qvpn::GetProgramName().ToUtf8().c_str());
    printf("working folder : %s\n", CString(cwd).ToUtf8().c_str());

    const CString& caption = KSTR("Quorilan VPN 클라이언트");
    CString hex;
    for (int i = 0; i < caption.GetLength(); ++i)
        hex.AppendFormat("%02X ", static_cast<unsigned char>(caption[i]));
    printf("caption        : %s\n                 CP949 %s\n", caption.ToUtf8().c_str(), hex.GetString());

    setenv("TZ", "Asia/Seoul", 1);
    printf("time in Seoul  : %s\n", CTime::GetCurrentTime().Format("%Y-%m-%d %H:%M:%S").GetString());

    HANDLE guard = CreateMutexA(nullptr, FALSE, "Quorilan VPN");
    bool held = guard && WaitForSingleObject(guard, 0) != WAIT_OBJECT_0;
    printf("single instance: %s\n", held ? "another copy of Quorilan VPN is running" : "free");
    return 0;
}
