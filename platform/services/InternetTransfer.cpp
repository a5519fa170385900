#include "platform/services/InternetTransfer.h"

#include "platform/base/LastError.h"
#include "platform/services/Internet.h"

#include <cstring>
#include <mutex>

namespace qvpn {
namespace {

// Beyond this much unread body the transfer pauses; the reader resumes it below the low mark.
constexpr size_t kHighWater = 512 * 1024;
constexpr size_t kLowWater = 128 * 1024;
constexpr size_t kPumpEvery = 64 * 1024;

void GlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool EqualNoCase(const std::string& a, const char* b) {
    return strcasecmp(a.c_str(), b) == 0;
}

std::string Trim(const std::string& text) {
    size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return std::string();
    size_t last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

} // namespace

CInternetTransfer::CInternetTransfer() {
    GlobalInit();
    m_easy = curl_easy_init();
    m_multi = curl_multi_init();
}

CInternetTransfer::~CInternetTransfer() {
    Stop();
    if (m_easy)
        curl_easy_cleanup(m_easy);
    if (m_multi)
        curl_multi_cleanup(m_multi);
}

CURL* CInternetTransfer::Prepare() {
    Stop();
    curl_easy_reset(m_easy);
    curl_easy_setopt(m_easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(m_easy, CURLOPT_WRITEFUNCTION, &CInternetTransfer::OnWrite);
    curl_easy_setopt(m_easy, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(m_easy, CURLOPT_HEADERFUNCTION, &CInternetTransfer::OnHeader);
    curl_easy_setopt(m_easy, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(m_easy, CURLOPT_BUFFERSIZE, 256L * 1024L);
    // No hang on a dead server: a connect limit and a stalled-transfer limit.
    curl_easy_setopt(m_easy, CURLOPT_CONNECTTIMEOUT, 30L);
    curl_easy_setopt(m_easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(m_easy, CURLOPT_LOW_SPEED_TIME, 60L);
    m_done = m_paused = m_headDone = m_redirect = m_reading = false;
    m_result = CURLE_OK;
    m_status = 0;
    m_headers.clear();
    m_buffer.clear();
    m_offset = 0;
    return m_easy;
}

void CInternetTransfer::Stop() {
    if (m_active) {
        curl_multi_remove_handle(m_multi, m_easy);
        m_active = false;
    }
}

size_t CInternetTransfer::OnWrite(char* data, size_t size, size_t count, void* self) {
    auto* t = static_cast<CInternetTransfer*>(self);
    size_t length = size * count;
    t->m_headDone = true;
    // Until someone reads, the body stays with curl: a request made only for its head costs no copy.
    if (!t->m_reading || t->Buffered() >= kHighWater) {
        t->m_paused = true;
        return CURL_WRITEFUNC_PAUSE;
    }
    if (t->m_offset > 0 && t->m_offset == t->m_buffer.size()) {
        t->m_buffer.clear();
        t->m_offset = 0;
    }
    t->m_buffer.insert(t->m_buffer.end(), data, data + length);
    return length;
}

size_t CInternetTransfer::OnHeader(char* data, size_t size, size_t count, void* self) {
    auto* t = static_cast<CInternetTransfer*>(self);
    size_t length = size * count;
    std::string line(data, length);
    if (line.compare(0, 5, "HTTP/") == 0) {
        // A new response begins (after a 1xx or a redirect): its head replaces the earlier one.
        t->m_headers.clear();
        t->m_redirect = false;
        size_t blank = line.find(' ');
        t->m_status = blank == std::string::npos ? 0 : atoi(line.c_str() + blank + 1);
        return length;
    }
    std::string trimmed = Trim(line);
    if (trimmed.empty()) {
        bool interim = t->m_status >= 100 && t->m_status < 200;
        if (t->m_status > 0 && !interim && !t->m_redirect)
            t->m_headDone = true;
        return length;
    }
    size_t colon = trimmed.find(':');
    if (colon != std::string::npos) {
        std::string name = Trim(trimmed.substr(0, colon));
        t->m_headers.emplace_back(name, Trim(trimmed.substr(colon + 1)));
        // The transfer follows redirects: the head that counts is the next one.
        if (EqualNoCase(name, "Location") && t->m_status >= 300 && t->m_status < 400)
            t->m_redirect = true;
    }
    return length;
}

void CInternetTransfer::Finish(CURLcode code) {
    m_done = true;
    m_result = code;
    m_headDone = true;
    Stop();
}

void CInternetTransfer::Pump(bool wait) {
    int running = 0;
    curl_multi_perform(m_multi, &running);
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(m_multi, &left)) {
        if (msg->msg == CURLMSG_DONE && msg->easy_handle == m_easy) {
            Finish(msg->data.result);
            return;
        }
    }
    if (wait && running > 0 && !m_paused && Buffered() == 0)
        curl_multi_poll(m_multi, nullptr, 0, 200, nullptr);
}

bool CInternetTransfer::Start(DWORD* error) {
    if (curl_multi_add_handle(m_multi, m_easy) != CURLM_OK) {
        *error = ERROR_INTERNET_INTERNAL_ERROR;
        return false;
    }
    m_active = true;
    while (!m_headDone)
        Pump();
    if (m_done && m_result != CURLE_OK && Buffered() == 0) {
        *error = ResultError();
        return false;
    }
    return true;
}

bool CInternetTransfer::RunToEnd(DWORD* error) {
    m_reading = true;
    if (!Start(error))
        return false;
    while (!m_done) {
        m_offset = m_buffer.size();
        Pump();
    }
    if (m_result != CURLE_OK) {
        *error = ResultError();
        return false;
    }
    return true;
}

bool CInternetTransfer::Read(void* buffer, DWORD size, DWORD* read, DWORD* error) {
    *read = 0;
    m_reading = true;
    while (Buffered() == 0 && !m_done) {
        if (m_paused) {
            m_paused = false;
            curl_easy_pause(m_easy, CURLPAUSE_CONT);
        }
        Pump();
    }
    size_t available = Buffered();
    if (available > 0) {
        size_t n = available < size ? available : size;
        memcpy(buffer, m_buffer.data() + m_offset, n);
        m_offset += n;
        if (m_offset == m_buffer.size()) {
            m_buffer.clear();
            m_offset = 0;
        } else if (m_offset >= kHighWater) {
            m_buffer.erase(m_buffer.begin(), m_buffer.begin() + static_cast<std::ptrdiff_t>(m_offset));
            m_offset = 0;
        }
        // Below the low mark curl takes in what has arrived while the reader writes its file, so the
        // server can go on sending (and encrypting) meanwhile instead of waiting for an empty buffer.
        // A pass per piece read would cost more calls than it brings in; one per few pieces will do.
        m_nTakenSincePump += n;
        if (Buffered() < kLowWater && !m_done && (m_paused || m_nTakenSincePump >= kPumpEvery)) {
            if (m_paused) {
                m_paused = false;
                curl_easy_pause(m_easy, CURLPAUSE_CONT);
            }
            m_nTakenSincePump = 0;
            Pump(false);
        }
        *read = static_cast<DWORD>(n);
        return true;
    }
    if (m_result != CURLE_OK) {
        *error = ResultError();
        return false;
    }
    return true;
}

bool CInternetTransfer::Header(const char* name, std::string* value) const {
    for (const auto& h : m_headers) {
        if (EqualNoCase(h.first, name)) {
            *value = h.second;
            return true;
        }
    }
    return false;
}

DWORD CInternetTransfer::ResultError() const {
    if (m_result != CURLE_PEER_FAILED_VERIFICATION)
        return ErrorFor(m_result);
    // Which check refused the server's certificate, for the log's error code.
    long verify = 0;
    curl_easy_getinfo(m_easy, CURLINFO_SSL_VERIFYRESULT, &verify);
    switch (verify) {
    case 0: // OpenSSL took the chain, or was not asked yet: libcurl's own name check refused it
    case 1:
    case 62: // X509_V_ERR_HOSTNAME_MISMATCH
    case 64: // X509_V_ERR_IP_ADDRESS_MISMATCH
        return ERROR_INTERNET_SEC_CERT_CN_INVALID;
    case 9:  // X509_V_ERR_CERT_NOT_YET_VALID
    case 10: // X509_V_ERR_CERT_HAS_EXPIRED
        return ERROR_INTERNET_SEC_CERT_DATE_INVALID;
    case 2:  // X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT
    case 18: // X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT
    case 19: // X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN
    case 20: // X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY
    case 21: // X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE
        return ERROR_INTERNET_INVALID_CA;
    default:
        return ERROR_INTERNET_SEC_CERT_ERRORS;
    }
}

DWORD CInternetTransfer::ErrorFor(CURLcode code) {
    switch (code) {
    case CURLE_OK:
        return ERROR_SUCCESS;
    case CURLE_URL_MALFORMAT:
    case CURLE_UNSUPPORTED_PROTOCOL:
        return ERROR_INTERNET_INVALID_URL;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        return ERROR_INTERNET_NAME_NOT_RESOLVED;
    case CURLE_COULDNT_CONNECT:
        return ERROR_INTERNET_CANNOT_CONNECT;
    case CURLE_OPERATION_TIMEDOUT:
        return ERROR_INTERNET_TIMEOUT;
    case CURLE_LOGIN_DENIED:
        return ERROR_INTERNET_INCORRECT_PASSWORD;
    case CURLE_ABORTED_BY_CALLBACK:
        return ERROR_INTERNET_OPERATION_CANCELLED;
    case CURLE_TOO_MANY_REDIRECTS:
        return ERROR_HTTP_REDIRECT_FAILED;
    case CURLE_RECV_ERROR:
    case CURLE_PARTIAL_FILE:
    case CURLE_GOT_NOTHING:
        return ERROR_INTERNET_CONNECTION_ABORTED;
    case CURLE_SEND_ERROR:
        return ERROR_INTERNET_CONNECTION_RESET;
    case CURLE_WEIRD_SERVER_REPLY:
        return ERROR_HTTP_INVALID_SERVER_RESPONSE;
    case CURLE_WRITE_ERROR:
    case CURLE_OUT_OF_MEMORY:
        return ERROR_INTERNET_INTERNAL_ERROR;
    case CURLE_PEER_FAILED_VERIFICATION:
        return ERROR_INTERNET_SEC_CERT_ERRORS;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_USE_SSL_FAILED:
    case CURLE_SSL_CACERT_BADFILE:
        return ERROR_INTERNET_SECURITY_CHANNEL_ERROR;
    default:
        // The FTP server's refusals (550 and the like) and everything else it said.
        return ERROR_INTERNET_EXTENDED_ERROR;
    }
}

} // namespace qvpn
