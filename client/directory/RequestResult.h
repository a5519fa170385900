#pragma once
// RequestResult: what one HTTP exchange of VOK_Request sent and received.

#include <cstddef>
#include <cstdlib>

namespace VOK::VOK_Network {

// An owned NUL-terminated byte buffer that starts at 10 bytes and doubles whenever the next bytes
// and their NUL would not fit.
class RequestBuffer {
public:
    RequestBuffer() = default;
    ~RequestBuffer() { free(m_pData); }
    RequestBuffer(const RequestBuffer&) = delete;
    RequestBuffer& operator=(const RequestBuffer&) = delete;

    // False when memory runs out; the buffer then keeps what it had.
    bool Append(const char* data, size_t length);
    void Clear();
    // Replaces the content; false when memory runs out.
    bool Assign(const char* data, size_t length);
    const char* Data() const { return m_pData ? m_pData : ""; }
    size_t Length() const { return m_nLength; }

private:
    char* m_pData = nullptr;
    size_t m_nLength = 0;
    size_t m_nCapacity = 0;
};

struct RequestResult {
    RequestBuffer sentText;
    RequestBuffer head;
    RequestBuffer body;
    int bodyLength = 0;
};

} // namespace VOK::VOK_Network
