// VOK_Request fetching a 1 MB and a 15 MB body (the largest under its cap) from a real nginx, in the
// clear and over TLS (a version text too, where the handshake is most of the cost), and a head of a
// thousand header lines from a scripted server, against libcurl fetching the same into memory; wall
// time, best of several runs each.

#include "client/directory/VOK_Request.h"
#include "tests/support/NginxServer.h"
#include "tests/support/ScriptedServer.h"
#include "tests/support/TestCertificates.h"
#include "tests/support/TestEnv.h"
#include "tests/support/TestFiles.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// libcurl calls this for each chunk of body or header bytes and appends size times count bytes to
// the std::string behind `user`. Returning that same count tells libcurl that every byte was
// taken; a smaller return would make libcurl abort the transfer.
size_t Collect(char* data, size_t size, size_t count, void* user) {
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

template <typename F>
double BestMs(int runs, F&& fetch) {
    // Starting at 1e300 means the first run's time always replaces it. With `runs` of 0 the
    // function returns 1e300 unchanged.
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        auto start = std::chrono::steady_clock::now();
        fetch();
        best = std::min(
            best,
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

// Sizes compared are the body's, or the head's when `heads` is set.
void Compare(const char* name, const std::string& url, size_t expected, int runs, bool heads = false) {
    // Each run overwrites this, so the size check after timing tests only the last run's result.
    size_t oursBytes = 0;
    double oursMs = BestMs(runs, [&] {
        CString body, head, content;
        // A fresh VOK_Request for each run. Of the three outputs, only the lengths of `head` and
        // `content` are read here.
        VOK::VOK_Network::VOK_Request().Request(url.c_str(), body, head, content);
        oursBytes = static_cast<size_t>(heads ? head.GetLength() : content.GetLength());
    });
    size_t peerBytes = 0;
    double peerMs = BestMs(runs, [&] {
        std::string content, head;
        // A new easy handle per run, so libcurl pays for its own connection and any TLS handshake
        // every time, as the fresh VOK_Request above does.
        CURL* curl = curl_easy_init();
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        // An empty-body POST over HTTP/1.0. The nginx below is started with postGetsTheFile, so a
        // POST is answered with the file.
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, "");
        curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_0);
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &content);
        // The header callback also receives the status line and the closing blank line. That makes
        // `head` the whole response head, byte for byte, which is what the thousand-header case
        // compares against `head.size()`.
        curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, Collect);
        curl_easy_setopt(curl, CURLOPT_HEADERDATA, &head);
        // The same trust store as ours: libcurl does not read SSL_CERT_FILE itself.
        if (const char* authority = getenv("SSL_CERT_FILE"))
            curl_easy_setopt(curl, CURLOPT_CAINFO, authority);
        // The transfer result is not inspected. A failed fetch shows up only as a byte count that
        // differs from `expected` below.
        curl_easy_perform(curl);
        curl_easy_cleanup(curl);
        peerBytes = heads ? head.size() : content.size();
    });
    // Both clients must have returned exactly `expected` bytes, or the timings would compare
    // different work, so the program stops with status 1.
    if (oursBytes != expected || peerBytes != expected) {
        fprintf(stderr, "%s: expected %zu bytes, VOK_Request got %zu, curl %zu\n", name, expected, oursBytes,
                peerBytes);
        exit(1);
    }
    printf("%s: VOK_Request %.2f ms, libcurl %.2f ms\n", name, oursMs, peerMs);
    // The ratio is ours over peer: 12 ms against 10 ms prints 1.20, and below 1 means VOK_Request
    // was faster.
    printf("BENCH %s: ours=%.2f ms peer=curl %.2f ms ratio=%.2f\n", name, oursMs, peerMs, oursMs / peerMs);
}

} // namespace

int main() {
    // mkdtemp rewrites the XXXXXX in place, which is why the template is a writable array rather
    // than a string literal.
    char root[] = "/tmp/qvpn-bench-XXXXXX";
    if (!mkdtemp(root))
        return 1;
    // Points HOME into the temporary tree, so anything written under HOME during the run is
    // removed with `root` at the end.
    setenv("HOME", root, 1);
    std::string www = std::string(root) + "/www";
    std::error_code ec;
    std::filesystem::create_directories(www, ec);
    if (ec)
        return 1;
    // 1 << 20 is 1,048,576 bytes and 15u << 20 is 15,728,640 bytes.
    std::string small(1 << 20, '\0'), large(15u << 20, '\0');
    for (size_t i = 0; i < large.size(); ++i)
        large[i] = static_cast<char>((i * 2654435761u) >> 13);
    // The 1 MB body is the first 1,048,576 bytes of the large one.
    small.assign(large, 0, small.size());
    qvpn::test::WriteFile(www + "/body-1m.bin", small);
    qvpn::test::WriteFile(www + "/body-15m.bin", large);
    // Eight bytes, the size the TLS version-text comparison expects.
    qvpn::test::WriteFile(www + "/Update_Ver.txt", "1.0.0.12");
    qvpn::test::SetTestRoot(root);
    qvpn::test::TestCertificates pki;
    std::string error;
    if (!pki.Make(qvpn::test::MakeTempDir("pki"), &error)) {
        fprintf(stderr, "openssl: %s\n", error.c_str());
        return 1;
    }
    // Set before any request so that both clients verify the test servers against the authority
    // made just above.
    setenv("SSL_CERT_FILE", pki.AuthorityFile().c_str(), 1);
    // Called once before any easy handle exists and paired with curl_global_cleanup after the
    // servers' block.
    curl_global_init(CURL_GLOBAL_DEFAULT);
    int rc = 0;
    {
        // The braces end the servers' lifetimes before the global libcurl cleanup and the removal
        // of `root`.
        qvpn::test::NginxServer nginx;
        std::string work = std::string(root) + "/nginx";
        std::filesystem::create_directories(work, ec);
        qvpn::test::NginxOptions options;
        options.gzip = true;
        options.postGetsTheFile = true;
        options.accessLog = false;
        options.workDir = work;
        // `ec` here comes from creating `work`; either failure is reported with whatever text
        // `error` holds.
        if (ec || !nginx.Start(www, &error, options)) {
            fprintf(stderr, "nginx: %s\n", error.c_str());
            rc = 1;
        } else {
            // Fewer runs for the larger body: 30 at 1 MB, 8 at 15 MB.
            Compare("request_1mb_body", nginx.Url("body-1m.bin"), small.size(), 30);
            Compare("request_15mb_body", nginx.Url("body-15m.bin"), large.size(), 8);
        }
        // Reuses `options`, so gzip, postGetsTheFile and the disabled log carry over. Only the
        // work directory and the certificate and key change.
        qvpn::test::NginxServer secure;
        options.workDir = std::string(root) + "/nginx-tls";
        options.tlsCertificate = pki.Valid().certFile;
        options.tlsKey = pki.Valid().keyFile;
        std::filesystem::create_directories(options.workDir, ec);
        if (ec || !secure.Start(www, &error, options)) {
            fprintf(stderr, "nginx with TLS: %s\n", error.c_str());
            rc = 1;
        } else {
            // 200 runs, since each fetch of the 8-byte text is short and mostly handshake.
            Compare("request_tls_version_text", secure.Url("Update_Ver.txt"), 8, 200);
            Compare("request_tls_1mb_body", secure.Url("body-1m.bin"), small.size(), 30);
            Compare("request_tls_15mb_body", secure.Url("body-15m.bin"), large.size(), 8);
        }
        // The head is the status line, 1,001 header lines and a blank line. Its exact size is the
        // expected figure, since libcurl's header data and VOK_Request's head are both compared to
        // it.
        std::string head = "HTTP/1.0 200 OK\r\nContent-Type: text/xml\r\n";
        for (int i = 0; i < 1000; ++i)
            head +=
                "X-Header-" + std::to_string(i) + ": value of header number " + std::to_string(i) + "\r\n";
        head += "\r\n";
        // One scripted response: the head followed by a small body, which is left out because this
        // comparison sets `heads`.
        qvpn::test::ScriptedServer scripted({{head + "<list/>"}});
        Compare("request_head_1000_headers", scripted.Url("serverlist.xml"), head.size(), 300, true);
    }
    curl_global_cleanup();
    // A failure to remove the temporary tree turns into a nonzero exit even when every comparison
    // passed.
    std::filesystem::remove_all(root, ec);
    if (ec)
        rc = 1;
    return rc;
}
