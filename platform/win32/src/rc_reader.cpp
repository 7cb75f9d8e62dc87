// Resource-script reader: tokens first, then one statement at a time. A statement that cannot
// be read is reported once and skipped as a whole, so one broken resource costs only itself.
#include "rc_reader.h"

#include <cctype>
#include <cstdint>
#include <cstring>
#include <utility>

#include "zettext.h"

namespace zetwin32 {
namespace {

// ---- Tokens ---------------------------------------------------------------------------------

enum class Tok { Name, Number, String, Punct, Bad, End };

// One lexical unit and the line it is reported at. Tokens that come from an #include or from a
// #define body take the line where they are used, so a message always points into the script being
// read.
struct Token {
    Tok kind = Tok::End;
    std::string text;      // name, string contents, punctuation, or what went wrong (Bad)
    long long number = 0;  // Number
    int line = 0;
    // The reader uses this flag to spot the first token of a resource when it recovers from an
    // error. After a #define is replaced, only the first token of its body inherits the flag.
    bool lineStart = false;  // first token on its line
};

// Both checks cast to unsigned char, because passing a negative char to the <cctype> functions is
// undefined behaviour.
bool IsNameStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool IsNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// A longer #define body is refused: bodies built of other names could otherwise grow without
// bound.
const std::size_t kMaxDefineTokens = 256;

// What the preprocessor lines have given so far: the names #defined (each with its body, names
// already replaced) and the files being included (a file that includes itself is refused).
struct Preprocessor {
    // A flat list of name and text pairs, ended by a null name. A null text also stops the search
    // in IncludedText.
    const char* const* includes = nullptr;  // name, text, ..., null
    // Each body is stored already expanded. A later #define of the same name replaces the earlier
    // body, and bodies stored before it keep the old one.
    std::map<std::string, std::vector<Token>> defines;
    // The stack of files now being lexed, innermost last. Any cycle is caught, not just a direct
    // one: if a includes b and b includes a, then a is still on the stack.
    std::vector<std::string> including;

    // A linear scan where the first pair with a matching name wins. It returns null when nothing
    // matches or when no list was given.
    const char* IncludedText(const std::string& name) const {
        for (const char* const* p = includes; p != nullptr && p[0] != nullptr && p[1] != nullptr; p += 2) {
            if (name == p[0]) return p[1];
        }
        return nullptr;
    }
};

// Declared ahead because Directive and Lex call each other: an included file or a #define body is
// lexed from inside a directive.
std::vector<Token> Lex(const std::string& s, Preprocessor& pp, bool startsLine = true);

// One preprocessor line (continuations joined), '#' first. #include "file" reads a file the
// caller gave (a system header, <file>, is passed over: the reader knows the Win32 names);
// #define NAME body gives NAME's later uses the body's tokens. Everything else (#pragma, #if,
// #undef, macros with parameters, ...) is passed over.
void Directive(const std::string& d, int line, Preprocessor& pp, std::vector<Token>& tokens) {
    // Errors are put into the token stream as Bad tokens rather than reported here. The reader
    // then reports each one when it reaches it, with the error's own text.
    auto bad = [&](std::string what) {
        Token t;
        t.kind = Tok::Bad;
        t.text = std::move(what);
        t.line = line;
        t.lineStart = true;
        tokens.push_back(std::move(t));
    };
    auto skipBlanks = [&](std::size_t i) {
        while (i < d.size() && (d[i] == ' ' || d[i] == '\t')) ++i;
        return i;
    };
    // Index 1 skips the '#'. Because blanks are skipped on both sides of the word, "#  include" is
    // read like "#include".
    std::size_t i = skipBlanks(1);
    std::size_t end = i;
    while (end < d.size() && IsNameChar(d[end])) ++end;
    const std::string word = d.substr(i, end - i);
    i = skipBlanks(end);
    if (word == "include") {
        if (i < d.size() && d[i] == '<') return;
        // When the word is not followed by a quote, close stays npos and the directive is reported
        // as malformed.
        const std::size_t close = i < d.size() && d[i] == '"' ? d.find('"', i + 1) : std::string::npos;
        if (close == std::string::npos) return bad("expected #include \"file\" or <file>");
        const std::string name = d.substr(i + 1, close - i - 1);
        const char* text = pp.IncludedText(name);
        if (text == nullptr) return bad("cannot include '" + name + "': no such file");
        for (const std::string& open : pp.including) {
            if (open == name) return bad("'" + name + "' includes itself");
        }
        pp.including.push_back(name);
        // The file is lexed with the same Preprocessor, so names it #defines remain defined for
        // the rest of the including script.
        std::vector<Token> included = Lex(text, pp);
        pp.including.pop_back();
        // Every Lex result ends with one End token. It is dropped here so that the including
        // file's tokens continue straight after the included ones.
        included.pop_back();  // its end
        // What the file holds besides preprocessor lines counts as written at the #include.
        for (Token& t : included) {
            t.line = line;
            tokens.push_back(std::move(t));
        }
        return;
    }
    if (word == "define") {
        std::size_t nameEnd = i;
        // The name must start with a letter or '_'. For "#define 1X", nameEnd stays at i, and the
        // directive is reported.
        if (nameEnd < d.size() && IsNameStart(d[nameEnd])) {
            while (nameEnd < d.size() && IsNameChar(d[nameEnd])) ++nameEnd;
        }
        if (nameEnd == i) return bad("expected a name after #define");
        // The name stays undefined, so later uses of it lex as a plain name.
        if (nameEnd < d.size() && d[nameEnd] == '(') return;  // a macro with parameters
        // The body is lexed with startsLine false, so a '#' inside it is not read as another
        // directive. Names in the body are replaced now: after "#define A 1" and "#define B A|2",
        // B holds the tokens 1 | 2.
        std::vector<Token> body = Lex(d.substr(nameEnd), pp, false);
        body.pop_back();  // its end
        const std::string name = d.substr(i, nameEnd - i);
        // Because bodies are stored expanded, a chain such as "#define B A|A" followed by "#define
        // C B|B" doubles in size at each step. Past the limit, the body becomes a single Bad
        // token, and each use of the name reports that token.
        if (body.size() > kMaxDefineTokens) {
            body.assign(1, Token());
            body[0].kind = Tok::Bad;
            body[0].text = "'" + name + "' is #defined longer than " + std::to_string(kMaxDefineTokens) + " tokens";
        }
        pp.defines[name] = std::move(body);
    }
}

// Produces the token list for one text and ends it with exactly one End token. Preprocessor lines
// are acted on as they are met, so a #define only affects text after it. The line count starts at
// 1 on each call.
std::vector<Token> Lex(const std::string& s, Preprocessor& pp, bool startsLine) {
    std::vector<Token> tokens;
    const std::size_t n = s.size();
    std::size_t i = 0;
    int line = 1;
    // True while only blanks have appeared since the last newline. A '#' starts a directive only
    // in that state.
    bool atLineStart = startsLine;
    auto push = [&](Tok kind, std::string text, long long number, bool first) {
        Token t;
        t.kind = kind;
        t.text = std::move(text);
        t.number = number;
        t.line = line;
        t.lineStart = first;
        tokens.push_back(std::move(t));
    };
    while (i < n) {
        const char c = s[i];
        if (c == '\n') {
            ++line;
            atLineStart = true;
            ++i;
            continue;
        }
        // Other white space, a carriage return included, is skipped without starting a new line.
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
            continue;
        }
        // Preprocessor lines, continuation lines included.
        if (c == '#' && atLineStart) {
            const int directiveLine = line;
            std::string directive;
            // A backslash right before a newline joins the next line to the directive. The line
            // counter still advances, but the directive is reported at the line where it starts.
            while (i < n && s[i] != '\n') {
                if (s[i] == '\\' && i + 1 < n && s[i + 1] == '\n') {
                    ++line;
                    i += 2;
                    continue;
                }
                directive += s[i];
                ++i;
            }
            // The newline that ends the directive is left unread, so the next pass through the
            // loop counts it and sets atLineStart again.
            Directive(directive, directiveLine, pp, tokens);
            continue;
        }
        if (c == '/' && i + 1 < n && s[i + 1] == '/') {
            while (i < n && s[i] != '\n') ++i;
            continue;
        }
        if (c == '/' && i + 1 < n && s[i + 1] == '*') {
            const int startLine = line;
            i += 2;
            while (i + 1 < n && !(s[i] == '*' && s[i + 1] == '/')) {
                if (s[i] == '\n') ++line;
                ++i;
            }
            // The comment runs to the end of the text, so lexing stops. The error is reported at
            // the line where the comment opened.
            if (i + 1 >= n) {
                line = startLine;
                push(Tok::Bad, "unterminated comment", 0, atLineStart);
                break;
            }
            i += 2;
            continue;
        }
        // Taken before any of the token is read, so a token that fails to lex still carries the
        // flag.
        const bool first = atLineStart;
        atLineStart = false;
        // The L prefix of a wide string is accepted, and the contents are read the same way as for
        // a plain string.
        if (c == '"' || (c == 'L' && i + 1 < n && s[i + 1] == '"')) {
            i += (c == 'L') ? 2 : 1;
            std::string value;
            bool closed = false;
            // A string cannot cross a line break. If a newline comes before the closing quote, the
            // token is Bad, and lexing resumes at that newline.
            while (i < n && s[i] != '\n') {
                const char d = s[i];
                if (d == '"') {
                    if (i + 1 < n && s[i + 1] == '"') {  // "" stands for one quote
                        value += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    closed = true;
                    break;
                }
                if (d == '\\' && i + 1 < n) {
                    const char e = s[i + 1];
                    i += 2;
                    switch (e) {
                        case 'n': value += '\n'; break;
                        case 't': value += '\t'; break;
                        case 'r': value += '\r'; break;
                        case 'a': value += '\a'; break;
                        case '\\': value += '\\'; break;
                        case '"': value += '"'; break;
                        // At most two hex digits are read: "\x41B" gives 'A' followed by 'B'. With
                        // no hex digit after the x, a zero character is appended.
                        case 'x': {
                            int v = 0, digits = 0;
                            while (i < n && digits < 2 && std::isxdigit(static_cast<unsigned char>(s[i]))) {
                                v = v * 16 + (std::isdigit(static_cast<unsigned char>(s[i]))
                                                  ? s[i] - '0'
                                                  : (std::tolower(static_cast<unsigned char>(s[i])) - 'a' + 10));
                                ++i;
                                ++digits;
                            }
                            value += static_cast<char>(v);
                            break;
                        }
                        default:
                            // One to three octal digits are read: "\101" gives 'A', and "\0" gives
                            // a zero character.
                            if (e >= '0' && e <= '7') {
                                int v = e - '0', digits = 1;
                                while (i < n && digits < 3 && s[i] >= '0' && s[i] <= '7') {
                                    v = v * 8 + (s[i] - '0');
                                    ++i;
                                    ++digits;
                                }
                                value += static_cast<char>(v);
                            } else {
                                // An escape the reader does not know is kept as written. For
                                // example, "\q" stays as the two characters backslash and q.
                                value += '\\';
                                value += e;
                            }
                    }
                    continue;
                }
                value += d;
                ++i;
            }
            if (!closed) {
                push(Tok::Bad, "unterminated string", 0, first);
                continue;
            }
            push(Tok::String, std::move(value), 0, first);
            continue;
        }
        // A decimal number, or a hex number after 0x. The limit is checked after every digit, so v
        // stops growing past 0xFFFFFFFF before it could ever wrap: 4294967296 becomes a Bad token.
        if (std::isdigit(static_cast<unsigned char>(c))) {
            std::size_t j = i;
            unsigned long long v = 0;
            bool overflow = false;
            if (c == '0' && j + 1 < n && (s[j + 1] == 'x' || s[j + 1] == 'X')) {
                j += 2;
                const std::size_t digitsStart = j;
                while (j < n && std::isxdigit(static_cast<unsigned char>(s[j]))) {
                    const char d = static_cast<char>(std::tolower(static_cast<unsigned char>(s[j])));
                    v = v * 16 + static_cast<unsigned>(std::isdigit(static_cast<unsigned char>(d)) ? d - '0' : d - 'a' + 10);
                    if (v > 0xFFFFFFFFull) overflow = true;
                    ++j;
                }
                // "0x" with no digit after it is also refused.
                if (j == digitsStart) overflow = true;
            } else {
                while (j < n && std::isdigit(static_cast<unsigned char>(s[j]))) {
                    v = v * 10 + static_cast<unsigned>(s[j] - '0');
                    if (v > 0xFFFFFFFFull) overflow = true;
                    ++j;
                }
            }
            while (j < n && (s[j] == 'L' || s[j] == 'l' || s[j] == 'U' || s[j] == 'u')) ++j;
            const std::string spelled = s.substr(i, j - i);
            // A letter or digit straight after the number makes the whole run one Bad token. For
            // example, "12ab" is reported as a bad number instead of being read as 12 followed by
            // the name ab.
            if (overflow || (j < n && IsNameChar(s[j]))) {
                while (j < n && IsNameChar(s[j])) ++j;
                push(Tok::Bad, "bad number '" + s.substr(i, j - i) + "'", 0, first);
            } else {
                // The spelled text is kept next to the value, so a control's numeric text stays
                // exactly as written, such as "0x10".
                push(Tok::Number, spelled, static_cast<long long>(v), first);
            }
            i = j;
            continue;
        }
        if (IsNameStart(c)) {
            std::size_t j = i;
            while (j < n && IsNameChar(s[j])) ++j;
            std::string name = s.substr(i, j - i);
            i = j;
            // A name that was not #defined stays a Name token. The reader later looks it up among
            // the Win32 names or treats it as a keyword.
            const auto defined = pp.defines.find(name);
            if (defined == pp.defines.end()) {
                push(Tok::Name, std::move(name), 0, first);
                continue;
            }
            // A #defined name stands for its body, as written where the name is.
            for (const Token& t : defined->second) {
                // With "#define IDD 100", a line "IDD DIALOG ..." yields the Number 100 marked as
                // first on its line. That lets ResourceStartsAt see a resource start there.
                push(t.kind, t.text, t.number, first && &t == &defined->second.front());
            }
            // If a name's body is empty, the name disappears. The next token on that line then
            // takes its place as the line's first token.
            if (defined->second.empty()) atLineStart = first;
            continue;
        }
        // These are the only punctuation marks the reader uses. Any other character, '*' and '/'
        // among them, becomes a Bad token.
        if (std::strchr(",|(){}+-~&", c) != nullptr) {
            push(Tok::Punct, std::string(1, c), 0, first);
            ++i;
            continue;
        }
        push(Tok::Bad, std::string("unexpected character '") + c + "'", 0, first);
        ++i;
    }
    // The Reader depends on this final End token: Peek returns it for any position past the end.
    Token end;
    end.kind = Tok::End;
    end.line = line;
    end.lineStart = true;
    tokens.push_back(end);
    return tokens;
}

// ---- Names the reader knows -----------------------------------------------------------------

bool SameWord(const std::string& a, const char* b) {
    // Matching ignores case, so "begin" matches "BEGIN". This is used for keywords only: names
    // looked up by LookUpName must match exactly.
    const std::size_t len = std::strlen(b);
    if (a.size() != len) return false;
    for (std::size_t i = 0; i < len; ++i) {
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i]))) return false;
    }
    return true;
}

struct NamedValue {
    const char* name;
    long long value;
};

// #x gives the spelling of the name, and x gives the value that the included headers define for
// it.
#define ZW_NAMED(x) {#x, static_cast<long long>(x)}
const NamedValue kNamedValues[] = {
    // window styles
    ZW_NAMED(WS_OVERLAPPED), ZW_NAMED(WS_POPUP), ZW_NAMED(WS_CHILD), ZW_NAMED(WS_MINIMIZE),
    ZW_NAMED(WS_VISIBLE), ZW_NAMED(WS_DISABLED), ZW_NAMED(WS_CLIPSIBLINGS), ZW_NAMED(WS_CLIPCHILDREN),
    ZW_NAMED(WS_MAXIMIZE), ZW_NAMED(WS_CAPTION), ZW_NAMED(WS_BORDER), ZW_NAMED(WS_DLGFRAME),
    ZW_NAMED(WS_VSCROLL), ZW_NAMED(WS_HSCROLL), ZW_NAMED(WS_SYSMENU), ZW_NAMED(WS_THICKFRAME),
    ZW_NAMED(WS_GROUP), ZW_NAMED(WS_TABSTOP), ZW_NAMED(WS_MINIMIZEBOX), ZW_NAMED(WS_MAXIMIZEBOX),
    ZW_NAMED(WS_EX_DLGMODALFRAME), ZW_NAMED(WS_EX_NOPARENTNOTIFY), ZW_NAMED(WS_EX_TOPMOST),
    ZW_NAMED(WS_EX_TRANSPARENT), ZW_NAMED(WS_EX_TOOLWINDOW), ZW_NAMED(WS_EX_WINDOWEDGE),
    ZW_NAMED(WS_EX_CLIENTEDGE), ZW_NAMED(WS_EX_CONTEXTHELP), ZW_NAMED(WS_EX_STATICEDGE),
    ZW_NAMED(WS_EX_APPWINDOW),
    // dialog styles
    ZW_NAMED(DS_ABSALIGN), ZW_NAMED(DS_SYSMODAL), ZW_NAMED(DS_3DLOOK), ZW_NAMED(DS_FIXEDSYS),
    ZW_NAMED(DS_NOFAILCREATE), ZW_NAMED(DS_LOCALEDIT), ZW_NAMED(DS_SETFONT), ZW_NAMED(DS_MODALFRAME),
    ZW_NAMED(DS_NOIDLEMSG), ZW_NAMED(DS_SETFOREGROUND), ZW_NAMED(DS_CONTROL), ZW_NAMED(DS_CENTER),
    ZW_NAMED(DS_CENTERMOUSE), ZW_NAMED(DS_CONTEXTHELP),
    // buttons
    ZW_NAMED(BS_PUSHBUTTON), ZW_NAMED(BS_DEFPUSHBUTTON), ZW_NAMED(BS_CHECKBOX), ZW_NAMED(BS_AUTOCHECKBOX),
    ZW_NAMED(BS_RADIOBUTTON), ZW_NAMED(BS_3STATE), ZW_NAMED(BS_AUTO3STATE), ZW_NAMED(BS_GROUPBOX),
    ZW_NAMED(BS_AUTORADIOBUTTON), ZW_NAMED(BS_LEFTTEXT), ZW_NAMED(BS_LEFT), ZW_NAMED(BS_RIGHT),
    ZW_NAMED(BS_CENTER), ZW_NAMED(BS_TOP), ZW_NAMED(BS_BOTTOM), ZW_NAMED(BS_VCENTER),
    ZW_NAMED(BS_MULTILINE), ZW_NAMED(BS_NOTIFY), ZW_NAMED(BS_FLAT),
    // statics
    ZW_NAMED(SS_LEFT), ZW_NAMED(SS_CENTER), ZW_NAMED(SS_RIGHT), ZW_NAMED(SS_ICON), ZW_NAMED(SS_BLACKFRAME),
    ZW_NAMED(SS_GRAYFRAME), ZW_NAMED(SS_WHITEFRAME), ZW_NAMED(SS_SIMPLE), ZW_NAMED(SS_LEFTNOWORDWRAP),
    ZW_NAMED(SS_ETCHEDFRAME), ZW_NAMED(SS_NOPREFIX), ZW_NAMED(SS_NOTIFY), ZW_NAMED(SS_CENTERIMAGE),
    ZW_NAMED(SS_SUNKEN),
    // list boxes
    ZW_NAMED(LBS_NOTIFY), ZW_NAMED(LBS_SORT), ZW_NAMED(LBS_NOREDRAW), ZW_NAMED(LBS_MULTIPLESEL),
    ZW_NAMED(LBS_HASSTRINGS), ZW_NAMED(LBS_USETABSTOPS), ZW_NAMED(LBS_NOINTEGRALHEIGHT),
    ZW_NAMED(LBS_MULTICOLUMN), ZW_NAMED(LBS_WANTKEYBOARDINPUT), ZW_NAMED(LBS_EXTENDEDSEL),
    ZW_NAMED(LBS_DISABLENOSCROLL), ZW_NAMED(LBS_NOSEL), ZW_NAMED(LBS_STANDARD),
    // edit controls
    ZW_NAMED(ES_LEFT), ZW_NAMED(ES_CENTER), ZW_NAMED(ES_RIGHT), ZW_NAMED(ES_MULTILINE),
    ZW_NAMED(ES_AUTOVSCROLL), ZW_NAMED(ES_AUTOHSCROLL), ZW_NAMED(ES_READONLY), ZW_NAMED(ES_NUMBER),
    // control ids
    {"IDOK", 1}, {"IDCANCEL", 2}, {"IDC_STATIC", -1},
    // languages (primary, then sub-language)
    {"LANG_NEUTRAL", 0x00}, {"LANG_GERMAN", 0x07}, {"LANG_ENGLISH", 0x09}, {"LANG_SPANISH", 0x0A},
    {"LANG_FRENCH", 0x0C}, {"LANG_ITALIAN", 0x10},
    {"SUBLANG_NEUTRAL", 0x00}, {"SUBLANG_DEFAULT", 0x01}, {"SUBLANG_SYS_DEFAULT", 0x02},
    {"SUBLANG_ENGLISH_US", 0x01}, {"SUBLANG_ENGLISH_UK", 0x02}, {"SUBLANG_FRENCH", 0x01},
    {"SUBLANG_FRENCH_BELGIAN", 0x02}, {"SUBLANG_FRENCH_CANADIAN", 0x03}, {"SUBLANG_FRENCH_SWISS", 0x04},
    {"SUBLANG_GERMAN", 0x01}, {"SUBLANG_ITALIAN", 0x01}, {"SUBLANG_SPANISH", 0x01},
};
#undef ZW_NAMED

// A linear search with an exact, case-sensitive match; the first entry with the name wins. It sets
// value only when the name is found.
bool LookUpName(const std::string& name, long long& value) {
    for (const NamedValue& nv : kNamedValues) {
        if (name == nv.name) {
            value = nv.value;
            return true;
        }
    }
    return false;
}

// Memory options that may follow a resource's type; they mean nothing to the stand-in.
const char* const kMemoryOptions[] = {"MOVEABLE", "FIXED", "PURE", "IMPURE", "PRELOAD",
                                      "LOADONCALL", "DISCARDABLE", "NONDISCARDABLE", "SHARED", "NONSHARED"};

// Resource types whose body is always a BEGIN ... END block.
const char* const kBlockTypes[] = {"DIALOG", "DIALOGEX", "VERSIONINFO", "MENU", "MENUEX",
                                   "ACCELERATORS", "DLGINIT", "TOOLBAR", "TEXTINCLUDE"};

// Every resource type keyword, used to recognise the start of the next resource.
const char* const kTypeKeywords[] = {"DIALOG", "DIALOGEX", "VERSIONINFO", "MENU", "MENUEX",
                                     "ACCELERATORS", "DLGINIT", "TOOLBAR", "TEXTINCLUDE", "ICON",
                                     "BITMAP", "CURSOR", "FONT", "HTML", "RCDATA", "MESSAGETABLE",
                                     "ANICURSOR", "ANIICON", "DLGINCLUDE", "PLUGPLAY", "VXD"};

// N is deduced from the array, so each keyword table can be passed in without its length.
template <std::size_t N>
bool IsOneOf(const std::string& word, const char* const (&list)[N]) {
    for (const char* w : list) {
        if (SameWord(word, w)) return true;
    }
    return false;
}

// Control statements with a fixed class: the class and the styles every such control has.
struct ControlStatement {
    const char* statement;
    const char* className;
    // These bits are added to WS_CHILD | WS_VISIBLE. A style list written after the rectangle can
    // then add bits or remove any of them with NOT.
    DWORD defaults;
    // Tells whether the statement begins with a text argument. LISTBOX and EDITTEXT begin with
    // their id instead.
    bool hasText;
};
const ControlStatement kControlStatements[] = {
    {"LTEXT", "Static", SS_LEFT | WS_GROUP, true},
    {"CTEXT", "Static", SS_CENTER | WS_GROUP, true},
    {"RTEXT", "Static", SS_RIGHT | WS_GROUP, true},
    {"PUSHBUTTON", "Button", BS_PUSHBUTTON | WS_TABSTOP, true},
    {"DEFPUSHBUTTON", "Button", BS_DEFPUSHBUTTON | WS_TABSTOP, true},
    {"GROUPBOX", "Button", BS_GROUPBOX, true},
    {"CHECKBOX", "Button", BS_CHECKBOX | WS_TABSTOP, true},
    {"AUTOCHECKBOX", "Button", BS_AUTOCHECKBOX | WS_TABSTOP, true},
    {"RADIOBUTTON", "Button", BS_RADIOBUTTON | WS_TABSTOP, true},
    {"AUTORADIOBUTTON", "Button", BS_AUTORADIOBUTTON | WS_TABSTOP, true},
    {"LISTBOX", "ListBox", LBS_NOTIFY | WS_BORDER, false},
    {"EDITTEXT", "Edit", ES_LEFT | WS_BORDER | WS_TABSTOP, false},
};

// The system's control classes go by one spelling whatever case the template uses.
std::string CanonicalClass(const std::string& name) {
    // For example, "button" becomes "Button". A class not in the list, for instance a custom one,
    // is kept as written.
    for (const char* known : {"Button", "Static", "ListBox", "Edit", "ComboBox", "ScrollBar"}) {
        if (SameWord(name, known)) return known;
    }
    return name;
}

// ---- Statements -----------------------------------------------------------------------------

struct ReadFailure {
    // ReadFailure is thrown to abandon the current statement. Read catches it, reports it and
    // resumes at a later token.
    std::string what;
    int line;
};

// Walks the tokens by index with recursive-descent methods, one per construct. Any method may
// throw ReadFailure. Read catches it, reports it, and moves on through SkipFailed. language_
// carries the top-level LANGUAGE across statements, and result_ collects every resource read
// without error.
class Reader {
public:
    // The tokens must end with an End token, as Lex guarantees. Messages are appended to the
    // caller's vector and never cleared.
    Reader(std::vector<Token> tokens, const std::string& sourceName, std::vector<std::string>& errors)
        : tokens_(std::move(tokens)), source_(sourceName), errors_(errors) {}

    ResourceSet Read() {
        while (Peek().kind != Tok::End) {
            // Kept so that after a failure, SkipFailed can restart from the first token of the
            // failed statement.
            const std::size_t start = pos_;
            // Cleared so that a message names only the resource being read when it failed.
            context_.clear();
            try {
                Statement();
            } catch (const ReadFailure& failure) {
                Report(failure);
                SkipFailed(start);
            }
        }
        return std::move(result_);
    }

private:
    // Past the end, this returns the End token, so lookahead such as Peek(2) is valid at any
    // position.
    const Token& Peek(std::size_t ahead = 0) const {
        const std::size_t i = pos_ + ahead;
        return i < tokens_.size() ? tokens_[i] : tokens_.back();
    }
    const Token& Next() {
        const Token& t = Peek();
        // Next never moves past the final End token. Every loop that stops at End therefore ends,
        // even when it keeps calling Next.
        if (pos_ < tokens_.size() - 1) ++pos_;
        return t;
    }
    static bool IsWord(const Token& t, const char* word) { return t.kind == Tok::Name && SameWord(t.text, word); }
    static bool IsPunct(const Token& t, char c) { return t.kind == Tok::Punct && t.text.size() == 1 && t.text[0] == c; }
    // BEGIN and END may be written as braces as well.
    static bool IsBegin(const Token& t) { return IsWord(t, "BEGIN") || IsPunct(t, '{'); }
    static bool IsEnd(const Token& t) { return IsWord(t, "END") || IsPunct(t, '}'); }

    static std::string Describe(const Token& t) {
        switch (t.kind) {
            case Tok::End: return "the end of the file";
            case Tok::String: return "\"" + t.text + "\"";
            default: return "'" + t.text + "'";
        }
    }
    // A Bad token's own message replaces the expectation. For example, "unterminated string" is
    // reported instead of "expected a string, found ...".
    [[noreturn]] void Fail(const std::string& what) const {
        const Token& t = Peek();
        if (t.kind == Tok::Bad) throw ReadFailure{t.text, t.line};
        throw ReadFailure{what + ", found " + Describe(t), t.line};
    }
    void Report(const ReadFailure& failure) {
        std::string line = source_ + ": ";
        if (!context_.empty()) line += context_ + ", ";
        line += "line " + std::to_string(failure.line) + ": " + failure.what;
        errors_.push_back(zettext::Printable(line));
    }

    void ExpectComma() {
        if (!IsPunct(Peek(), ',')) Fail("expected ','");
        Next();
    }
    // Used where a comma is optional. It consumes the comma only if one is there.
    bool TakeComma() {
        if (!IsPunct(Peek(), ',')) return false;
        Next();
        return true;
    }
    std::string ExpectString(const char* what) {
        if (Peek().kind != Tok::String) Fail(std::string("expected ") + what);
        return Next().text;
    }

    // number | known name | ( expr ) | -primary | ~primary
    long long Primary() {
        const Token& t = Peek();
        if (t.kind == Tok::Number) return Next().number;
        if (t.kind == Tok::Name) {
            long long v = 0;
            // An unknown name fails at once, with the name's own line, and the token is not
            // consumed.
            if (!LookUpName(t.text, v)) {
                throw ReadFailure{"unknown name '" + t.text + "' (ids and styles must be numbers, Win32 names or #defined names)", t.line};
            }
            Next();
            return v;
        }
        if (IsPunct(t, '-')) {
            Next();
            // Unary operators nest: "-~0" is -(~0), which is 1.
            return -Primary();
        }
        if (IsPunct(t, '~')) {
            Next();
            return ~Primary();
        }
        if (IsPunct(t, '(')) {
            Next();
            const long long v = Expression();
            if (!IsPunct(Peek(), ')')) Fail("expected ')'");
            Next();
            return v;
        }
        // Fail never returns, so no value is needed after it.
        Fail("expected a number");
    }
    // Operators are taken left to right, which is all resource scripts need.
    long long Expression() {
        // With no precedence, "2 | 1 & 1" is (2|1)&1, which is 1, where C would give 3.
        long long v = Primary();
        for (;;) {
            const Token& t = Peek();
            if (IsPunct(t, '|')) { Next(); v |= Primary(); }
            else if (IsPunct(t, '+')) { Next(); v += Primary(); }
            else if (IsPunct(t, '-')) { Next(); v -= Primary(); }
            else if (IsPunct(t, '&')) { Next(); v &= Primary(); }
            else return v;
        }
    }
    int Int() {
        const long long v = Expression();
        // The accepted range runs from INT32_MIN to UINT32_MAX. Unsigned values wrap into int:
        // 0xFFFFFFFF gives -1, and 0x80000000 gives INT32_MIN.
        if (v < INT32_MIN || v > static_cast<long long>(UINT32_MAX)) Fail("number out of range");
        return static_cast<int>(static_cast<int32_t>(static_cast<uint32_t>(v)));
    }
    // A style list: flags joined by '|', where "NOT flag" removes a flag (also one the
    // statement gives by default).
    DWORD Style(DWORD defaults) {
        // Each flag is read with Primary rather than Expression, so '+' joins flags the same way
        // '|' does: "1 + 1" gives 1. Starting from SS_LEFT | WS_GROUP, "NOT WS_GROUP | SS_NOTIFY"
        // removes WS_GROUP and then adds SS_NOTIFY.
        DWORD style = defaults;
        for (;;) {
            const bool remove = IsWord(Peek(), "NOT");
            if (remove) Next();
            const DWORD v = static_cast<DWORD>(Primary());
            style = remove ? (style & ~v) : (style | v);
            if (!IsPunct(Peek(), '|') && !IsPunct(Peek(), '+')) return style;
            Next();
        }
    }
    WORD Language() {
        const int primary = Int();
        ExpectComma();
        const int sub = Int();
        if (primary < 0 || primary > 0x3FF || sub < 0 || sub > 0x3F) Fail("language out of range");
        // The primary language takes the low 10 bits and the sub-language the next 6. For example,
        // LANG_ENGLISH, SUBLANG_ENGLISH_US gives (1 << 10) | 9 = 0x409.
        return static_cast<WORD>((sub << 10) | primary);
    }

    // Does a resource start at token i (its name at the start of a line, then a type keyword)?
    bool ResourceStartsAt(std::size_t i) const {
        if (i + 1 >= tokens_.size()) return false;
        const Token& t = tokens_[i];
        if (!t.lineStart) return false;
        // STRINGTABLE needs no name before it, so the keyword by itself marks a start.
        if (t.kind == Tok::Name && SameWord(t.text, "STRINGTABLE")) return true;
        const Token& type = tokens_[i + 1];
        return (t.kind == Tok::Number || t.kind == Tok::Name) && type.kind == Tok::Name &&
               type.line == t.line && IsOneOf(type.text, kTypeKeywords);
    }

    // Moves past the BEGIN ... END block that starts at the current token.
    void SkipBlock() {
        // depth counts the nested blocks entered. The method returns after the END that closes the
        // first BEGIN, or at the end of the tokens.
        int depth = 0;
        while (Peek().kind != Tok::End) {
            const Token& t = Next();
            if (IsBegin(t)) ++depth;
            else if (IsEnd(t) && --depth <= 0) return;
        }
    }
    // After a failure: past the failed statement's block, unless the next resource starts
    // before any block does (the failed one had none).
    void SkipFailed(std::size_t start) {
        // The scan restarts at the failed statement's first token and steps over it. Every failure
        // therefore advances by at least one token, and Read cannot loop forever.
        pos_ = start;
        Next();
        while (Peek().kind != Tok::End) {
            // When the failure came from inside a dialog's controls, the scan from the statement's
            // start reaches the dialog's BEGIN first. The whole block, nested blocks included, is
            // then skipped.
            if (ResourceStartsAt(pos_)) return;
            if (IsBegin(Peek())) {
                SkipBlock();
                return;
            }
            Next();
        }
    }

    void Statement() {
        const Token& t = Peek();
        if (IsWord(t, "LANGUAGE")) {
            context_ = "LANGUAGE";
            Next();
            // A LANGUAGE at the top level applies to every later resource that does not give its
            // own.
            language_ = Language();
            return;
        }
        if (IsWord(t, "STRINGTABLE")) {
            context_ = "string table";
            Next();
            StringTable();
            return;
        }
        // name type ...: the type is a resource keyword, or a type of the script's own (a
        // name or number) that names its file.
        const Token& second = Peek(1);
        const bool knownType = second.kind == Tok::Name && IsOneOf(second.text, kTypeKeywords);
        // A type of the script's own, followed by a file name, such as: 1 MYTYPE "data.bin".
        const bool ownType = (second.kind == Tok::Name || second.kind == Tok::Number) && Peek(2).kind == Tok::String;
        // The name and the type must be on the same line. That is also how ResourceStartsAt
        // recognises a resource during recovery.
        if ((t.kind == Tok::Number || t.kind == Tok::Name) && second.line == t.line && (knownType || ownType)) {
            const Token& name = Next();
            const Token& type = Next();
            if (type.kind == Tok::Name && (SameWord(type.text, "DIALOG") || SameWord(type.text, "DIALOGEX"))) {
                context_ = "dialog " + name.text;
                // Dialogs are stored by number, so a dialog named by a word cannot be kept.
                if (name.kind != Tok::Number) {
                    throw ReadFailure{"dialog names must be numbers", name.line};
                }
                Dialog(name, SameWord(type.text, "DIALOGEX"));
                return;
            }
            SkipOther(type);
            return;
        }
        Fail("expected a resource");
    }

    // A resource the stand-in has no use for: a file name on its line, or a block.
    void SkipOther(const Token& type) {
        while (Peek().kind == Tok::Name && IsOneOf(Peek().text, kMemoryOptions)) Next();
        const bool blockType = type.kind == Tok::Name && IsOneOf(type.text, kBlockTypes);
        // A type that does not use a block may be given as a file name on its line. Otherwise the
        // tokens up to the next BEGIN are passed over and that block is skipped.
        if (!blockType && Peek().kind == Tok::String) {
            Next();
            return;
        }
        while (Peek().kind != Tok::End && !IsBegin(Peek())) Next();
        SkipBlock();
    }

    void StringTable() {
        // A LANGUAGE inside the table changes only this table. The language_ in force for later
        // resources stays as it was.
        WORD language = language_;
        for (;;) {
            const Token& t = Peek();
            if (t.kind == Tok::Name && IsOneOf(t.text, kMemoryOptions)) {
                Next();
            } else if (IsWord(t, "LANGUAGE")) {
                Next();
                language = Language();
            } else if (IsWord(t, "CHARACTERISTICS") || IsWord(t, "VERSION")) {
                Next();
                // The value is read, then dropped.
                Int();
            } else {
                break;
            }
        }
        if (!IsBegin(Peek())) Fail("expected BEGIN");
        Next();
        // Entries are collected first, so a failure anywhere in the table adds none of its strings
        // to result_.
        std::vector<std::pair<UINT, StringResource>> entries;
        while (!IsEnd(Peek())) {
            const int line = Peek().line;
            const int id = Int();
            if (id < 0 || id > 0xFFFF) throw ReadFailure{"string id " + std::to_string(id) + " out of range", line};
            // The comma between the id and the text is optional.
            TakeComma();
            StringResource entry;
            entry.text = ExpectString("a string");
            entry.language = language;
            for (const auto& e : entries) {
                if (e.first == static_cast<UINT>(id)) throw ReadFailure{"string " + std::to_string(id) + " given twice", line};
            }
            entries.emplace_back(static_cast<UINT>(id), std::move(entry));
        }
        // Messages about a clash with an earlier table point at this table's END.
        const int endLine = Next().line;
        for (const auto& e : entries) {
            auto found = result_.strings.find(e.first);
            // Only the same id in the same language counts as a repeat. Another language may reuse
            // ids freely.
            if (found != result_.strings.end() && found->second.language == e.second.language) {
                throw ReadFailure{"string " + std::to_string(e.first) + " given twice", endLine};
            }
        }
        // Tables of other languages may give the same ids; the first language read is the one
        // the stand-in's user reads.
        for (auto& e : entries) result_.strings.emplace(e.first, std::move(e.second));
    }

    void Dialog(const Token& name, bool extended) {
        DialogTemplate d;
        d.id = static_cast<int>(name.number);
        d.extended = extended;
        d.language = language_;
        // Memory options may follow the type. After them comes the rectangle x, y, cx, cy.
        d.style = WS_POPUP | WS_BORDER | WS_SYSMENU;  // what a template without STYLE gets
        while (Peek().kind == Tok::Name && IsOneOf(Peek().text, kMemoryOptions)) Next();
        d.x = Int();
        ExpectComma();
        d.y = Int();
        ExpectComma();
        d.cx = Int();
        ExpectComma();
        d.cy = Int();
        // DIALOGEX may add a help id after the rectangle. It is read and dropped.
        if (extended && TakeComma()) Int();  // help id
        bool hasCaption = false, hasFont = false;
        for (;;) {
            const Token& t = Peek();
            if (IsBegin(t)) break;
            if (IsWord(t, "STYLE")) {
                Next();
                // STYLE replaces the default style completely. For example, STYLE WS_CHILD leaves
                // only WS_CHILD, apart from the bits that CAPTION and FONT add below.
                d.style = Style(0);
            } else if (IsWord(t, "EXSTYLE")) {
                Next();
                d.exStyle = Style(0);
            } else if (IsWord(t, "CAPTION")) {
                Next();
                d.caption = ExpectString("the caption text");
                hasCaption = true;
            } else if (IsWord(t, "FONT")) {
                Next();
                d.fontSize = Int();
                ExpectComma();
                d.fontName = ExpectString("the font name");
                hasFont = true;
                if (extended) {  // weight, italic, character set
                    // Up to three values may follow the font name. They are read, then dropped.
                    for (int k = 0; k < 3 && TakeComma(); ++k) Int();
                }
            } else if (IsWord(t, "LANGUAGE")) {
                Next();
                d.language = Language();
            } else if (IsWord(t, "CHARACTERISTICS") || IsWord(t, "VERSION")) {
                Next();
                Int();
            } else if (IsWord(t, "MENU") || IsWord(t, "CLASS")) {
                Next();
                if (Peek().kind != Tok::Name && Peek().kind != Tok::Number && Peek().kind != Tok::String) {
                    Fail("expected a name");
                }
                Next();
            } else {
                Fail("expected BEGIN or a dialog option");
            }
        }
        // As the resource compiler does: a caption gives the dialog its title bar, a font
        // makes the template carry it.
        if (hasCaption) d.style |= WS_CAPTION;
        if (hasFont) d.style |= DS_SETFONT;
        // The option loop ends only at a BEGIN, so this consumes it.
        Next();  // BEGIN
        while (!IsEnd(Peek())) d.controls.push_back(Control(extended));
        Next();  // END
        // The check runs after the whole template is read. The first dialog with an id is kept,
        // and the repeat is reported and skipped.
        if (result_.dialogs.count(d.id) != 0) throw ReadFailure{"dialog given twice", name.line};
        result_.dialogs.emplace(d.id, std::move(d));
    }

    // The text of a control: a string, or a number (an icon's id), kept as written.
    std::string ControlText() {
        const Token& t = Peek();
        if (t.kind == Tok::String) return Next().text;
        if (t.kind == Tok::Number) return Next().text;
        Fail("expected the control's text");
    }

    ControlTemplate Control(bool extended) {
        const Token& keyword = Peek();
        if (keyword.kind != Tok::Name) Fail("expected a control or END");
        ControlTemplate c;
        c.statement = keyword.text;
        // The keyword is upper-cased so it can match the table exactly while the script may use
        // any case.
        for (char& ch : c.statement) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        const int line = keyword.line;
        // The generic form takes text, id, class, style, and then the rectangle. Its style starts
        // from WS_CHILD | WS_VISIBLE, and NOT can remove either one.
        if (c.statement == "CONTROL") {
            Next();
            c.text = ControlText();
            ExpectComma();
            c.id = Int();
            ExpectComma();
            const Token& cls = Peek();
            // The class may be a string or a bare name. Either way it is brought to its canonical
            // spelling.
            if (cls.kind != Tok::String && cls.kind != Tok::Name) Fail("expected the control's class");
            c.className = CanonicalClass(Next().text);
            ExpectComma();
            c.style = Style(WS_CHILD | WS_VISIBLE);
            ExpectComma();
            Rectangle(c);
        } else {
            const ControlStatement* kind = nullptr;
            for (const ControlStatement& cs : kControlStatements) {
                if (c.statement == cs.statement) kind = &cs;
            }
            // An unknown control makes the whole dialog fail. SkipFailed then skips the dialog's
            // block.
            if (kind == nullptr) throw ReadFailure{"unknown control '" + keyword.text + "'", line};
            Next();
            c.className = kind->className;
            if (kind->hasText) {
                c.text = ControlText();
                ExpectComma();
            }
            c.id = Int();
            ExpectComma();
            Rectangle(c);
            // In the fixed forms, the text (if any), id and rectangle come first. An optional
            // style list after them changes the statement's default style.
            c.style = WS_CHILD | WS_VISIBLE | kind->defaults;
            if (TakeComma()) c.style = Style(c.style);
        }
        // Each form may end with an extended style. After that, a DIALOGEX control may also give a
        // help id, which is read and dropped.
        if (TakeComma()) {
            c.exStyle = Style(0);
            if (extended && TakeComma()) Int();  // help id
        }
        return c;
    }
    void Rectangle(ControlTemplate& c) {
        c.x = Int();
        ExpectComma();
        c.y = Int();
        ExpectComma();
        c.cx = Int();
        ExpectComma();
        c.cy = Int();
    }

    std::vector<Token> tokens_;
    std::size_t pos_ = 0;
    std::string source_;
    std::vector<std::string>& errors_;
    std::string context_;  // the resource being read, for messages
    // Starts at 0, which is the neutral language and sub-language. A top-level LANGUAGE sets it,
    // and it stays in force to the end of the script.
    WORD language_ = 0;    // the LANGUAGE in force
    ResourceSet result_;
};

}  // namespace

// Each call starts with a fresh Preprocessor, so #defines from one script never reach another. The
// whole text is lexed before the reader starts, and messages are appended to errors.
ResourceSet ReadResourceScript(const std::string& text, const std::string& sourceName,
                               const char* const* includes, std::vector<std::string>& errors) {
    Preprocessor pp;
    pp.includes = includes;
    Reader reader(Lex(text, pp), sourceName, errors);
    return reader.Read();
}

}  // namespace zetwin32
