/*
 * Loads "translate.txt" into a table from id to text and answers lookups from it, with the
 * caller's default text as the fallback. Bytes pass from LoadFromFile through ReadMessageLines,
 * which splits them, to Read, which keeps the first text of each id. Loads run under LoadMutex and
 * publish the finished table through an atomic pointer, so lookups read it without the lock. A
 * published table is never freed, because TranslateText hands out pointers into it. The other
 * functions here format numbers, file filters and texts with markers, and need no table except for
 * the language code in FormatDecimal.
 */
#include "foundation/Msgs.h"

#include "foundation/FileCheck.h"
#include "platform/Paths.h"

#include <QLocale>
#include <QString>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdio>
#include <cstdint>
#include <functional>
#include <istream>
#include <memory>
#include <mutex>
#include <new>
#include <sstream>
#include <vector>

namespace {

// Reads an id the way atol does: leading white space, one sign, digits up to the first other
// character; no digits give 0. Values beyond the int range give 0 (not a valid id).
int ParseMessageId(const std::string& text, std::size_t end)
{
    std::size_t i = 0;
    // The range from '\t' to '\r' covers tab, line feed, vertical tab, form feed and carriage
    // return.
    while (i < end && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
        ++i;
    bool negative = false;
    if (i < end && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    std::int64_t value = 0;
    for (; i < end && text[i] >= '0' && text[i] <= '9'; ++i) {
        // The value is at most INT_MAX before each step, so the 64-bit product cannot overflow
        // before the check below. For " +12x=Hi" the loop stops at the x and gives 12.
        value = value * 10 + (text[i] - '0');
        if (value > INT_MAX)
            return 0;
    }
    return negative ? -static_cast<int>(value) : static_cast<int>(value);
}

// The program-wide table. Tables replaced by a later load are kept, so that texts handed out
// earlier stay valid for the whole run.
std::atomic<const TMsgs*> CurrentTable{nullptr};
// Set by every load, whether or not a file was found, so a missing file is not searched for again
// on each lookup, and a table loaded from given folders is not replaced by the automatic load.
std::atomic<bool> LoadAttempted{false};
std::mutex LoadMutex;
std::string LoadedFile; // guarded by LoadMutex

// Used only with LoadMutex held. The vector is allocated once and never deleted, so the texts also
// outlive the destruction of static objects at program exit.
std::vector<std::unique_ptr<TMsgs>>& AllTables()
{
    static auto* tables = new std::vector<std::unique_ptr<TMsgs>>;
    return *tables;
}

// The caller must hold LoadMutex, which is not taken here.
bool LoadMessageTableLocked(const std::string& userFolder, const std::string& programFolder)
{
    LoadAttempted.store(true, std::memory_order_release);
    LoadedFile.clear();
    auto table = std::make_unique<TMsgs>();
    // The first readable file wins and the two are not merged. An empty folder is skipped, as it
    // would otherwise name "/translate.txt" at the root.
    for (const std::string& folder : {userFolder, programFolder}) {
        if (folder.empty())
            continue;
        // Only a regular file is read, and opened without waiting: a pipe of that name would hold
        // the program before its first window, and a huge file its memory. What is no readable
        // file counts as none.
        if (table->LoadFromFile(folder + "/translate.txt", true)) {
            LoadedFile = folder + "/translate.txt";
            break;
        }
    }
    if (LoadedFile.empty()) {
        // A failed load also withdraws the table of an earlier one, so lookups return the default
        // texts again, while the earlier table itself stays in AllTables.
        CurrentTable.store(nullptr, std::memory_order_release);
        return false;
    }
    // The release store pairs with the acquire load in TranslateText: a thread that sees the
    // pointer also sees the filled table.
    CurrentTable.store(table.get(), std::memory_order_release);
    AllTables().push_back(std::move(table));
    return true;
}

} // namespace

bool TMsgs::LoadFromFile(const char* fileName, bool convertMarkup)
{
    std::string bytes;
    // The whole file is read before parsing starts, so a failure leaves the table as it was.
    if (!ReadReadableFile(fileName ? fileName : "", bytes, MaxMessageFileSize))
        return false;
    std::istringstream file(std::move(bytes));
    Read(file, convertMarkup);
    return true;
}

void ReadMessageLines(std::istream& in, const std::function<void(const std::string&)>& onLine)
{
    std::string line;
    bool first = true;
    while (std::getline(in, line)) {
        // A UTF-8 byte-order mark before the first line is no part of it.
        if (first && line.compare(0, 3, "\xEF\xBB\xBF") == 0)
            line.erase(0, 3);
        first = false;
        // getline sets eof when it reaches the end without finding a line feed. A last line of
        // that sort keeps its carriage return, as only one directly before a line feed is dropped.
        const bool endedWithLineFeed = !in.eof();
        const std::size_t endOfText = line.find('\x1A');
        if (endOfText != std::string::npos) {
            // The part before the 0x1A is still delivered as a line, even when it is empty, and
            // nothing after it is read.
            line.resize(endOfText);
            onLine(line);
            return;
        }
        if (endedWithLineFeed && !line.empty() && line.back() == '\r')
            line.pop_back();
        onLine(line);
    }
}

void TMsgs::Read(std::istream& in, bool convertMarkup)
{
    ReadMessageLines(in, [&](const std::string& line) {
        const int id = MessageLineId(line);
        if (id <= 0 || Texts.count(id))
            return;
        // Only the first "=" separates, so "12=a=b" stores "a=b" under 12. The positive id already
        // proves that there is one.
        std::string text = line.substr(line.find('=') + 1);
        if (convertMarkup)
            ConvertMessageMarkup(text);
        Texts.emplace(id, std::move(text));
    });
}

const std::string* TMsgs::Find(int id) const
{
    auto it = Texts.find(id);
    return it == Texts.end() ? nullptr : &it->second;
}

bool TMsgs::Add(int id, std::string text)
{
    return Texts.emplace(id, std::move(text)).second;
}

int MessageLineId(const std::string& line)
{
    const std::size_t equals = line.find('=');
    if (equals == std::string::npos)
        return 0;
    const int id = ParseMessageId(line, equals);
    return id > 0 ? id : 0;
}

std::string FileFilterEntry(std::string_view name, std::string_view shown, std::string_view patterns)
{
    std::string entry;
    // Only the name is filtered: "MIDI|Files" with "*.mid" as shown and patterns gives "MIDIFiles
    // (*.mid)|*.mid".
    for (const char c : name)
        if (c != '|')
            entry += c;
    if (!shown.empty())
        entry.append(" (").append(shown).append(")");
    return entry.append("|").append(patterns);
}

std::string SubstituteText(std::string_view text, std::initializer_list<std::string_view> args)
{
    std::string result;
    result.reserve(text.size());
    auto next = args.begin();
    std::size_t from = 0;
    // The search goes on behind the marker in the original text, never in the result, so inserted
    // arguments are not scanned. "%s of %s" with the single argument "3" gives "3 of %s".
    for (std::size_t at; (at = text.find("%s", from)) != std::string_view::npos; from = at + 2) {
        result.append(text, from, at - from);
        if (next != args.end())
            result.append(*next++);
        else
            result.append("%s");
    }
    result.append(text, from, std::string_view::npos);
    return result;
}

std::string FormatDecimal(double value, int decimals)
{
    const int places = std::clamp(decimals, 0, 17);
    // The first call only measures the length. The buffer gets one byte more for the terminating
    // null, which the resize then cuts off.
    const int length = std::snprintf(nullptr, 0, "%.*f", places, value);
    if (length <= 0)
        return {};
    std::string result(std::size_t(length) + 1, '\0');
    std::snprintf(result.data(), result.size(), "%.*f", places, value);
    result.resize(std::size_t(length));
    const QLocale language(QString::fromUtf8(TranslateText("en", 12960)).trimmed());
    const std::string sign = language.decimalPoint().toStdString();
    // There is no point to replace with 0 decimals or for an infinity or NaN. The sign is replaced
    // as a string because it may take several bytes in UTF-8: 2.5 with one decimal and "de" gives
    // "2,5".
    const std::size_t point = result.find('.');
    if (point != std::string::npos && !sign.empty())
        result.replace(point, 1, sign);
    return result;
}

void ConvertMessageMarkup(std::string& text)
{
    // The comment is cut first, so a "<BR>" inside it is not converted: "Save<BR>now[[a<BR>b"
    // becomes "Save", a line feed and "now".
    const std::size_t comment = text.find("[[");
    if (comment != std::string::npos)
        text.resize(comment);
    std::string converted;
    converted.reserve(text.size());
    std::size_t from = 0;
    for (std::size_t at; (at = text.find("<BR>", from)) != std::string::npos; from = at + 4) {
        converted.append(text, from, at - from);
        converted += '\n';
    }
    // Each marker found moves from to at least 4, so 0 means there was none and the text, already
    // cut in place, can stay.
    if (from == 0)
        return;
    converted.append(text, from, std::string::npos);
    text = std::move(converted);
}

bool LoadMessageTable(const std::string& userFolder, const std::string& programFolder)
{
    std::lock_guard lock(LoadMutex);
    return LoadMessageTableLocked(userFolder, programFolder);
}

bool LoadMessageTable()
{
    return LoadMessageTable(GetUserDataFolder(), GetProgramFolder());
}

namespace {

void LoadMessageTableOnce()
{
    if (!LoadAttempted.load(std::memory_order_acquire)) {
        std::lock_guard lock(LoadMutex);
        // Checked again under the lock, since another thread may have made the load while this one
        // waited for the mutex.
        if (!LoadAttempted.load(std::memory_order_relaxed))
            LoadMessageTableLocked(GetUserDataFolder(), GetProgramFolder());
    }
}

} // namespace

std::string MessageTableFile()
{
    // Must come before the lock below: it may take LoadMutex itself, and a std::mutex cannot be
    // locked twice by one thread.
    LoadMessageTableOnce();
    std::lock_guard lock(LoadMutex);
    return LoadedFile;
}

const char* TranslateText(const char* text, int id)
{
    LoadMessageTableOnce();
    const TMsgs* table = CurrentTable.load(std::memory_order_acquire);
    if (table) {
        if (const std::string* found = table->Find(id))
            return found->c_str();
    }
    return text;
}

std::string ExceptionText(const std::exception& error)
{
    if (dynamic_cast<const std::bad_alloc*>(&error))
        return TranslateText("No memory.", 10597);
    return error.what();
}
