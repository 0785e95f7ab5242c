/*
 * Parses a registry script into roots of CRegEntry trees without touching the registry. CTokenizer
 * reads one token ahead: it splits on blanks, turns doubled quotes into one and expands %NAME%
 * replacements as it goes. CParser pulls tokens from it and builds entries recursively, one
 * ParseEntries call per brace level. Every syntax error goes through SyntaxError;
 * ParseRegistryScript catches it into its result and empties the output.
 */
#include "com/RegistryScript.h"

#include "com/Boundary.h"
#include "com/Result.h"

namespace zav {

namespace {

// Deeper nesting than any real script; bounds the parser's recursion.
constexpr int kMaxDepth = 64;

bool EqualNoCase(const std::wstring& a, const wchar_t* b)
{
    // Ordinal and without case, so the result does not depend on the thread locale.
    return ::CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b, -1, TRUE) == CSTR_EQUAL;
}

bool IsBlank(wchar_t c)
{
    return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n' || c == L'\v' || c == L'\f';
}

[[noreturn]] void SyntaxError() { ThrowHResult(DISP_E_EXCEPTION); }

struct CToken
{
    // True only for the token read past the end of the script.
    bool end = true;
    // Set for 'quoted' tokens, so that quoted keywords and braces are read as plain names or
    // values.
    bool quoted = false;
    std::wstring text;
};

// Splits the script into blank-separated tokens; 'quoted' tokens may hold
// blanks, and '' inside them is one quote.
class CTokenizer
{
public:
    CTokenizer(const wchar_t* script, const RegReplacements& replacements)
        : m_p(script), m_replacements(replacements)
    {
        // The first token is read at construction, so Peek works at once and a bad first token
        // throws before any parsing.
        m_next = Read();
    }

    const CToken& Peek() const { return m_next; }

    CToken Take()
    {
        CToken t = std::move(m_next);
        m_next = Read();
        return t;
    }

private:
    CToken Read()
    {
        CToken t;
        while (IsBlank(*m_p))
            ++m_p;
        if (*m_p == L'\0')
            return t;
        t.end = false;
        if (*m_p == L'\'') {
            t.quoted = true;
            ReadQuoted(t.text);
        } else {
            ReadBare(t.text);
        }
        return t;
    }

    void ReadQuoted(std::wstring& text)
    {
        ++m_p;
        for (;;) {
            const wchar_t c = *m_p;
            if (c == L'\0')
                SyntaxError();
            if (c == L'\'') {
                // Example: 'it''s' yields it's; a quote followed by anything other than another
                // quote closes the token.
                if (m_p[1] != L'\'')
                    break;
                text += L'\'';
                m_p += 2;
            } else if (c == L'%') {
                AppendReplacement(text);
            } else {
                text += c;
                ++m_p;
            }
        }
        ++m_p;
        // A closing quote must end the token, so 'a'b is a syntax error rather than two tokens.
        if (*m_p != L'\0' && !IsBlank(*m_p))
            SyntaxError();
    }

    void ReadBare(std::wstring& text)
    {
        while (*m_p != L'\0' && !IsBlank(*m_p)) {
            // A quote may only open a token; a bare word such as ab'c is refused.
            if (*m_p == L'\'')
                SyntaxError();
            if (*m_p == L'%') {
                AppendReplacement(text);
            } else {
                text += *m_p;
                ++m_p;
            }
        }
    }

    // m_p is on the opening percent sign.
    void AppendReplacement(std::wstring& text)
    {
        const wchar_t* close = m_p + 1;
        while (*close != L'\0' && *close != L'%')
            ++close;
        if (*close == L'\0')
            SyntaxError();
        // The name runs to the next percent sign. An empty name comes from %% and yields one
        // literal percent, so a%%b gives a%b.
        const std::wstring name(m_p + 1, close);
        if (name.empty()) {
            text += L'%';
        } else {
            const std::wstring* value = FindReplacement(m_replacements, name);
            if (!value)
                SyntaxError();
            // The value goes straight into the token text, so blanks, quotes or percent signs
            // inside it are never read as script.
            text += *value;
        }
        m_p = close + 1;
    }

    const wchar_t* m_p;
    const RegReplacements& m_replacements;
    CToken m_next;
};

bool IsSymbol(const CToken& t, const wchar_t* symbol)
{
    // Symbols and keywords count only when unquoted, so '{' is a one-character name, not a brace.
    return !t.end && !t.quoted && t.text == symbol;
}

bool IsWord(const CToken& t, const wchar_t* word)
{
    return !t.end && !t.quoted && EqualNoCase(t.text, word);
}

HKEY RootFromName(const CToken& t)
{
    static const struct
    {
        const wchar_t* shortName;
        const wchar_t* longName;
        HKEY root;
    } kRoots[] = {
        {L"HKCR", L"HKEY_CLASSES_ROOT", HKEY_CLASSES_ROOT},
        {L"HKCU", L"HKEY_CURRENT_USER", HKEY_CURRENT_USER},
        {L"HKLM", L"HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE},
        {L"HKU", L"HKEY_USERS", HKEY_USERS},
        {L"HKCC", L"HKEY_CURRENT_CONFIG", HKEY_CURRENT_CONFIG},
    };
    for (const auto& r : kRoots) {
        // Either the short or the long name matches, without case; any other token is an error.
        if (IsWord(t, r.shortName) || IsWord(t, r.longName))
            return r.root;
    }
    SyntaxError();
}

class CParser
{
public:
    CParser(const wchar_t* script, const RegReplacements& replacements) : m_tokens(script, replacements) {}

    void ParseScript(std::vector<CRegRoot>& roots)
    {
        // Each root is a root name followed by a braced list; a script may hold any number of
        // roots, or none.
        while (!m_tokens.Peek().end) {
            CRegRoot root;
            root.root = RootFromName(m_tokens.Take());
            Expect(L"{");
            ParseEntries(root.entries, 1);
            roots.push_back(std::move(root));
        }
    }

private:
    // Reads entries up to and including the closing brace.
    void ParseEntries(std::vector<CRegEntry>& entries, int depth)
    {
        // Root entries are depth 1, so nesting deeper than 64 brace levels is refused before the
        // recursion grows further.
        if (depth > kMaxDepth)
            SyntaxError();
        for (;;) {
            CToken t = m_tokens.Take();
            if (t.end)
                SyntaxError();
            if (IsSymbol(t, L"}"))
                return;
            CRegEntry entry;
            if (IsWord(t, L"val")) {
                entry.isValue = true;
                entry.name = Name(m_tokens.Take());
                Expect(L"=");
                entry.data = ParseData();
                entries.push_back(std::move(entry));
                continue;
            }
            entry.flag = Flag(t);
            // With no flag, the token already read is the name; after a flag, the name is the next
            // token.
            entry.name = Name(entry.flag == RegKeyFlag::None ? std::move(t) : m_tokens.Take());
            // A key's data and body are both optional, but the data must come before the body.
            if (IsSymbol(m_tokens.Peek(), L"=")) {
                m_tokens.Take();
                entry.data = ParseData();
            }
            const bool hasBody = IsSymbol(m_tokens.Peek(), L"{");
            if (hasBody) {
                m_tokens.Take();
                ParseEntries(entry.children, depth + 1);
            }
            // A key that is only deleted has nothing to write.
            if (entry.flag == RegKeyFlag::Delete && (entry.data || hasBody))
                SyntaxError();
            entries.push_back(std::move(entry));
        }
    }

    static RegKeyFlag Flag(const CToken& t)
    {
        if (IsWord(t, L"NoRemove"))
            return RegKeyFlag::NoRemove;
        if (IsWord(t, L"ForceRemove"))
            return RegKeyFlag::ForceRemove;
        if (IsWord(t, L"Delete"))
            return RegKeyFlag::Delete;
        return RegKeyFlag::None;
    }

    // Key and value names are one path component each, so that removing a
    // key never leaves an unnamed parent behind. Keywords must be quoted to
    // serve as names.
    static std::wstring Name(CToken t)
    {
        if (t.end || t.text.empty() || t.text.find(L'\\') != std::wstring::npos)
            SyntaxError();
        // Example: HKCR { val = s 'x' } fails because = cannot be a name, while HKCR { 'val' = s
        // 'x' } sets the default value of a key named val.
        if (!t.quoted && (t.text == L"{" || t.text == L"}" || t.text == L"=" || IsWord(t, L"val") ||
                          Flag(t) != RegKeyFlag::None))
            SyntaxError();
        return std::move(t.text);
    }

    CRegData ParseData()
    {
        const CToken type = m_tokens.Take();
        const CToken value = m_tokens.Take();
        // A structural symbol in the value position means the data was left out.
        if (value.end || IsSymbol(value, L"{") || IsSymbol(value, L"}") || IsSymbol(value, L"="))
            SyntaxError();
        CRegData data;
        if (IsWord(type, L"s")) {
            data.type = REG_SZ;
            const auto* bytes = reinterpret_cast<const BYTE*>(value.text.c_str());
            // REG_SZ data includes the terminating null, so 'abc' becomes 4 wide characters, or 8
            // bytes.
            data.bytes.assign(bytes, bytes + (value.text.size() + 1) * sizeof(wchar_t));
        } else if (IsWord(type, L"d")) {
            data.type = REG_DWORD;
            const DWORD n = ParseDword(value.text);
            const auto* bytes = reinterpret_cast<const BYTE*>(&n);
            data.bytes.assign(bytes, bytes + sizeof(n));
        } else if (IsWord(type, L"b")) {
            data.type = REG_BINARY;
            data.bytes = ParseBinary(value.text);
        } else {
            SyntaxError();
        }
        return data;
    }

    static int HexDigit(wchar_t c)
    {
        if (c >= L'0' && c <= L'9')
            return c - L'0';
        if (c >= L'a' && c <= L'f')
            return c - L'a' + 10;
        if (c >= L'A' && c <= L'F')
            return c - L'A' + 10;
        return -1;
    }

    // Decimal, or hexadecimal after 0x; anything beyond 32 bits is refused.
    static DWORD ParseDword(const std::wstring& text)
    {
        // Example: 0x1F gives 31. A lone 0x has size 2, so it is read as decimal and fails on the
        // x.
        const bool hex = text.size() > 2 && text[0] == L'0' && (text[1] == L'x' || text[1] == L'X');
        const unsigned base = hex ? 16 : 10;
        if (text.empty())
            SyntaxError();
        unsigned long long n = 0;
        for (size_t i = hex ? 2 : 0; i < text.size(); ++i) {
            const int digit = HexDigit(text[i]);
            if (digit < 0 || static_cast<unsigned>(digit) >= base)
                SyntaxError();
            n = n * base + static_cast<unsigned>(digit);
            // The check runs after every digit, so 4294967296 fails on its last digit, and the
            // 64-bit accumulator cannot overflow before that.
            if (n > 0xFFFFFFFFull)
                SyntaxError();
        }
        return static_cast<DWORD>(n);
    }

    static std::vector<BYTE> ParseBinary(const std::wstring& text)
    {
        // Each byte takes two hex digits: 0aFF gives 0x0A 0xFF, an odd count is refused, and an
        // empty value gives no bytes.
        if (text.size() % 2 != 0)
            SyntaxError();
        std::vector<BYTE> bytes;
        bytes.reserve(text.size() / 2);
        for (size_t i = 0; i < text.size(); i += 2) {
            const int hi = HexDigit(text[i]);
            const int lo = HexDigit(text[i + 1]);
            if (hi < 0 || lo < 0)
                SyntaxError();
            bytes.push_back(static_cast<BYTE>(hi * 16 + lo));
        }
        return bytes;
    }

    void Expect(const wchar_t* symbol)
    {
        if (!IsSymbol(m_tokens.Take(), symbol))
            SyntaxError();
    }

    CTokenizer m_tokens;
};

} // namespace

const std::wstring* FindReplacement(const RegReplacements& replacements, const std::wstring& name)
{
    for (const auto& r : replacements) {
        // Lookup ignores case, so %module% finds a replacement added as MODULE.
        if (EqualNoCase(r.first, name.c_str()))
            return &r.second;
    }
    return nullptr;
}

HRESULT ParseRegistryScript(const wchar_t* script, const RegReplacements& replacements,
                            std::vector<CRegRoot>& roots)
{
    // The output is emptied first and again on failure, so it holds either a whole script or
    // nothing.
    roots.clear();
    if (!script)
        return E_INVALIDARG;
    const HRESULT hr = CatchHResult([&] {
        CParser(script, replacements).ParseScript(roots);
        return S_OK;
    });
    if (FAILED(hr))
        roots.clear();
    return hr;
}

} // namespace zav
