/*
 * Turns the language operations into whole-file reads and writes: a source is read completely into
 * memory, checked or merged there, and then replaces its target through SaveWhole. Prepare has to
 * succeed before ScanLanguageFolder lists anything, because it sets Usable. The scan fills
 * LanguageNames, which FindLanguage, ChooseLanguage and LanguageWithTheTextsOf search, so a
 * language added or deleted shows up there after the next scan. Adding, merging, exporting and
 * deleting go through FileOf instead, which looks at the folder itself.
 */
#include "localisation/LanguageStore.h"

#include "foundation/FileCheck.h"
#include "foundation/Msgs.h"
#include "foundation/System.h"
#include "platform/Paths.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <system_error>
#include <utility>

namespace fs = std::filesystem;

namespace {

// Folds ASCII letters alone and ignores the locale, so the bytes of a multi-byte UTF-8 character,
// which are 0x80 and above, pass through unchanged.
unsigned char FoldUpper(unsigned char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - 'a' + 'A') : c;
}

void SetError(std::string* error, std::string text)
{
    if (error)
        *error = std::move(text);
}

// The whole file, read without waiting (see OpenReadableFile) and only up to the size a language
// file may have; false (with the reason in `why`) when it cannot be opened or read, or is larger.
bool ReadLanguageFile(const std::string& path, std::string& bytes, TFileCheck& why)
{
    return ReadReadableFile(path, bytes, MaxMessageFileSize, &why);
}

// ReadLanguageFile with the reason as a message that names the file it could not read and says why.
bool ReadWholeFile(const std::string& path, std::string& bytes, std::string* error)
{
    TFileCheck why = TFileCheck::Readable;
    if (ReadLanguageFile(path, bytes, why))
        return true;
    SetError(error, std::string(TranslateText("Cannot open file", 10185)) + " <" + path + "> " +
                        TranslateText("for reading.", 10204) + "\n" + FileCheckText(why));
    return false;
}

// The whole file as an input; false, with an empty input, when the file cannot be read as
// ReadWholeFile reads it.
bool ReadOrEmpty(const std::string& path, std::istringstream& input)
{
    std::string bytes;
    const bool read = ReadWholeFile(path, bytes, nullptr);
    input.str(std::move(bytes));
    return read;
}

bool SaveWhole(const std::string& target, const std::string& bytes, std::string* error)
{
    std::string reason;
    if (SaveFileAtomically(target, bytes, &reason))
        return true;
    SetError(error, std::string(TranslateText("Cannot write file", 10221)) + "\n" + target + ": " + reason);
    return false;
}

// The source is completely in memory before the target is touched, so an unreadable source leaves
// the target alone, and the message in error is that of the step that failed.
bool CopyWhole(const std::string& source, const std::string& target, std::string* error)
{
    std::string bytes;
    return ReadWholeFile(source, bytes, error) && SaveWhole(target, bytes, error);
}

bool HoldsMessageLines(const std::string& bytes)
{
    std::istringstream lines(bytes);
    bool found = false;
    ReadMessageLines(lines, [&](const std::string& line) { found = found || MessageLineId(line) > 0; });
    return found;
}

} // namespace

TLanguagePaths DefaultLanguagePaths()
{
    const std::string userFolder = GetUserDataFolder();
    return {userFolder + "/Localizations/", userFolder + "/translate.txt", GetProgramFolder() + "/Localizations"};
}

bool TextLessIgnoringCase(const std::string& a, const std::string& b)
{
    // As unsigned char a byte such as 0xC3 sorts after the ASCII letters; as a signed char it
    // would be negative and come first. "abc" and "ABD" are compared as ABC and ABD, so the first
    // is less.
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return FoldUpper(static_cast<unsigned char>(x)) < FoldUpper(static_cast<unsigned char>(y));
    });
}

std::string MergeLanguageTexts(std::istream& picked, std::istream& current)
{
    TMsgs table;
    // The order of the two reads decides which text wins for an id that both inputs hold.
    table.Read(picked, false);
    table.Read(current, false);
    // Points at the texts inside table instead of copying them, so table must stay unchanged until
    // the result is built.
    std::vector<std::pair<int, const std::string*>> lines;
    lines.reserve(table.Size());
    for (const auto& [id, text] : table.Items())
        lines.emplace_back(id, &text);
    std::stable_sort(lines.begin(), lines.end(),
                     [](const auto& a, const auto& b) { return TextLessIgnoringCase(*a.second, *b.second); });
    std::string result;
    for (const auto& [id, text] : lines) {
        char number[16];
        // Id 42 becomes 00042=; a longer id is written in full, and 16 characters hold even the
        // largest 32-bit int with its = and the closing zero.
        std::snprintf(number, sizeof number, "%05d=", id);
        result += number;
        result += *text;
        result += "\r\n";
    }
    return result;
}

std::string NewLanguageLines(std::istream& old, std::istream& selected)
{
    TMsgs known;
    known.Read(old, false);
    std::string result;
    ReadMessageLines(selected, [&](const std::string& line) {
        const int id = MessageLineId(line);
        // known is not extended here, so an id that selected holds twice and old lacks is written
        // both times.
        if (id > 0 && !known.Find(id)) {
            result += line;
            result += "\r\n";
        }
    });
    return result;
}

// ---------------------------------------------------------------------------------------------

TLanguageStore::TLanguageStore(TLanguagePaths paths) : LanguagePaths(std::move(paths))
{
    // LanguageFilePath joins folder and name without a separator and relies on this slash. An
    // empty folder stays empty, since a slash alone would name the root of the file system;
    // Prepare refuses the empty one.
    if (!LanguagePaths.LanguageFolder.empty() && LanguagePaths.LanguageFolder.back() != '/')
        LanguagePaths.LanguageFolder += '/';
}

bool TLanguageStore::Prepare(std::string* error)
{
    std::error_code ec;
    const fs::path folder(LanguagePaths.LanguageFolder);
    // Cleared first, so that a failing call after an earlier success leaves the store unusable.
    Usable = false;
    if (LanguagePaths.LanguageFolder.empty())
        return false;
    if (fs::is_directory(folder, ec)) {
        Usable = true;
        return true;
    }
    if (!LanguagePaths.SeedFolder.empty() && fs::is_directory(LanguagePaths.SeedFolder, ec)) {
        // The folder appears only with every file of the seed whole in it: a copy that fails leaves
        // no folder, and the next opening tries again.
        std::string failed;
        // The result is 0 for success or an error number that strerror turns into the reason;
        // failed supplies the path for the message.
        if (const int copyError = CopyFolderContents(folder.string(), LanguagePaths.SeedFolder, &failed, true);
            copyError != 0) {
            SetError(error, std::string(TranslateText("Cannot write file", 10221)) + "\n" + failed + ": " +
                                std::strerror(copyError));
            return false;
        }
    } else if (std::error_code made; !fs::create_directories(folder, made) && !fs::is_directory(folder, ec)) {
        // create_directories also returns false when it made nothing new, so the folder itself is
        // checked before this counts as a failure. If no error code was set although the path is
        // no directory, ENOTDIR supplies the reason.
        SetError(error, std::string(TranslateText("Cannot write file", 10221)) + "\n" + folder.string() + ": " +
                            (made ? made.message() : std::strerror(ENOTDIR)));
        return false;
    }
    Usable = fs::is_directory(folder, ec);
    return Usable;
}

bool TLanguageStore::IsValidName(const std::string& name)
{
    if (name.find_first_not_of(" \t") == std::string::npos)
        return false;
    // The length 3 keeps the zero character in the set; built from the bare literal, the string
    // would end before it.
    if (name.find_first_of(std::string("/\\\0", 3)) != std::string::npos)
        return false;
    return name.find("..") == std::string::npos;
}

std::string TLanguageStore::LanguageFilePath(const std::string& name) const
{
    return LanguagePaths.LanguageFolder + name + ".txt";
}

std::string TLanguageStore::ExistingName(const std::string& name) const
{
    std::error_code ec;
    if (fs::is_regular_file(LanguageFilePath(name), ec))
        return name;
    std::string found;
    for (fs::directory_iterator it(LanguagePaths.LanguageFolder, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path& path = it->path();
        // A separate code, so that an entry whose type cannot be read is passed over instead of
        // ending the loop through ec.
        std::error_code typeError;
        if (path.extension() != ".txt" || !it->is_regular_file(typeError))
            continue;
        const std::string stem = path.stem().string();
        // Neither name being less than the other means they are equal when folded. Among several
        // such files the smallest stem in byte order is taken, because a directory is listed in no
        // fixed order: with Deutsch.txt and deutsch.txt, asking for DEUTSCH gives Deutsch.
        if (!TextLessIgnoringCase(stem, name) && !TextLessIgnoringCase(name, stem) && (found.empty() || stem < found))
            found = stem;
    }
    return found;
}

std::string TLanguageStore::FileOf(const std::string& name) const
{
    const std::string existing = ExistingName(name);
    return LanguageFilePath(existing.empty() ? name : existing);
}

const std::vector<std::string>& TLanguageStore::ScanLanguageFolder()
{
    LanguageNames.clear();
    std::error_code ec;
    if (!Usable)
        return LanguageNames;
    for (fs::directory_iterator it(LanguagePaths.LanguageFolder, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path& path = it->path();
        std::error_code typeError;
        if (path.extension() == ".txt" && it->is_regular_file(typeError))
            LanguageNames.push_back(path.stem().string());
    }
    // Byte order puts capitals first, so "Zulu" comes before "albanian". FindLanguage takes the
    // first equal name in this order, which agrees with the smallest one that the search in
    // ExistingName picks.
    std::sort(LanguageNames.begin(), LanguageNames.end());
    return LanguageNames;
}

int TLanguageStore::FindLanguage(const std::string& name) const
{
    for (std::size_t i = 0; i < LanguageNames.size(); ++i)
        if (!TextLessIgnoringCase(LanguageNames[i], name) && !TextLessIgnoringCase(name, LanguageNames[i]))
            return static_cast<int>(i);
    return -1;
}

bool TLanguageStore::AddLanguage(const std::string& sourceFile, const std::string& name, std::string* error)
{
    std::string bytes;
    if (!ReadWholeFile(sourceFile, bytes, error))
        return false;
    if (!HoldsMessageLines(bytes)) {
        SetError(error, sourceFile + "\n" + TranslateText("Invalid data format", 10152));
        return false;
    }
    return SaveWhole(FileOf(name), bytes, error);
}

bool TLanguageStore::MergeWithCurrent(const std::string& pickedFile, const std::string& name, std::string* error)
{
    // Both inputs are read before the target is replaced, so the target may be one of them.
    // A file that cannot be read gives no texts.
    std::istringstream picked, current;
    ReadOrEmpty(pickedFile, picked);
    ReadOrEmpty(LanguagePaths.MessageFile, current);
    return SaveWhole(FileOf(name), MergeLanguageTexts(picked, current), error);
}

bool TLanguageStore::GetAllStrings(const std::string& name, const std::string& target, std::string* error)
{
    return CopyWhole(FileOf(name), target, error);
}

bool TLanguageStore::GetNewStrings(const std::string& name, const std::string& oldFile, const std::string& target,
                                   std::string* error)
{
    std::istringstream old, selected;
    std::string lines;
    if (ReadOrEmpty(oldFile, old) && ReadOrEmpty(FileOf(name), selected))
        lines = NewLanguageLines(old, selected);
    return SaveWhole(target, lines, error);
}

bool TLanguageStore::DeleteLanguage(const std::string& name)
{
    std::error_code ec;
    // remove reports a missing file through its return value and leaves ec clear.
    fs::remove(FileOf(name), ec);
    return !ec;
}

bool TLanguageStore::ChooseLanguage(const std::string& selected, std::string& chosenName, std::string* error)
{
    // Cleared before the search, so a text left by an earlier call cannot be taken for a failed
    // copy when the language is not listed.
    SetError(error, {});
    const int found = FindLanguage(selected);
    if (found < 0)
        return false;
    const std::string name = LanguageNames[found];
    if (!CopyWhole(LanguageFilePath(name), LanguagePaths.MessageFile, error))
        return false;
    chosenName = name;
    return true;
}

std::string TLanguageStore::LanguageWithTheTextsOf(const std::string& file) const
{
    std::string texts;
    if (!ReadWholeFile(file, texts, nullptr))
        return {};
    for (const std::string& name : LanguageNames) {
        std::string candidate;
        // Comparing whole contents works because ChooseLanguage copies a file byte for byte; after
        // one changed byte in the message file, its language no longer matches. A language that
        // cannot be read is passed over.
        if (ReadWholeFile(LanguageFilePath(name), candidate, nullptr) && candidate == texts)
            return name;
    }
    return {};
}
