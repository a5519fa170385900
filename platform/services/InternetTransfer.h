#pragma once
// One curl easy handle driven through its own multi handle so that a caller can pull a transfer:
// start it, wait for its response head, then read its body in pieces. The body is buffered up to a
// fixed bound (the transfer pauses beyond it), so memory does not grow with the file's size.

#include "platform/base/WinTypes.h"

#include <curl/curl.h>
#include <string>
#include <vector>

namespace qvpn {

class CInternetTransfer {
public:
    CInternetTransfer();
    ~CInternetTransfer();
    CInternetTransfer(const CInternetTransfer&) = delete;
    CInternetTransfer& operator=(const CInternetTransfer&) = delete;

    bool IsValid() const { return m_easy && m_multi; }
    // The easy handle, reset for a new transfer (its live connections stay), with the callbacks set.
    CURL* Prepare();
    // Starts the prepared transfer and waits until its head is in (HTTP), its first byte arrived or it
    // ended. False with the Win32 error in `error` when it failed before that.
    bool Start(DWORD* error);
    // Runs the prepared transfer to its end, for transfers without a body. False with `error` set.
    bool RunToEnd(DWORD* error);
    // Reads up to `size` bytes; *read = 0 at the end. False with `error` when the transfer broke.
    bool Read(void* buffer, DWORD size, DWORD* read, DWORD* error);
    // Stops a running transfer (its connection is then dropped by curl).
    void Stop();
    bool Active() const { return m_active; }

    int Status() const { return m_status; }
    // Value of a header of the final response; false when it was not sent.
    bool Header(const char* name, std::string* value) const;

    // The Win32 code that stands for a curl result.
    static DWORD ErrorFor(CURLcode code);
    // The same for the transfer's own result, telling apart why a certificate was refused.
    DWORD ResultError() const;

private:
    static size_t OnWrite(char* data, size_t size, size_t count, void* self);
    static size_t OnHeader(char* data, size_t size, size_t count, void* self);
    // Lets curl move what has arrived; with `wait`, waits a little for more when nothing has.
    void Pump(bool wait = true);
    void Finish(CURLcode code);
    size_t Buffered() const { return m_buffer.size() - m_offset; }

    CURL* m_easy = nullptr;
    CURLM* m_multi = nullptr;
    bool m_active = false;
    bool m_done = false;
    bool m_paused = false;
    bool m_reading = false; // the body is taken only once a reader asks for it
    bool m_headDone = false;
    bool m_redirect = false;
    CURLcode m_result = CURLE_OK;
    int m_status = 0;
    std::vector<std::pair<std::string, std::string>> m_headers;
    std::vector<char> m_buffer;
    size_t m_offset = 0;
    size_t m_nTakenSincePump = 0; // bytes read since the last non-blocking pass
};

} // namespace qvpn
