// The check before the parse (ScanXMLText) against the parser itself, on text taken as the readers of
// XML text take it (a byte order mark skipped, up to the first zero byte): whatever the check lets
// through, the parser builds no element nested deeper than the depth limit and none with more
// attributes than the attribute limit, and finds nothing damaged but an attribute given twice or no
// node at all. The same is checked under small limits, which short inputs reach, and there also the
// other way: where the check refuses for the limits, the parser builds an element beyond them unless
// it stops at a damaged spot first. A stack overflow in the parser is a finding as well.
#include "foundation/XMLScan.h"

#include <tinyxml.h>

#include <algorithm>
#include <string>
#include <string_view>

namespace {

struct TShape {
    int Depth = 0;      // of the most deeply nested element, the outermost being at 1
    int Attributes = 0; // of the element that holds the most
};

// Walks the whole tree the parser built, every outermost node included, without recursion.
TShape Measure(const TiXmlDocument& document)
{
    TShape shape;
    int depth = 0;
    const TiXmlNode* node = document.FirstChild();
    while (node) {
        if (const TiXmlElement* element = node->ToElement()) {
            int attributes = 0;
            for (const TiXmlAttribute* a = element->FirstAttribute(); a; a = a->Next())
                ++attributes;
            shape.Attributes = std::max(shape.Attributes, attributes);
            shape.Depth = std::max(shape.Depth, depth + 1);
            if (element->FirstChild()) {
                node = element->FirstChild();
                ++depth;
                continue;
            }
        }
        while (node != &document && !node->NextSibling()) {
            node = node->Parent();
            --depth;
        }
        node = node == &document ? nullptr : node->NextSibling();
    }
    return shape;
}

void Check(bool holds)
{
    if (!holds)
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const char* start = text.c_str();
    if (text.starts_with("\xEF\xBB\xBF"))
        start += 3;
    const std::string_view scanned(start);
    if (ScanXMLText(scanned) != TXMLScan::Within)
        return 0;
    TiXmlDocument document;
    document.Parse(start, nullptr, TIXML_ENCODING_LEGACY);
    const TShape shape = Measure(document);
    Check(shape.Depth <= MaxXMLElementDepth && shape.Attributes <= MaxXMLElementAttributes);
    // An attribute given twice is the only damage the check leaves to the parser.
    Check(!document.Error() || document.ErrorId() == TiXmlBase::TIXML_ERROR_PARSING_ELEMENT ||
          document.ErrorId() == TiXmlBase::TIXML_ERROR_DOCUMENT_EMPTY);
    for (int depth = 1; depth <= 3; ++depth) {
        for (int attributes = 0; attributes <= 2; ++attributes) {
            const TXMLScan small = ScanXMLText(scanned, depth, attributes);
            const bool beyond = shape.Depth > depth || shape.Attributes > attributes;
            Check(small != TXMLScan::Damaged);
            if (small == TXMLScan::Within)
                Check(!beyond);
            else if (!document.Error())
                Check(beyond);
        }
    }
    return 0;
}
