// The language files behind the language manager: a language is "<name>.txt" in the per-user
// language folder, in the line form of the message file "translate.txt". The store lists, adds,
// merges, exports and deletes them and copies the chosen one over the message file; it shows
// nothing (the dialog asks and reports). Every file it writes is written whole through a temporary
// file and renamed, so a failed write leaves the previous file as it was.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

struct TLanguagePaths {
    std::string LanguageFolder; // ends with '/'
    std::string MessageFile;    // the per-user "translate.txt"
    std::string SeedFolder;     // "Localizations" beside the program, copied once
};

// The program's paths: <per-user data folder>/Localizations/, <per-user data folder>/translate.txt
// and <program folder>/Localizations.
TLanguagePaths DefaultLanguagePaths();

// The bytes of a merged language file: the texts of `picked`, then those of `current` for the ids
// `picked` lacks (the first text of an id wins), one "ddddd=text" line each (ids padded to five
// digits), ordered by text ignoring letter case, equal texts in id order, lines ending with CR LF.
// Texts are copied byte for byte ("<BR>" and "[[" are not interpreted).
std::string MergeLanguageTexts(std::istream& picked, std::istream& current);

// The bytes of a "new strings" file: every line of `selected` with a positive id that `old` does
// not hold, unchanged and in order, each ending with CR LF.
std::string NewLanguageLines(std::istream& old, std::istream& selected);

// The order of merged lines: bytes folded to upper case (ASCII), compared unsigned; a prefix first.
bool TextLessIgnoringCase(const std::string& a, const std::string& b);

class TLanguageStore {
public:
    explicit TLanguageStore(TLanguagePaths paths);

    // Makes the language folder when it is missing, with the seed folder's contents in it (only then:
    // an existing folder is never seeded again). The folder appears only once every file of the seed
    // is whole in it (CopyFolderContents). False when the folder cannot be made or seeded whole, with
    // "Cannot write file" and on the next line the path and the reason in `error`; the store is then
    // unusable, nothing is copied anywhere, and the folder is still missing for the next try (a
    // later call tries again).
    bool Prepare(std::string* error = nullptr);
    bool IsUsable() const { return Usable; }
    const TLanguagePaths& Paths() const { return LanguagePaths; }

    // A name the user typed becomes part of a path: refused when empty or blank, or when it holds a
    // path separator, "..", or a character 0.
    static bool IsValidName(const std::string& name);
    std::string LanguageFilePath(const std::string& name) const;
    // Names that differ only in letter case are one language, whatever the file system: the name of
    // the file in the folder for a name (the exact one first, else the first equal ignoring case),
    // or empty when there is none.
    std::string ExistingName(const std::string& name) const;
    bool LanguageExists(const std::string& name) const { return !ExistingName(name).empty(); }

    // Lists the plain "*.txt" files of the folder; names without ".txt", sorted by bytes.
    const std::vector<std::string>& ScanLanguageFolder();
    const std::vector<std::string>& Names() const { return LanguageNames; }
    // Index of the first scanned name equal to the name ignoring letter case, or -1.
    int FindLanguage(const std::string& name) const;

    // Each returns false, with the message to show in `error`, when a file it had to read could not
    // be read ("Cannot open file <file> for reading." and the file check's reason on the next line)
    // or the target could not be written ("Cannot write file" and on the next line the target and
    // the reason); the previous target is then unchanged. Every file the store reads is read only up
    // to MaxMessageFileSize; a larger one counts as unreadable. Names must be valid (IsValidName); a
    // language that exists under the name in another letter case is written to its own file.
    // AddLanguage also refuses a file without a single message line ("id=text" with an id > 0): the
    // file and "Invalid data format" on the next line, nothing written. Merging and new strings take
    // an input that cannot be read as one without texts.
    bool AddLanguage(const std::string& sourceFile, const std::string& name, std::string* error = nullptr);
    bool MergeWithCurrent(const std::string& pickedFile, const std::string& name, std::string* error = nullptr);
    bool GetAllStrings(const std::string& name, const std::string& target, std::string* error = nullptr);
    bool GetNewStrings(const std::string& name, const std::string& oldFile, const std::string& target,
                       std::string* error = nullptr);
    // Removes the language's file (a missing file is not a failure).
    bool DeleteLanguage(const std::string& name);

    // Copies the language found (ignoring case) for `selected` over the message file and gives its
    // name with the file name's letter case in `chosenName`. False with an empty error when no such
    // language is listed (nothing is copied), false with the message as above when the copy failed.
    bool ChooseLanguage(const std::string& selected, std::string& chosenName, std::string* error = nullptr);

    // The first scanned language whose file holds the same bytes as the given file (a message file
    // copied from it), or empty when none does or the file cannot be read.
    std::string LanguageWithTheTextsOf(const std::string& file) const;

private:
    // The file of the language, in the letter case it exists in (else as given).
    std::string FileOf(const std::string& name) const;

    TLanguagePaths LanguagePaths;
    std::vector<std::string> LanguageNames;
    bool Usable = false;
};
