#include "localisation/MessageSources.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

struct Token {
    enum Kind { Identifier, String, Number, Punct } kind;
    std::string text; // identifier, decoded string, digits, or the punctuation
};

void AppendUtf8(std::string& out, unsigned long code)
{
    if (code < 0x80)
        out += static_cast<char>(code);
    else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// Decodes the escapes of a C++ string literal body.
std::string Decode(const std::string& body)
{
    std::string out;
    for (std::size_t i = 0; i < body.size(); ++i) {
        if (body[i] != '\\' || i + 1 >= body.size()) {
            out += body[i];
            continue;
        }
        const char c = body[++i];
        switch (c) {
        case 'n':
            out += '\n';
            break;
        case 't':
            out += '\t';
            break;
        case 'r':
            out += '\r';
            break;
        case 'u':
        case 'U': {
            const std::size_t digits = c == 'u' ? 4 : 8;
            unsigned long code = std::strtoul(body.substr(i + 1, digits).c_str(), nullptr, 16);
            i += digits;
            AppendUtf8(out, code);
            break;
        }
        case 'x': {
            std::size_t j = i + 1;
            while (j < body.size() && j < i + 3 && std::isxdigit(static_cast<unsigned char>(body[j])))
                ++j;
            out += static_cast<char>(std::strtol(body.substr(i + 1, j - i - 1).c_str(), nullptr, 16));
            i = j - 1;
            break;
        }
        default:
            if (c >= '0' && c <= '7') {
                std::size_t j = i;
                while (j < body.size() && j < i + 3 && body[j] >= '0' && body[j] <= '7')
                    ++j;
                out += static_cast<char>(std::strtol(body.substr(i, j - i).c_str(), nullptr, 8));
                i = j - 1;
            } else
                out += c; // \" \\ \' \?
        }
    }
    return out;
}

// Tokens of a C++ source, without comments, preprocessor lines and character literals.
std::vector<Token> Tokenize(const std::string& s)
{
    std::vector<Token> tokens;
    std::size_t i = 0;
    bool lineStart = true;
    while (i < s.size()) {
        const char c = s[i];
        if (c == '\n') {
            lineStart = true;
            ++i;
        } else if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
        } else if (lineStart && c == '#') {
            while (i < s.size() && s[i] != '\n')
                i += s[i] == '\\' ? 2 : 1;
        } else if (s.compare(i, 2, "//") == 0) {
            i = s.find('\n', i);
            if (i == std::string::npos)
                break;
        } else if (s.compare(i, 2, "/*") == 0) {
            i = s.find("*/", i + 2);
            if (i == std::string::npos)
                break;
            i += 2;
        } else if (c == '"' || c == '\'') {
            std::size_t j = i + 1;
            while (j < s.size() && s[j] != c)
                j += s[j] == '\\' ? 2 : 1;
            if (c == '"')
                tokens.push_back({Token::String, Decode(s.substr(i + 1, j - i - 1))});
            i = j + 1;
            lineStart = false;
        } else if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
            std::size_t j = i;
            while (j < s.size() && (std::isalnum(static_cast<unsigned char>(s[j])) || s[j] == '_'))
                ++j;
            const std::string word = s.substr(i, j - i);
            i = j;
            lineStart = false;
            if ((word == "u8" || word == "R") && i < s.size() && s[i] == '"')
                continue; // u8"..." is read as a plain literal; raw strings are not used for texts
            tokens.push_back({Token::Identifier, word});
        } else if (std::isdigit(static_cast<unsigned char>(c))) {
            std::size_t j = i;
            while (j < s.size() && (std::isalnum(static_cast<unsigned char>(s[j])) || s[j] == '\''))
                ++j;
            tokens.push_back({Token::Number, s.substr(i, j - i)});
            i = j;
            lineStart = false;
        } else {
            const bool scope = s.compare(i, 2, "::") == 0;
            tokens.push_back({Token::Punct, scope ? "::" : std::string(1, c)});
            i += scope ? 2 : 1;
            lineStart = false;
        }
    }
    return tokens;
}

bool Is(const std::vector<Token>& t, std::size_t i, const char* punct)
{
    return i < t.size() && t[i].kind == Token::Punct && t[i].text == punct;
}

bool IsWord(const std::vector<Token>& t, std::size_t i, const char* word)
{
    return i < t.size() && t[i].kind == Token::Identifier && t[i].text == word;
}

bool Id(const std::vector<Token>& t, std::size_t i, int& id)
{
    if (i >= t.size() || t[i].kind != Token::Number)
        return false;
    char* end = nullptr;
    const long value = std::strtol(t[i].text.c_str(), &end, 10);
    id = static_cast<int>(value);
    return *end == '\0' && value > 0 && value < 100000;
}

// One or more adjacent literals, joined; i moves past them.
bool Strings(const std::vector<Token>& t, std::size_t& i, std::string& text)
{
    const std::size_t start = i;
    text.clear();
    for (; i < t.size() && t[i].kind == Token::String; ++i)
        text += t[i].text;
    return i > start;
}

bool IsSourceFile(const fs::path& path)
{
    const std::string ext = path.extension().string();
    return ext == ".cpp" || ext == ".h";
}

bool IsSkippedFolder(const std::string& name)
{
    return name == "tests" || name == "bench" || name == "data" || name == "scripts" || name.rfind("build", 0) == 0 ||
        name.front() == '.';
}

} // namespace

const std::set<std::string>& DefaultMessageCalls()
{
    static const std::set<std::string> calls{"TranslateText", "Text", "text", "Translate", "Tr"};
    return calls;
}

std::vector<TMessageSource> ScanMessageSources(const std::string& source, const std::string& where,
                                               const std::set<std::string>& calls)
{
    const std::vector<Token> t = Tokenize(source);
    std::vector<TMessageSource> found;
    for (std::size_t i = 0; i < t.size(); ++i) {
        std::size_t j = i;
        std::string text, object;
        int id = 0;
        // NAME ( "text"... , id )
        if (t[i].kind == Token::Identifier && calls.count(t[i].text) && Is(t, i + 1, "(") &&
            Strings(t, j = i + 2, text) && Is(t, j, ",") && Id(t, j + 1, id) && Is(t, j + 2, ")")) {
            found.push_back({id, text, where});
            continue;
        }
        // { "object"... , TCaptionKind :: Kind , id , "text"... [, index] } (the kind's type may be
        // the alias K)
        if (Is(t, i, "{") && Strings(t, j = i + 1, object) && Is(t, j, ",") &&
            (IsWord(t, j + 1, "TCaptionKind") || IsWord(t, j + 1, "K")) && Is(t, j + 2, "::") && Is(t, j + 4, ",") &&
            Id(t, j + 5, id) && Is(t, j + 6, ",")) {
            std::size_t k = j + 7;
            const auto isIndex = [&](std::size_t at) { return at < t.size() && t[at].kind == Token::Number; };
            if (Strings(t, k, text) && (Is(t, k, "}") || (Is(t, k, ",") && isIndex(k + 1) && Is(t, k + 2, "}"))))
                found.push_back({id, text, where});
        }
    }
    return found;
}

std::vector<TMessageSource> CollectMessageSources(const std::string& folder, const std::set<std::string>& calls)
{
    const fs::path root = folder;
    std::vector<fs::path> files;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        if (it->is_directory() && IsSkippedFolder(it->path().filename().string()))
            it.disable_recursion_pending();
        else if (it->is_regular_file() && IsSourceFile(it->path()))
            files.push_back(it->path());
    }
    std::sort(files.begin(), files.end());
    std::vector<TMessageSource> all;
    for (const fs::path& file : files) {
        std::ifstream in(file, std::ios::binary);
        std::stringstream contents;
        contents << in.rdbuf();
        auto found = ScanMessageSources(contents.str(), fs::relative(file, root).generic_string(), calls);
        all.insert(all.end(), found.begin(), found.end());
    }
    return all;
}

std::map<int, std::string> MessageTable(const std::vector<TMessageSource>& sources,
                                        std::vector<TMessageSource>* conflicts)
{
    std::map<int, std::string> table;
    for (const TMessageSource& source : sources) {
        auto [it, added] = table.emplace(source.Id, source.Text);
        if (!added && it->second != source.Text && conflicts)
            conflicts->push_back(source);
    }
    return table;
}

std::string MessageFileText(const std::map<int, std::string>& table, const std::string& heading)
{
    std::string out = heading + "\r\n";
    for (const auto& [id, text] : table) {
        std::string line = text;
        for (std::size_t at; (at = line.find('\n')) != std::string::npos;) {
            const bool crlf = at > 0 && line[at - 1] == '\r'; // a CR LF break is one break too
            line.replace(at - crlf, 1 + crlf, "<BR>");
        }
        std::string number = std::to_string(id);
        if (number.size() < 5)
            number.insert(0, 5 - number.size(), '0');
        out += number + "=" + line + "\r\n";
    }
    return out;
}
