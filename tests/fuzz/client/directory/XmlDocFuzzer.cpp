// CXmlDoc on any bytes: parse, then walk every element and read its data.
#include "client/directory/XmlDoc.h"

#include <cstddef>
#include <cstdint>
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
    doc.SetDoc(text.c_str());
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
