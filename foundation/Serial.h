// Bases of persistent objects: TSerial (binary record on a TBaseStream) and TXMLSerial (XML element),
// the "bXML" binary form of objects that have both, and the readers and writers of XML attributes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include <tinyxml.h>

class TBaseStream;

// The largest XML file the program reads (LoadFromXMLFile): a larger one is refused by its size,
// before anything is read. The largest files are note-editor documents, and the largest of those
// the program writes within its own limits measures 418 MB: a transcription of 27 hours (the
// latest note time) whose spectral data is the largest the document reader takes (798,915
// frames of 84 bands, 259 bytes each: 207 MB), with the 2,000,000 notes and 100,000 bars of the
// largest MIDI import (about 102 bytes a note: 203 MB; bars 7 MB, their beats at most 28 MB more).
// The limit leaves room for documents with more notes added by hand. The memory that reading a
// document takes depends on its elements more than on its size (about ten times the size for that
// document, 56 times for a file of nothing but empty elements): every reader of XML text works it
// out from the text before it builds anything, and refuses a document that would not fit in the
// memory the program can still get.
inline constexpr std::size_t MaxXMLFileSize = std::size_t{1} << 30;

// Base of every persistent object. ReadBinary replaces the object's content with a record read from
// the stream; WriteBinary writes the object's record.
class TSerial {
public:
    virtual ~TSerial() = default;
    virtual void ReadBinary(TBaseStream& stream) = 0;
    virtual void WriteBinary(TBaseStream& stream) const = 0;
};

// Base of the XML form of a persistent object. WriteXML names the element after the class's tag and
// fills it; ReadXML replaces the object's content with what the element holds.
class TXMLSerial {
public:
    virtual ~TXMLSerial() = default;
    virtual void WriteXML(TiXmlElement* element) const = 0;
    virtual void ReadXML(const TiXmlElement* element) = 0;
    // The memory that ReadXML takes for what it builds from the element, beyond the parsed document,
    // worked out from the element without building anything. The readers of XML text refuse the
    // document (std::bad_alloc, the object unchanged) once it is parsed when this is more than the
    // program can still get. By default nothing beyond the check of the text, which charges an
    // object no more than its text: a reader that builds more than that says so here.
    virtual std::uint64_t ReadingMemoryNeed(const TiXmlElement* element) const;

    // Writes the object as an XML file (whole-file save: a failure leaves the old file intact).
    // Throws runtime_error "Cannot write to <file>" with the system's reason.
    void SaveToXMLFile(const std::string& fileName) const;
    // The same, with a check of what was written before it replaces the old file: the new file is
    // read back and parsed, and `check` reads its first element (as the object's reader would). A
    // file that does not parse, or that the check refuses (it throws), is not saved: the old file
    // stays as it was, no new file is left, and the failure is runtime_error "Cannot write to <file>"
    // with the refusal's text on a line of its own. The text is printed straight into the file, and
    // the element built for it is freed before the file is read back, so that the save holds no more
    // than the object and one parsed document at a time.
    void SaveToXMLFile(const std::string& fileName, const std::function<void(const TiXmlElement*)>& check) const;
    // The text SaveToXMLFile writes.
    std::string ToXMLFileText() const;
    // Reads the object from the first element of an XML file. Throws runtime_error "<file> is
    // damaged" when the file holds no well-formed element or a zero byte (no text does: reading
    // stops there), or text that the check before the parse refuses (ScanXMLText: nesting or
    // attributes beyond the limits, text it cannot read exactly as the parser would), and the
    // reason with the file's name when it is gone, is no regular file that can be read or is larger
    // than MaxXMLFileSize. Throws std::bad_alloc ("No memory." in ExceptionText) when the file or
    // the document it holds would take more memory than the program can still get
    // (ObtainableMemory); the object is then unchanged, as on every failure before ReadXML.
    void LoadFromXMLFile(const std::string& fileName);
    // The object's XML text in compact form (no indentation, no line breaks).
    void ToXMLString(std::string& text) const;
    std::string GetXMLString() const;
    // Reads the object from XML text. Throws runtime_error "XML string is damaged." when the text
    // holds no well-formed element, and std::bad_alloc as LoadFromXMLFile does.
    void FromXMLString(const std::string& text);

private:
    // Builds the object's element and hands its indented text on to `write` in blocks as it is
    // printed (a write that fails ends the printing); the element is freed on return.
    void PrintFileText(const std::function<bool(const std::string&)>& write) const;
};

// The current binary form of a class with both bases: the marker "bXML" and the XML text as a
// counted string (no version: the version lives in the XML).
void WriteBinaryXML(TBaseStream& stream, const TXMLSerial& object);
// Reads that form: "bXML" (else "Unknown data format signature"), then the XML text, which is read
// in blocks: a zero byte in it (no text holds one) is "XML string is damaged." as soon as its block
// is read, and a count beyond the data left "Can't read byte from stream." before anything is read,
// so that a false count costs little. Then as FromXMLString.
void ReadBinaryXML(TBaseStream& stream, TXMLSerial& object);

// Throws runtime_error "Missing or incorrect data in saved file.": what every reader of a stored
// form says when a value is missing or cannot be right.
[[noreturn]] void ThrowIncorrectData();

// Required attributes: a missing attribute, or one whose text does not start with a number, throws
// runtime_error "Missing or incorrect data in saved file." and leaves the target unchanged. Text
// after the number is ignored. The bool reads an integer: true when it is not 0.
void ReadXMLIntAttribute(const TiXmlElement* element, const char* name, int& value);
void ReadXMLDoubleAttribute(const TiXmlElement* element, const char* name, double& value);
void ReadXMLBoolAttribute(const TiXmlElement* element, const char* name, bool& value);

// Optional integer attribute: true and the value when the attribute exists and its text starts with
// an integer (leading blanks and a sign allowed); otherwise false and the target keeps its value.
bool QueryXMLIntAttribute(const TiXmlElement* element, const char* name, int& value);

// Appends a new element of that name to `parent` and returns it, to be filled in place: an element
// built on its own and then inserted is copied, its whole subtree held twice while it is.
TiXmlElement* AddXMLChild(TiXmlElement* parent, const char* name);

// A floating-point attribute in the fixed form of "%f" (six decimals, '.' whatever the locale).
void SetXMLDoubleAttribute(TiXmlElement* element, const char* name, double value);
// The same text as SetXMLDoubleAttribute writes.
std::string FormatXMLDouble(double value);
