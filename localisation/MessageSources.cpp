/*
 * Collects the ids and texts of messages from C++ sources without compiling them. Tokenize reduces
 * a source to tokens, FindWrappers learns which functions pass a text and an id on to
 * TranslateText, and Scan then picks the calls and caption entries whose id is a literal number.
 * FindWrappers has to be repeated until a pass adds nothing before Scan starts, or calls of some
 * wrappers are missed. MessageTable reduces the finds to one text per id, and MessageFileText
 * writes that table as message lines. Functions and constants are matched by bare name, without
 * scope or type.
 */
#include "localisation/MessageSources.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <tuple>

namespace fs = std::filesystem;

namespace {

// A String token has lost its quotes, so kind is what tells the literal "(" from a bracket; Is and
// IsWord therefore check both members.
struct Token {
    enum Kind { Identifier, String, Number, Punct } kind;
    std::string text; // identifier, decoded string, digits, or the punctuation
};

// The lead byte carries the high bits and the following bytes six bits each. 0xE9 is below 0x800:
// shifted right by six it is 3, giving 0xC3, and its low six bits, 0x29, give 0xA9.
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
            // substr is cut short when the body ends early. i stops on the last digit, because the
            // loop's own ++i moves on to the next character.
            const std::size_t digits = c == 'u' ? 4 : 8;
            unsigned long code = std::strtoul(body.substr(i + 1, digits).c_str(), nullptr, 16);
            i += digits;
            AppendUtf8(out, code);
            break;
        }
        case 'x': {
            // j goes past at most two hex digits. For \x41 the digits 41 give 65, the letter A,
            // and i = j - 1 leaves the step past them to the loop.
            std::size_t j = i + 1;
            while (j < body.size() && j < i + 3 && std::isxdigit(static_cast<unsigned char>(body[j])))
                ++j;
            out += static_cast<char>(std::strtol(body.substr(i + 1, j - i - 1).c_str(), nullptr, 16));
            i = j - 1;
            break;
        }
        default:
            if (c >= '0' && c <= '7') {
                // Here c is itself the first digit, so the number starts at i and not after it:
                // \101 gives 65, the letter A.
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
    // Stays true until something other than blanks and comments is met on the line, so an indented
    // # still opens a preprocessor line while a # after code is ordinary punctuation.
    bool lineStart = true;
    while (i < s.size()) {
        const char c = s[i];
        if (c == '\n') {
            lineStart = true;
            ++i;
        } else if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
        } else if (lineStart && c == '#') {
            // A backslash takes the next character with it, so a newline right after one does not
            // end the directive. The newline that does end it is left for the main loop, which
            // sets lineStart again.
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
            // Character literals are walked through like strings but give no token; otherwise the
            // double quote in '"' would open a string. Stepping over two characters at a backslash
            // keeps an escaped quote from closing the literal.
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
            // Separators and letters stay in the token. The quote in 10'185 would otherwise open a
            // character literal, and 10u or 0x1F must reach Id whole to be refused there.
            while (j < s.size() && (std::isalnum(static_cast<unsigned char>(s[j])) || s[j] == '\''))
                ++j;
            tokens.push_back({Token::Number, s.substr(i, j - i)});
            i = j;
            lineStart = false;
        } else {
            // :: is kept together because Scan looks for it at a fixed distance. Other operators
            // come apart into single characters, so the >> that closes nested templates counts as
            // two closing brackets in Arguments.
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

// Accepts plain decimal numbers from 1 to 99999. For 0x2A strtol stops at the x, so end is not at
// the closing zero and the token is refused. id is overwritten even then, so it may be used just
// when the result is true.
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
    // The advanced i lets the caller see whether the literals fill a whole argument: "Cannot "
    // "open" gives "Cannot open" and moves i by two. text is cleared even when there is no
    // literal.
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

using TRange = std::pair<std::size_t, std::size_t>; // [first, last) of the tokens

// The index of the bracket that closes the one at `open`, going forwards (or backwards for a
// closing one); t.size() when there is none.
std::size_t Matching(const std::vector<Token>& t, std::size_t open)
{
    // t[open] has to be a bracket already, and just brackets of its own shape are counted. In ( a
    // ( b ) ) the depth runs 1, 2, 1, 0 from token 0, so the result is 5; from token 5 the same
    // count runs back to 0.
    const std::string o = t[open].text;
    const bool forward = o == "(" || o == "{" || o == "[";
    const std::string c = o == "(" ? ")" : o == "{" ? "}" : o == "[" ? "]" : o == ")" ? "(" : o == "}" ? "{" : "[";
    int depth = 0;
    for (std::size_t i = open; i < t.size(); forward ? ++i : --i) {
        if (t[i].kind == Token::Punct && t[i].text == o)
            ++depth;
        else if (t[i].kind == Token::Punct && t[i].text == c && --depth == 0)
            return i;
        if (!forward && i == 0)
            break;
    }
    return t.size();
}

// The arguments (or parameters) between the bracket at `open` and the one that closes it, split at
// the commas outside nested brackets; in a parameter list (`declaration`) also outside template
// brackets. Empty for "()".
std::vector<TRange> Arguments(const std::vector<Token>& t, std::size_t open, std::size_t close, bool declaration)
{
    std::vector<TRange> args;
    if (close <= open + 1)
        return args;
    int depth = 0;
    std::size_t start = open + 1;
    for (std::size_t i = open + 1; i < close; ++i) {
        if (t[i].kind != Token::Punct)
            continue;
        const std::string& p = t[i].text;
        // In a call < may be a comparison, and f(a < b, 5) must still split into two arguments. In
        // a declaration it opens a template, and std::map<int, int> m must stay one parameter.
        if (p == "(" || p == "{" || p == "[" || (declaration && p == "<"))
            ++depth;
        else if (p == ")" || p == "}" || p == "]" || (declaration && p == ">"))
            --depth;
        else if (p == "," && depth == 0) {
            args.push_back({start, i});
            start = i + 1;
        }
    }
    args.push_back({start, close});
    return args;
}

// The name a parameter declares: its last identifier before a default value.
std::string ParameterName(const std::vector<Token>& t, const TRange& range)
{
    std::string name;
    // In const std::string& text = "x" the name goes through const, std, string and text; stopping
    // at = keeps identifiers of the default value out.
    for (std::size_t i = range.first; i < range.second && !Is(t, i, "="); ++i)
        if (t[i].kind == Token::Identifier)
            name = t[i].text;
    return name;
}

// A function that hands two of its parameters on as the text and the id of a message.
struct TWrapper {
    // Positions count from 0 in the parameter list, whose length is Parameters.
    std::size_t TextAt, IdAt, Parameters;
    // All three members take part, so overloads of one name with different layouts stay separate
    // entries in the set.
    bool operator<(const TWrapper& o) const
    {
        return std::tie(TextAt, IdAt, Parameters) < std::tie(o.TextAt, o.IdAt, o.Parameters);
    }
};
using TWrappers = std::map<std::string, std::set<TWrapper>>;

bool IsSingle(const std::vector<Token>& t, const TRange& range, Token::Kind kind)
{
    // The length is tested first, so the token is not looked up for an empty range.
    return range.second == range.first + 1 && t[range.first].kind == kind;
}

// The forms in which a call of `name` with these arguments passes a text and an id on: the calls of
// the default list take exactly two arguments, a wrapper at most as many as it has parameters.
std::vector<TRange> MessageArguments(const std::string& name, const std::vector<TRange>& args,
                                     const std::set<std::string>& calls, const TWrappers& wrappers)
{
    std::vector<TRange> pairs; // first: the text's argument, second: the id's
    if (calls.count(name) && args.size() == 2)
        pairs.push_back({0, 1});
    // Arguments may be missing at the end, where parameters can have defaults, but both positions
    // must be present. A wrapper with TextAt 1, IdAt 2 and Parameters 4 fits calls with 3 or 4
    // arguments.
    if (const auto found = wrappers.find(name); found != wrappers.end())
        for (const TWrapper& w : found->second)
            if (args.size() <= w.Parameters && args.size() > std::max(w.TextAt, w.IdAt))
                pairs.push_back({w.TextAt, w.IdAt});
    return pairs;
}

// Adds the wrappers that the tokens define: functions whose body passes two of their parameters to
// TranslateText (or to a wrapper found before) as its text and id. True when one was added.
bool FindWrappers(const std::vector<Token>& t, TWrappers& wrappers)
{
    // These words also stand before a bracketed part and a brace; without the list, an if
    // statement would be taken for a function.
    static const std::set<std::string> keywords{"if", "for", "while", "switch", "catch", "return", "sizeof"};
    static const std::set<std::string> qualifiers{"const", "override", "noexcept", "final", "mutable"};
    // Wrapping is followed down to TranslateText itself; the other names in a caller's list of
    // calls do not make the functions around them wrappers.
    const std::set<std::string> translate{"TranslateText"};
    bool added = false;
    for (std::size_t k = 1; k < t.size(); ++k) {
        if (!Is(t, k, "{"))
            continue;
        // Reads the head of a function backwards from its brace: over the qualifiers to the
        // closing bracket, from there to the opening one, and the identifier before that is the
        // name. A lambda has ] in that place and is passed over, but calls inside it still count
        // for the function around it.
        std::size_t j = k - 1;
        while (j > 0 && t[j].kind == Token::Identifier && qualifiers.count(t[j].text))
            --j;
        if (!Is(t, j, ")"))
            continue;
        const std::size_t open = Matching(t, j);
        if (open == t.size() || open == 0 || t[open - 1].kind != Token::Identifier || keywords.count(t[open - 1].text))
            continue;
        const std::string name = t[open - 1].text;
        const std::vector<TRange> parameters = Arguments(t, open, j, true);
        std::vector<std::string> names;
        // Each parameter gets an entry, even an empty one, because an index into names is the
        // position stored in TWrapper.
        for (const TRange& p : parameters)
            names.push_back(ParameterName(t, p));
        const std::size_t end = Matching(t, k);
        for (std::size_t i = k + 1; i + 1 < end; ++i) {
            if (t[i].kind != Token::Identifier || !Is(t, i + 1, "("))
                continue;
            const std::size_t close = Matching(t, i + 1);
            const std::vector<TRange> args = Arguments(t, i + 1, close, false);
            for (const TRange& at : MessageArguments(t[i].text, args, translate, wrappers)) {
                const TRange& text = args[at.first];
                const TRange& id = args[at.second];
                // Just bare names count: text.c_str() or id + 1 is no longer the parameter itself.
                if (!IsSingle(t, text, Token::Identifier) || !IsSingle(t, id, Token::Identifier))
                    continue;
                const auto textAt = std::find(names.begin(), names.end(), t[text.first].text);
                const auto idAt = std::find(names.begin(), names.end(), t[id.first].text);
                if (textAt == names.end() || idAt == names.end())
                    continue;
                // For void Warn(int id, const char* text) { Show(TranslateText(text, id)); } names
                // holds id and text, which gives TextAt 1, IdAt 0 and Parameters 2.
                const TWrapper wrapper{std::size_t(textAt - names.begin()), std::size_t(idAt - names.begin()),
                                       names.size()};
                // insert tells whether the entry is new. Once the tokens yield no further entries
                // a pass returns false, which is what ends the callers' loops.
                added |= wrappers[name].insert(wrapper).second;
            }
        }
    }
    return added;
}

// The file's constants that hold a text: NAME = "text"; (any declaration before it).
std::map<std::string, std::string> TextConstants(const std::vector<Token>& t)
{
    std::map<std::string, std::string> constants;
    for (std::size_t i = 0; i + 2 < t.size(); ++i) {
        std::size_t j = i + 2;
        std::string text;
        // A comparison does not match, since == gives two tokens and the second stands where the
        // literal must be. emplace keeps the first text when a name occurs twice.
        if (t[i].kind == Token::Identifier && Is(t, i + 1, "=") && Strings(t, j, text) && Is(t, j, ";"))
            constants.emplace(t[i].text, text);
    }
    return constants;
}

std::vector<TMessageSource> Scan(const std::vector<Token>& t, const std::string& where,
                                 const std::set<std::string>& calls, const TWrappers& wrappers)
{
    const std::map<std::string, std::string> constants = TextConstants(t);
    std::vector<TMessageSource> found;
    for (std::size_t i = 0; i < t.size(); ++i) {
        std::size_t j = i;
        std::string text, object;
        int id = 0;
        // NAME ( "text"... , id ) and the calls of wrappers
        if (t[i].kind == Token::Identifier && Is(t, i + 1, "(")) {
            const std::size_t close = Matching(t, i + 1);
            const std::vector<TRange> args = Arguments(t, i + 1, close, false);
            for (const TRange& at : MessageArguments(t[i].text, args, calls, wrappers)) {
                const TRange& textArg = args[at.first];
                const TRange& idArg = args[at.second];
                // Inside a wrapper's body the id is a parameter name, so that call is left out
                // here. Another form of the same call may still fit, hence continue.
                if (!IsSingle(t, idArg, Token::Number) || !Id(t, idArg.first, id))
                    continue;
                std::size_t k = textArg.first;
                // k has to reach the end of the argument; in "a" + name the literal is just its
                // beginning.
                if (Strings(t, k, text) && k == textArg.second) {
                    found.push_back({id, text, where});
                } else if (const auto constant = IsSingle(t, textArg, Token::Identifier)
                               ? constants.find(t[textArg.first].text)
                               : constants.end();
                           constant != constants.end()) {
                    found.push_back({id, constant->second, where});
                } else {
                    // The id is in use, but its text cannot be told from the tokens. The false
                    // marks the entry, and MessageTable leaves it out.
                    found.push_back({id, "", where, false});
                }
                break;
            }
            // i moves on by a single token, so calls nested in the arguments are looked at in
            // their turn.
            continue;
        }
        // { "object"... , TCaptionKind :: Kind , id , "text"... [, index] } (the kind's type may be
        // the alias K)
        if (Is(t, i, "{") && Strings(t, j = i + 1, object) && Is(t, j, ",") &&
            (IsWord(t, j + 1, "TCaptionKind") || IsWord(t, j + 1, "K")) && Is(t, j + 2, "::") && Is(t, j + 4, ",") &&
            Id(t, j + 5, id) && Is(t, j + 6, ",")) {
            // The tests above leave j on the comma after the object's literals. The kind takes j +
            // 1 to j + 3, the id is at j + 5 between two commas, and the text starts at j + 7: in
            // { "Ok", K::Button, 12, "Yes" } that is "Yes".
            std::size_t k = j + 7;
            const auto isIndex = [&](std::size_t at) { return at < t.size() && t[at].kind == Token::Number; };
            if (Strings(t, k, text) && (Is(t, k, "}") || (Is(t, k, ",") && isIndex(k + 1) && Is(t, k + 2, "}"))))
                found.push_back({id, text, where});
        }
    }
    return found;
}

bool IsSkippedFolder(const std::string& name)
{
    // rfind limited to position 0 tests the beginning alone, so build-debug is skipped as well.
    // front needs a name that is not empty.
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
    TWrappers wrappers;
    // A wrapper may be defined above the one it calls. If A calls B and B stands below it, the
    // first pass finds B, the second A, and the third adds nothing.
    while (FindWrappers(t, wrappers)) {}
    return Scan(t, where, calls, wrappers);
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
    // A directory is listed in no fixed order. Sorting makes the order of the results repeatable,
    // and with it the text MessageTable keeps when an id has several.
    std::sort(files.begin(), files.end());
    std::vector<std::vector<Token>> tokens;
    for (const fs::path& file : files) {
        std::ifstream in(file, std::ios::binary);
        std::stringstream contents;
        contents << in.rdbuf();
        // A file that cannot be opened adds an empty list, which keeps tokens[f] in step with
        // files[f].
        tokens.push_back(Tokenize(contents.str()));
    }
    // A wrapper may be defined in one file and called in others, or wrap a wrapper of another file.
    TWrappers wrappers;
    for (bool added = true; added;) {
        added = false;
        for (const std::vector<Token>& t : tokens)
            added |= FindWrappers(t, wrappers);
    }
    std::vector<TMessageSource> all;
    for (std::size_t f = 0; f < files.size(); ++f) {
        auto found = Scan(tokens[f], fs::relative(files[f], root).generic_string(), calls, wrappers);
        all.insert(all.end(), found.begin(), found.end());
    }
    return all;
}

std::map<int, std::string> MessageTable(const std::vector<TMessageSource>& sources,
                                        std::vector<TMessageSource>* conflicts)
{
    std::map<int, std::string> table;
    for (const TMessageSource& source : sources) {
        if (!source.HasText)
            continue;
        // An existing entry is left alone, so the first source wins. For id 12 with "Yes", "Yes"
        // and "No" the table keeps "Yes" and the third source goes to conflicts, which is appended
        // to and not cleared.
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
            // With CR LF at positions 1 and 2, at is 2 and crlf counts as 1, so two characters are
            // replaced from position 1. The inserted text holds no newline, so the loop comes to
            // an end.
            line.replace(at - crlf, 1 + crlf, "<BR>");
        }
        std::string number = std::to_string(id);
        // Id 42 becomes 00042; a number of five digits or more stays as it is.
        if (number.size() < 5)
            number.insert(0, 5 - number.size(), '0');
        out += number + "=" + line + "\r\n";
    }
    return out;
}
