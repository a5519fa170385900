// CXmlDoc on any bytes: parse, hold the tree to the plain reading of the rules, then walk every
// element and read its data.
#include "client/directory/XmlDoc.h"
#include "tests/client/directory/XmlTreeReference.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// The cursor is on a level whose parent is set; visits each element of it and below.
void WalkLevel(CXmlDoc& doc, int depth) {
    while (doc.FindElem()) {
        if (doc.OutOfElem()) { // makes the element the current child, so its data can be read
            std::string data = doc.GetChildData();
            (void)data;
            doc.IntoElem();
        }
        if (depth < 4096 && doc.IntoElem()) {
            WalkLevel(doc, depth + 1);
            doc.OutOfElem();
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    CXmlDoc doc;
    bool wellFormed = doc.SetDoc(text.c_str());
    // The reference is slow on deep documents; inputs of a fuzz run are a few KB.
    if (size <= 65536) {
        std::string parsed = text.c_str(); // SetDoc takes the text up to its first zero byte
        std::string difference = XmlTreeReference(parsed).Compare(doc, wellFormed);
        if (!difference.empty()) {
            fprintf(stderr, "tree differs from the reference: %s\n", difference.c_str());
            abort();
        }
    }
    WalkLevel(doc, 0);
    doc.SetDoc(text.c_str());
    CString name, addr;
    while (doc.FindChildElem("datarow")) {
        if (!doc.IntoElem())
            break;
        doc.FindChildData("server_name", name);
        doc.FindChildData("server_addr", addr);
        doc.OutOfElem();
    }
    return 0;
}
