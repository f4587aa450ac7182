/*
 * Builds the filter strings of the open dialogs and does small text work on paths, times and
 * hints. A filter is treated as fields parted by '|', names and patterns in turn. The filter
 * pieces begin with their own '|', except MainAudioFilter, which therefore has to come first.
 * GetOpenDialogFilter chains the pieces, has JoinFilterPatterns collect their patterns, and puts
 * these in front as one combined entry.
 */
#include "app/ShellHelpers.h"

#include "foundation/Msgs.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

namespace {

// The filters are put together when a dialog is made: the names come from the message table,
// which is read on its first lookup.
std::string MainAudioFilter()
{
    return FileFilterEntry(TranslateText("WAV, MP3 & CDA files", 12997), "*.wav,*.mp3,*.cda", "*.wav;*.mp3;*.cda");
}

std::string OtherAudioFilter()
{
    return "|" +
        FileFilterEntry(TranslateText("MPEG files", 12998), "*.mp1,*.mp2,*.mp3,*.mpp", "*.mp1;*.mp2;*.mp3;*.mpp") +
        "|" + FileFilterEntry(TranslateText("Windows Media Audio files", 12999), "*.wma", "*.wma") + "|" +
        FileFilterEntry(TranslateText("Audio Interchange File Format", 13290), "*.aif,*.aiff,*.aifc",
                        "*.aif;*.aiff;*.aifc") +
        "|" + FileFilterEntry(TranslateText("NeXT/Sun Format files", 13291), "*.au,*.snd", "*.au;*.snd") + "|" +
        FileFilterEntry(TranslateText("Berkeley/IRCAM/CARL Sound files", 13292), "*.sf, *.bicsf", "*.sf;*.bicsf") +
        "|" + FileFilterEntry(TranslateText("Audio Visual Research  AVR format", 13293), "*.avr", "*.avr") + "|" +
        FileFilterEntry(TranslateText("Amiga IFF/8SVX (Interchangeable File Format)", 13294), "*.iff", "*.iff");
}

std::string DocumentsFilter()
{
    return "|" + FileFilterEntry(TranslateText("MIDI Files", 12992), "*.mid", "*.mid") + "|" +
        FileFilterEntry(TranslateText("Sarvel Editor files", 12990), "*.zne", "*.zne");
}

std::string AllFilesFilter()
{
    return "|" + FileFilterEntry(TranslateText("All files", 12993), "*.*", "*.*");
}

// Without a '/' the whole path is the name. With one at the end the result equals the path's
// length, which substr accepts and turns into an empty name.
std::string::size_type FileNameStart(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? 0 : slash + 1;
}

} // namespace

std::string GetFullPath(const std::string& path)
{
    if (path.empty())
        return path;
    std::error_code error;
    // This overload reports failure through the error code, and the path then comes back as given.
    // The file need not exist.
    const std::filesystem::path full = std::filesystem::absolute(path, error);
    return error ? path : full.string();
}

std::string ChangeFileExtension(const std::string& path, const std::string& extension)
{
    // Starting at the file name keeps dots in folder names out of the search: "/a.b/song" with
    // "mid" becomes "/a.b/song.mid". The extension is passed without its dot, and an empty one
    // leaves the bare name.
    const auto dot = path.find('.', FileNameStart(path));
    std::string result = path.substr(0, dot);
    if (!extension.empty())
        result += "." + extension;
    return result;
}

std::string ReplaceFilePath(const std::string& path, const std::string& folder)
{
    std::string result = folder;
    // "/in/a.wav" becomes "/out/a.wav" whether the folder is given as "/out" or "/out/".
    if (result.empty() || result.back() != '/')
        result += '/';
    return result + path.substr(FileNameStart(path));
}

std::string JoinFilterPatterns(const std::string& filter)
{
    std::string joined;
    std::string::size_type start = 0;
    // Flips at each '|', starting on a name: "A|*.a|B|*.b" gives "*.a;*.b;", with a ';' after the
    // last pattern too.
    bool pattern = false;
    while (true) {
        const auto bar = filter.find('|', start);
        if (bar == std::string::npos && start == 0)
            return ""; // no '|' at all: no patterns
        if (pattern)
            joined += filter.substr(start, bar == std::string::npos ? std::string::npos : bar - start) + ";";
        if (bar == std::string::npos)
            break;
        pattern = !pattern;
        start = bar + 1;
    }
    return joined;
}

std::string FormatTimeMs(unsigned milliseconds)
{
    char text[32];
    // 3723004 ms reads "01:02:03.004". Hours are not wrapped into days and may take more than two
    // digits; a 32-bit count reaches 1193, which the buffer holds with room to spare.
    std::snprintf(text, sizeof text, "%02u:%02u:%02u.%03u", milliseconds / 3600000, milliseconds % 3600000 / 60000,
                  milliseconds % 60000 / 1000, milliseconds % 1000);
    return text;
}

std::string GetOpenDialogFilter()
{
    // The entry for all files is added only after the patterns are joined; otherwise "*.*" would
    // make the combined entry match everything.
    const std::string documents = MainAudioFilter() + DocumentsFilter() + OtherAudioFilter();
    const std::string allSupported =
        std::string(TranslateText("All supported files", 11486)) + "|" + JoinFilterPatterns(documents) + "|";
    return allSupported + documents + AllFilesFilter();
}

std::string GetWavOpenDialogFilter()
{
    return MainAudioFilter() + OtherAudioFilter() + AllFilesFilter();
}

std::string FormatHintText(const std::string& hint)
{
    std::string text;
    int characters = 0;
    for (const char c : hint) {
        // A byte that does not continue a UTF-8 sequence starts a character.
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80 && ++characters > 299)
            break;
        text += c == '\n' ? ' ' : c;
    }
    return text;
}
