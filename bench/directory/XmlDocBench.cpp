// CXmlDoc::SetDoc against pugixml's parse of the same bytes, best of several runs each.
// Usage: bench_xmldoc [megabytes of the mixed document, default 50]

#include "client/directory/XmlDoc.h"

#include <pugixml.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Builds a document of `rows` datarow elements, each with a numbered server_name in CP949 bytes
// and a numbered server_addr. main uses 10,000 rows.
std::string ServerList(int rows) {
    // "서버" and "서울" in CP949.
    std::string doc = "<?xml version=\"1.0\" encoding=\"euc-kr\"?>\n<serverlist>\n";
    for (int i = 0; i < rows; ++i)
        doc += "<datarow><server_name>\xbc\xad\xb9\xf6 " + std::to_string(i) +
               " \xbc\xad\xbf\xef</server_name><server_addr>vpn" + std::to_string(i) +
               ".quorilan.co.kr</server_addr></datarow>\n";
    return doc + "</serverlist>\n";
}

std::string Mixed(size_t bytes) {
    std::string doc = "<?xml version=\"1.0\"?>\n<!-- generated -->\n<root kind=\"mixed\">\n";
    // The fixed seed makes the generated document the same on every run for a given size.
    unsigned seed = 12345;
    // Each call advances `seed` by a multiply and add and returns it; unsigned arithmetic wraps
    // modulo 2^32.
    auto next = [&] { return seed = seed * 1103515245u + 12345u; };
    // The loop stops once the size reaches `bytes`, so the document overshoots by at most one
    // piece plus the closing tag. A size of 0 gives only the prolog, the comment and an empty
    // root.
    while (doc.size() < bytes) {
        // Six cases, with `default` covering remainder 5, so each kind of markup appears in
        // roughly equal share.
        switch (next() % 6) {
        case 0:
            doc += "<item id=\"" + std::to_string(next() % 100000) + "\" name='n" +
                   std::to_string(next() % 97) + "'>text &amp; more text " + std::to_string(next()) +
                   "</item>\n";
            break;
        case 1:
            doc += "<!-- a comment about " + std::to_string(next()) + " -->\n";
            break;
        case 2:
            doc += "<data><![CDATA[raw <bytes> & " + std::to_string(next()) + "]]></data>\n";
            break;
        case 3:
            // Carries non-ASCII bytes inside an element among attributes and an empty element.
            doc += "<group a=\"1\" b=\"2\"><sub>\xc7\xd1\xb1\xdb</sub><sub/><sub x=\"y\">z</sub></group>\n";
            break;
        case 4:
            doc += "<empty attr=\"value\"/>\n";
            break;
        default:
            doc += "<p>Paragraph " + std::to_string(next()) + " with some words in it, long enough.</p>\n";
        }
    }
    return doc + "</root>\n";
}

double Ms(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void Compare(const char* name, const std::string& doc, int runs) {
    // Each flag is ANDed across runs, so one refused parse in any run makes it false.
    bool ok = true, peerOk = true;
    double oursMs = 1e300, peerMs = 1e300;
    int elements = 0;
    // A fresh document each run, as the client parses each list once. The two take turns so that
    // both meet the same load on a shared machine; the best run of each counts.
    for (int i = 0; i < runs; ++i) {
        auto start = std::chrono::steady_clock::now();
        {
            CXmlDoc ours;
            // SetDoc is called before `&& ok`, so it still runs after an earlier failure. Writing
            // `ok && SetDoc(...)` would skip every parse after the first refusal and shorten the
            // timing.
            ok = ours.SetDoc(doc.c_str()) && ok;
            elements = ours.ElementCount() - 1;
        }
        // The timing includes destroying `ours`, because its scope closes before Ms is taken.
        oursMs = std::min(oursMs, Ms(start));
        start = std::chrono::steady_clock::now();
        {
            pugi::xml_document peer;
            peerOk =
                peer.load_buffer(doc.data(), doc.size(), pugi::parse_default, pugi::encoding_utf8) && peerOk;
        }
        peerMs = std::min(peerMs, Ms(start));
    }
    if (!ok || !peerOk) {
        fprintf(stderr, "%s: a parser refused the document (ours %d, pugixml %d)\n", name, ok, peerOk);
        exit(1);
    }
    // MB means 10^6 bytes. Throughput is MB over milliseconds times 1000: 50 MB in 100 ms is 500
    // MB/s.
    double mb = static_cast<double>(doc.size()) / 1e6;
    printf("%s: %.1f MB, %d elements; CXmlDoc %.2f ms (%.0f MB/s), pugixml %.2f ms (%.0f MB/s)\n", name, mb,
           elements, oursMs, mb / oursMs * 1000, peerMs, mb / peerMs * 1000);
    printf("BENCH %s: ours=%.0f MB/s peer=pugixml %.0f MB/s ratio=%.2f\n", name, mb / oursMs * 1000,
           mb / peerMs * 1000, oursMs / peerMs);
}

} // namespace

int main(int argc, char** argv) {
    // Without an argument the mixed document is 50 MB. A non-numeric argument makes atoi return 0,
    // which yields the near-empty document.
    size_t megabytes = argc > 1 ? static_cast<size_t>(atoi(argv[1])) : 50;
    std::string list = ServerList(10000);
    std::string mixed = Mixed(megabytes * 1000 * 1000);
    // Many runs for the small server list, few for the large mixed document.
    Compare("xml_serverlist_10000_rows", list, 200);
    Compare("xml_mixed_document", mixed, 5);
    return 0;
}
