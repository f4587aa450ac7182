// The check every reader of XML text makes before the parser builds a document: a pass that reads the
// text the way the parser (TinyXML, in its byte-by-byte "legacy" mode) will, without building
// anything and without recursion, and tells whether what the parser would build keeps within the
// program's limits of nesting and attributes.
#pragma once

#include <string_view>

// Elements nest far less deeply in every file of the program. The parser reads nested elements
// recursively, so deeper nesting (damaged or hostile data) would exhaust the stack. The outermost
// element is at depth 1.
inline constexpr int MaxXMLElementDepth = 256;

// No element of the program's files holds more than 84 attributes (the pitch coefficients of the
// equalizer, one for each band; the recognition settings come next with 47). The parser checks each
// new attribute of an element against all the earlier ones, so that the time an element takes grows
// with the square of its attributes: a million of them would take hours. With 256 at most, a
// document parses about as fast for its size as a note document does.
inline constexpr int MaxXMLElementAttributes = 256;

enum class TXMLScan {
    // Every element the parser would build nests within the depth limit and holds no more attributes
    // than the attribute limit. The parser may still find the document damaged: an attribute given
    // twice, or no element at all, are its own to refuse.
    Within,
    // The parser would reach an element nested deeper, or holding more attributes, than the limits.
    BeyondLimits,
    // Text the parser would stop at, or that the pass cannot read exactly as the parser would: a value
    // or CDATA section that runs to the end of the text, an element that is not closed, a closing tag
    // that does not match, an attribute without '=' or a value, a declaration it cannot read, or a
    // character reference other than "&#" decimal digits ";" or "&#x" hexadecimal digits ";" (the
    // parser lets a malformed one run to the next ';' over any character, a closing quote or '<'
    // included).
    Damaged,
};

// Reads the text as the parser reads it with TIXML_ENCODING_LEGACY, up to its end (the parser stops
// at a zero byte: pass the text only up to the first one) or to where the parser stops reading
// (anything but white space and markup after the last node at the outermost level). Every construct
// the parser knows is read as it reads it: the declaration "<?xml ...>" with its quoted values,
// comments, CDATA sections, other "<!..." and "<?..." nodes (up to the first '>'), elements with
// quoted and unquoted attribute values, texts, and entity and character references in values and
// texts. Takes time in proportion to the text's length and memory in proportion to the depth limit.
TXMLScan ScanXMLText(std::string_view text, int maxDepth = MaxXMLElementDepth,
                     int maxAttributes = MaxXMLElementAttributes);
