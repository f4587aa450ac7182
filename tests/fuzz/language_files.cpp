// Language files from outside (picked by the user, sent by translators): merging and "new strings"
// must never crash, and a merged file must read back as exactly the merged table.
#include "foundation/Msgs.h"
#include "localisation/LanguageStore.h"

#include <cstdlib>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size)
{
    if (size == 0)
        return 0;
    const std::string all(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::size_t cut = size > 1 ? data[0] % size : 0;
    const std::string first = all.substr(0, cut), second = all.substr(std::min(cut, all.size()));

    std::istringstream picked(first), current(second);
    const std::string merged = MergeLanguageTexts(picked, current);
    TMsgs expected;
    std::istringstream p2(first), c2(second), back(merged);
    expected.Read(p2, false);
    expected.Read(c2, false);
    TMsgs reread;
    reread.Read(back, false);
    if (reread.Items() != expected.Items())
        std::abort();

    std::istringstream old(first), selected(second);
    const std::string lines = NewLanguageLines(old, selected);
    if (lines.size() > second.size() * 2 + 2)
        std::abort();

    const std::string filled = SubstituteText(all, {first, second});
    if (filled.size() > all.size() * (1 + first.size() + second.size()))
        std::abort();
    return 0;
}
