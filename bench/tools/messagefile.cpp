// Writes the English message file from the program's sources (localisation/MessageSources.h) and
// the instrument and percussion names. Run it again when windows are added:
//   messagefile <source folder> <output file> [--call NAME]...
// An id found with two different texts keeps the first (in path order) and is reported on the
// standard error stream; the exit status is then 3 (the file is written all the same).
#include "foundation/Msgs.h"
#include "localisation/MessageSources.h"
#include "model/MusicNames.h"
#include "platform/Paths.h"

#include <iostream>
#include <string>

namespace {

// The instrument and percussion names are filled from arrays at run time (model/MusicNames.cpp).
constexpr int FirstProgramNameId = 10008;
constexpr int FirstPercussionNameId = 11200;

template <typename Names> void AddNames(std::vector<TMessageSource>& sources, const Names& names, int firstId)
{
    for (std::size_t n = 0; n < names.size(); ++n)
        sources.push_back({firstId + static_cast<int>(n), names[n], "model/MusicNames.cpp"});
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::cerr << "usage: messagefile <source folder> <output file> [--call NAME]...\n";
        return 2;
    }
    std::set<std::string> calls = DefaultMessageCalls();
    for (int a = 3; a + 1 < argc; a += 2)
        if (std::string(argv[a]) == "--call")
            calls.insert(argv[a + 1]);

    std::vector<TMessageSource> sources = CollectMessageSources(argv[1], calls);
    LoadMessageTable("", ""); // the names below in English
    InitMusicNames();
    AddNames(sources, GetProgramNames(), FirstProgramNameId);
    AddNames(sources, GetPercussionNames(), FirstPercussionNameId);

    std::vector<TMessageSource> conflicts;
    const auto table = MessageTable(sources, &conflicts);
    for (const TMessageSource& c : conflicts)
        std::cerr << "id " << c.Id << ": \"" << c.Text << "\" (" << c.Where << ") differs from \"" << table.at(c.Id)
                  << "\"; the first is kept\n";
    for (const auto& [id, text] : table)
        if (text.find("[[") != std::string::npos)
            std::cerr << "id " << id << ": \"[[\" would start a comment in the message file\n";

    const std::string heading = "; ZARN message file, English. Each line: message number, the equals sign, the text.";
    if (!SaveFileAtomically(argv[2], MessageFileText(table, heading))) {
        std::cerr << "cannot write " << argv[2] << "\n";
        return 1;
    }
    std::cerr << table.size() << " texts written to " << argv[2] << "\n";
    return conflicts.empty() ? 0 : 3;
}
