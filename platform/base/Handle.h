#pragma once
// Kernel object handles: named mutexes (the single-instance guard) and started processes.

#include "platform/base/WinTypes.h"

namespace qvpn {

// What a HANDLE points at.
class KernelObject {
public:
    virtual ~KernelObject() = default;
    // Waits for the object; WAIT_OBJECT_0, WAIT_TIMEOUT or WAIT_FAILED.
    virtual DWORD Wait(DWORD milliseconds) = 0;
};

} // namespace qvpn

// CreateMutexA: opens or creates a named mutex (per user; also seen by other processes). The
// owner keeps it until it releases it or ends, however it ends; error 183 when it existed here.
HANDLE CreateMutexA(void* securityAttributes, BOOL initialOwner, LPCSTR name);
BOOL ReleaseMutex(HANDLE mutex);
// WaitForSingleObject: a mutex is taken, a process has ended.
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);
BOOL CloseHandle(HANDLE handle);
