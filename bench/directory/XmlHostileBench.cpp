// CXmlDoc on documents that never close what they open, or close what was never opened, beside
// the same nesting closed properly: the cost per byte of each, best of several runs.
// Usage: bench_xml_hostile

#include "client/directory/XmlDoc.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

namespace {

std::string Repeat(const char* piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i)
        out += piece;
    return out;
}

// Nanoseconds per byte of the best of `runs` parses; each on a fresh document, as the client does.
double NsPerByte(const std::string& text, int runs, bool& wellFormed, int& elements) {
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        auto start = std::chrono::steady_clock::now();
        {
            CXmlDoc doc;
            wellFormed = doc.SetDoc(text.c_str());
            elements = doc.ElementCount() - 1;
        }
        best = std::min(
            best, std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count());
    }
    return best / static_cast<double>(text.size());
}

void Compare(const char* shape, int n, const std::string& hostile, const std::string& wellFormedText) {
    int runs = n <= 10000 ? 300 : n <= 100000 ? 40 : 6;
    bool hostileOk = true, peerOk = false;
    int hostileElements = 0, peerElements = 0;
    double ours = 0, peer = 0;
    // Alternate the two so both meet the same load on a shared machine.
    for (int round = 0; round < 3; ++round) {
        double a = NsPerByte(hostile, runs / 3 + 1, hostileOk, hostileElements);
        double b = NsPerByte(wellFormedText, runs / 3 + 1, peerOk, peerElements);
        ours = round ? std::min(ours, a) : a;
        peer = round ? std::min(peer, b) : b;
    }
    if (hostileOk || !peerOk) {
        fprintf(stderr, "%s %d: the documents did not parse as meant\n", shape, n);
        return;
    }
    printf(
        "%s at %d: hostile %.2f MB, %d elements, %.2f ns/byte (%.1f ms); well-formed %.2f MB, %d elements, "
        "%.2f ns/byte (%.1f ms)\n",
        shape, n, hostile.size() / 1e6, hostileElements, ours, ours * hostile.size() / 1e6,
        wellFormedText.size() / 1e6, peerElements, peer, peer * wellFormedText.size() / 1e6);
    printf("BENCH xml_%s_%d: ours=%.2f ns/byte peer=well-formed %.2f ns/byte ratio=%.2f\n", shape, n, ours,
           peer, ours / peer);
}

} // namespace

int main() {
    for (int n : {10000, 100000, 1000000}) {
        // The same nesting, closed: the well-formed document each is held to.
        std::string nested = Repeat("<a>", n) + Repeat("</a>", n);
        Compare("unclosed_nesting", n, Repeat("<a>", n), nested);
        Compare("stray_end_tags", n, Repeat("<a>", n) + Repeat("</b>", n), nested);
    }
    return 0;
}
