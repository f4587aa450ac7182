// The message table: every text the program shows is looked up by its numeric id, with the English
// wording as the fallback. The table is read once from "translate.txt" (one "id=text" per line).
#pragma once

#include <exception>
#include <functional>
#include <initializer_list>
#include <iosfwd>
#include <map>
#include <string>
#include <string_view>

// The largest message or language file the program reads: real ones hold some hundreds of KB. A
// larger file counts as unreadable, and none of it is read.
inline constexpr std::size_t MaxMessageFileSize = std::size_t{16} << 20;

// An ordered table from message id (> 0) to text. Texts are passed through byte for byte.
class TMsgs {
public:
    using TMap = std::map<int, std::string>;

    // Reads every line of the file into the table; ids already present keep their texts.
    // False when the file cannot be opened or read, or is larger than MaxMessageFileSize.
    bool LoadFromFile(const char* fileName, bool convertMarkup);
    bool LoadFromFile(const std::string& fileName, bool convertMarkup)
    {
        return LoadFromFile(fileName.c_str(), convertMarkup);
    }

    // Parses "id=text" lines up to the end of the stream (or a byte 0x1A). Lines without "=" or
    // without a positive id are skipped; the first line giving an id wins. A carriage return
    // directly before a line feed is dropped.
    void Read(std::istream& in, bool convertMarkup);

    // The text for the id, or null when the table does not hold it.
    const std::string* Find(int id) const;

    // Enters the text unless the id is present already; true when it was entered.
    bool Add(int id, std::string text);

    const TMap& Items() const { return Texts; }
    TMap& Items() { return Texts; }
    bool Empty() const { return Texts.empty(); }
    std::size_t Size() const { return Texts.size(); }
    void Clear() { Texts.clear(); }

private:
    TMap Texts;
};

// Hands each line of a message file to onLine: a line feed ends a line and a carriage return
// directly before it is dropped; a byte 0x1A ends the file.
void ReadMessageLines(std::istream& in, const std::function<void(const std::string&)>& onLine);

// The id of one line of a message file: the number before its first "=" (read like atol), or 0
// when the line has no "=" or no positive id (such lines are skipped).
int MessageLineId(const std::string& line);

// Fills the "%s" markers of a (translated) text with the arguments, in order. Translated texts
// come from files and are never used as printf formats: only "%s" is a marker, every other "%"
// stays as it is, markers beyond the arguments stay as "%s", arguments beyond the markers are
// dropped, and an argument's own "%s" is not filled again.
std::string SubstituteText(std::string_view text, std::initializer_list<std::string_view> args);

// The number with `decimals` decimals (rounded as printf rounds) and the decimal sign of the language
// the message table speaks, taken from its language code (message 12960, "de" gives "10,0"; a code
// that names no known language keeps the point). For numbers inside texts the user reads; numbers
// in files keep the point.
std::string FormatDecimal(double value, int decimals);

// One entry of a '|'-separated file filter: the (translated) name, " (" shown ")" when shown is not
// empty, "|" and the patterns the dialog matches. The patterns never come from a translation, and a
// '|' in the name is dropped, so a translated name cannot split or change the filter.
std::string FileFilterEntry(std::string_view name, std::string_view shown, std::string_view patterns);

// Cuts the text at its first "[[" (a comment) and replaces every "<BR>" with a line feed.
void ConvertMessageMarkup(std::string& text);

// The translated text for the id when the program-wide table holds it, otherwise the default text
// itself (the same pointer). The table is loaded on the first call. A returned text stays valid
// until the program ends.
const char* TranslateText(const char* text, int id);

// The file the program-wide table was read from (read on the first call, as TranslateText does), or
// empty when no message file was read and the program speaks its built-in English.
std::string MessageTableFile();

// Loads the program-wide table from "translate.txt" in the per-user data folder or, when that file
// is not there, from the program folder. A per-user entry that is no readable regular file (a pipe,
// a folder, a link loop, a file larger than MaxMessageFileSize) counts as no file; nothing waits on
// it. False when neither file could be read.
bool LoadMessageTable();

// The same with the two folders given (the per-user file wins). Replaces the program-wide table;
// texts handed out earlier stay valid.
bool LoadMessageTable(const std::string& userFolder, const std::string& programFolder);

// The text that tells of a failure in the program's language: "No memory." for an allocation that
// failed (whose own text is the library's, "std::bad_alloc"), the exception's own text otherwise.
std::string ExceptionText(const std::exception& error);
