#pragma once
// The element parse written the plain way, node by node through the scanner, with a scan of the open
// tags for each end tag and one child at a time when an element is closed as not ended. Slow on
// deep documents; the tests and the fuzzer hold CXmlDoc's tree to it.

#include "client/directory/XmlDoc.h"

#include <string>
#include <vector>

struct XmlTreeReference {
    std::vector<XmlElem> elems; // record 0 is the document
    std::string error;
    bool wellFormed = false;

    explicit XmlTreeReference(const std::string& doc);

    // Where CXmlDoc's tree or outcome differs from this one; empty when they agree.
    std::string Compare(const CXmlDoc& doc, bool wellFormed) const;
};
