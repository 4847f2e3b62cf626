/*
 * Reads JSON text strictly into a CJsonValue tree and writes a tree back as one compact line.
 * CJsonParser is a recursive-descent reader over a single position: ParseValue picks a branch by
 * the next character, each branch advances m_pos, and any error goes through Fail, which keeps a
 * message with its column and returns false so the whole call chain unwinds. Numbers are kept as
 * their exact source text, so a parsed number writes back unchanged and AsInteger converts only on
 * demand. The writer walks the tree recursively and applies the reader's own UTF-8 check to
 * strings, so its output always parses.
 */
#include "app/JsonValue.h"

#include <charconv>
#include <set>

namespace qrd {

namespace {

constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";  // U+FFFD

bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The length of the well-formed UTF-8 sequence at text[i], or 0 when there is none.
size_t Utf8SequenceLength(std::string_view text, size_t i) {
    // Bytes are read as unsigned so that values from 0x80 up compare correctly with the hex bounds
    // below.
    const auto at = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = at(i);
    if (lead < 0x80) return 1;
    size_t length = 0;
    // Only the second byte gets a narrowed range: E0 9F BF is refused as overlong, ED A0 80 as a
    // surrogate and F4 90 80 80 as above U+10FFFF.
    unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
    // Leads C0 and C1 fall to the else branch, since they could only begin overlong two-byte
    // forms; so do F5 to FF and stray continuation bytes.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;   // no overlong forms
        if (lead == 0xED) high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
    } else {
        return 0;
    }
    // The length is checked before any later byte is read, so a sequence cut off by the end of the
    // text gives 0 instead of reading past it.
    if (i + length > text.size() || at(i + 1) < low || at(i + 1) > high) return 0;
    for (size_t k = 2; k < length; ++k)
        if (!IsContinuation(at(i + k))) return 0;
    return length;
}

// Callers pass code points up to U+10FFFF with surrogates already refused; for example U+00E9
// gives C3 A9, since 0xE9 >> 6 is 3 and 0xE9 & 0x3F is 0x29.
void AppendUtf8(std::string& out, uint32_t codePoint) {
    if (codePoint < 0x80) {
        out += static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        out += static_cast<char>(0xC0 | (codePoint >> 6));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        out += static_cast<char>(0xE0 | (codePoint >> 12));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (codePoint >> 18));
        out += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
}

// A byte that starts no well-formed sequence becomes one U+FFFD and the scan resumes at the next
// byte, so the bytes C3 41 write U+FFFD and then A.
void WriteString(std::string& out, std::string_view text) {
    out += '"';
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) {
            const size_t length = Utf8SequenceLength(text, i);
            if (length == 0) {
                out += kReplacementCharacter;
                ++i;
            } else {
                out.append(text.substr(i, length));
                i += length;
            }
            continue;
        }
        ++i;
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            default:
                if (c < 0x20) {
                    constexpr char kHex[] = "0123456789abcdef";
                    out += "\\u00";
                    out += kHex[c >> 4];
                    out += kHex[c & 0xF];
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    out += '"';
}

// Items and members come out in stored order, with no white space between tokens.
void Write(std::string& out, const CJsonValue& value) {
    switch (value.GetKind()) {
        case CJsonValue::Kind::Null:
            out += "null";
            break;
        case CJsonValue::Kind::Bool:
            out += value.AsBool() ? "true" : "false";
            break;
        case CJsonValue::Kind::Number:
            // The stored text goes out verbatim, so a parsed "1.50" is written as "1.50", not
            // reformatted.
            out += value.Text();
            break;
        case CJsonValue::Kind::String:
            WriteString(out, value.Text());
            break;
        case CJsonValue::Kind::Array: {
            out += '[';
            bool first = true;
            for (const CJsonValue& item : value.Items()) {
                if (!first) out += ',';
                first = false;
                Write(out, item);
            }
            out += ']';
            break;
        }
        case CJsonValue::Kind::Object: {
            out += '{';
            bool first = true;
            for (const auto& [key, member] : value.Members()) {
                if (!first) out += ',';
                first = false;
                WriteString(out, key);
                out += ':';
                Write(out, member);
            }
            out += '}';
            break;
        }
    }
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

// As a friend of CJsonValue it fills m_kind, m_text, m_items and m_members directly.
class CJsonParser {
public:
    explicit CJsonParser(std::string_view text) : m_text(text) {}

    // Depth starts at 0 and each array or object adds one, so 32 nested containers parse and a
    // 33rd fails with "nested too deep".
    bool ParseDocument(CJsonValue& value) {
        SkipSpace();
        if (!ParseValue(value, 0)) return false;
        SkipSpace();
        // Fail returns false, so this is true only when nothing but white space follows the value.
        return m_pos == m_text.size() || Fail("text after the value");
    }
    const std::string& Error() const { return m_error; }

private:
    bool Fail(const char* what) {
        // The column counts bytes from 1, so each non-ASCII character before the error adds more
        // than one.
        m_error = std::string(what) + " at column " + std::to_string(m_pos + 1);
        return false;
    }
    bool AtEnd() const { return m_pos >= m_text.size(); }
    // At the end Peek gives '\0', which matches no case or digit, so the loops and switches stop
    // there without an end check of their own.
    char Peek() const { return AtEnd() ? '\0' : m_text[m_pos]; }
    void SkipSpace() {
        // Only these four JSON white-space characters are skipped; a form feed between tokens is
        // an error.
        while (!AtEnd() && (Peek() == ' ' || Peek() == '\t' || Peek() == '\n' || Peek() == '\r'))
            ++m_pos;
    }
    bool Literal(std::string_view word) {
        // substr clamps at the end of the text, so a cut-off "tru" compares unequal and fails
        // rather than reading past it.
        if (m_text.substr(m_pos, word.size()) != word) return Fail("unknown word");
        m_pos += word.size();
        return true;
    }

    bool ParseValue(CJsonValue& value, int depth) {
        if (AtEnd()) return Fail("value missing");
        switch (Peek()) {
            case '{':
                return ParseObject(value, depth + 1);
            case '[':
                return ParseArray(value, depth + 1);
            case '"':
                value.m_kind = CJsonValue::Kind::String;
                return ParseString(value.m_text);
            case 't':
                // The value is set before the word is checked; on failure it is thrown away, since
                // ParseJson parses into a local.
                value = CJsonValue::Bool(true);
                return Literal("true");
            case 'f':
                value = CJsonValue::Bool(false);
                return Literal("false");
            case 'n':
                value = CJsonValue();
                return Literal("null");
            default:
                return ParseNumber(value);
        }
    }

    // Grammar: an optional minus, a lone 0 or a run of digits, an optional fraction and an
    // optional exponent; a leading '+' or '.' fails here. "01" reads only "0" and the caller then
    // fails on the "1", for example with "text after the value". No range is checked, so "1e999"
    // is kept as text.
    bool ParseNumber(CJsonValue& value) {
        const size_t start = m_pos;
        if (Peek() == '-') ++m_pos;
        if (Peek() == '0') {
            ++m_pos;
        } else if (IsDigit(Peek())) {
            while (IsDigit(Peek())) ++m_pos;
        } else {
            return Fail("unexpected character");
        }
        if (Peek() == '.') {
            ++m_pos;
            if (!IsDigit(Peek())) return Fail("digit missing after the point");
            while (IsDigit(Peek())) ++m_pos;
        }
        if (Peek() == 'e' || Peek() == 'E') {
            ++m_pos;
            if (Peek() == '+' || Peek() == '-') ++m_pos;
            if (!IsDigit(Peek())) return Fail("digit missing in the exponent");
            while (IsDigit(Peek())) ++m_pos;
        }
        value = CJsonValue();
        value.m_kind = CJsonValue::Kind::Number;
        value.m_text = std::string(m_text.substr(start, m_pos - start));
        return true;
    }

    // Exactly four hex digits are read, most significant first: "00e9" gives 0xE9.
    bool ParseHex4(uint32_t& unit) {
        if (m_pos + 4 > m_text.size()) return Fail("\\u escape cut short");
        unit = 0;
        for (int k = 0; k < 4; ++k) {
            const char c = m_text[m_pos++];
            unit <<= 4;
            if (IsDigit(c)) {
                unit |= static_cast<uint32_t>(c - '0');
            } else if (c >= 'a' && c <= 'f') {
                unit |= static_cast<uint32_t>(c - 'a' + 10);
            } else if (c >= 'A' && c <= 'F') {
                unit |= static_cast<uint32_t>(c - 'A' + 10);
            } else {
                return Fail("bad \\u escape");
            }
        }
        return true;
    }

    bool ParseEscape(std::string& out) {
        // m_pos is on the character after the backslash; at the end Peek gives '\0', which fails
        // as a bad escape.
        const char c = Peek();
        ++m_pos;
        switch (c) {
            case '"':
                out += '"';
                return true;
            case '\\':
                out += '\\';
                return true;
            case '/':
                out += '/';
                return true;
            case 'b':
                out += '\b';
                return true;
            case 'f':
                out += '\f';
                return true;
            case 'n':
                out += '\n';
                return true;
            case 'r':
                out += '\r';
                return true;
            case 't':
                out += '\t';
                return true;
            case 'u':
                break;
            default:
                return Fail("bad escape");
        }
        uint32_t unit = 0;
        if (!ParseHex4(unit)) return false;
        // A low half is accepted only right after a high half, which the branch below consumes.
        if (unit >= 0xDC00 && unit <= 0xDFFF) return Fail("lone low surrogate");
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            uint32_t low = 0;
            if (m_text.substr(m_pos, 2) != "\\u") return Fail("lone high surrogate");
            m_pos += 2;
            if (!ParseHex4(low)) return false;
            if (low < 0xDC00 || low > 0xDFFF) return Fail("lone high surrogate");
            unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
        }
        AppendUtf8(out, unit);
        return true;
    }

    // Raw bytes below 0x20 are refused, and non-ASCII bytes must pass the same UTF-8 check the
    // writer uses; out is cleared first, so a reused key string starts empty.
    bool ParseString(std::string& out) {
        ++m_pos;  // the opening quote
        out.clear();
        for (;;) {
            if (AtEnd()) return Fail("string not closed");
            const unsigned char c = static_cast<unsigned char>(Peek());
            if (c == '"') {
                ++m_pos;
                return true;
            }
            if (c == '\\') {
                ++m_pos;
                if (!ParseEscape(out)) return false;
            } else if (c < 0x20) {
                return Fail("control character in a string");
            } else if (c < 0x80) {
                out += static_cast<char>(c);
                ++m_pos;
            } else {
                const size_t length = Utf8SequenceLength(m_text, m_pos);
                if (length == 0) return Fail("not UTF-8");
                out.append(m_text.substr(m_pos, length));
                m_pos += length;
            }
        }
    }

    bool ParseArray(CJsonValue& value, int depth) {
        // Checked on entry, so the limit counts the container itself.
        if (depth > kJsonMaxDepth) return Fail("nested too deep");
        value = CJsonValue::Array();
        ++m_pos;
        SkipSpace();
        // An empty array is accepted here; after a comma another value is required, so "[1,]"
        // fails in ParseNumber with "unexpected character".
        if (Peek() == ']') {
            ++m_pos;
            return true;
        }
        for (;;) {
            SkipSpace();
            CJsonValue item;
            if (!ParseValue(item, depth)) return false;
            value.m_items.push_back(std::move(item));
            SkipSpace();
            if (Peek() == ']') {
                ++m_pos;
                return true;
            }
            if (Peek() != ',') return Fail("',' or ']' expected");
            ++m_pos;
        }
    }

    bool ParseObject(CJsonValue& value, int depth) {
        if (depth > kJsonMaxDepth) return Fail("nested too deep");
        value = CJsonValue::Object();
        ++m_pos;
        SkipSpace();
        if (Peek() == '}') {
            ++m_pos;
            return true;
        }
        std::set<std::string> keys;
        for (;;) {
            SkipSpace();
            if (Peek() != '"') return Fail("member name expected");
            std::string key;
            if (!ParseString(key)) return false;
            if (!keys.insert(key).second) return Fail("member named twice");
            SkipSpace();
            if (Peek() != ':') return Fail("':' expected");
            ++m_pos;
            SkipSpace();
            CJsonValue member;
            if (!ParseValue(member, depth)) return false;
            value.m_members.emplace_back(std::move(key), std::move(member));
            SkipSpace();
            if (Peek() == '}') {
                ++m_pos;
                return true;
            }
            if (Peek() != ',') return Fail("',' or '}' expected");
            ++m_pos;
        }
    }

    std::string_view m_text;
    size_t m_pos = 0;
    std::string m_error;
};

CJsonValue CJsonValue::Bool(bool value) {
    CJsonValue v;
    v.m_kind = Kind::Bool;
    v.m_bool = value;
    return v;
}

CJsonValue CJsonValue::Integer(int64_t value) {
    CJsonValue v;
    v.m_kind = Kind::Number;
    v.m_text = std::to_string(value);
    return v;
}

CJsonValue CJsonValue::String(std::string text) {
    CJsonValue v;
    v.m_kind = Kind::String;
    v.m_text = std::move(text);
    return v;
}

CJsonValue CJsonValue::Array() {
    CJsonValue v;
    v.m_kind = Kind::Array;
    return v;
}

CJsonValue CJsonValue::Object() {
    CJsonValue v;
    v.m_kind = Kind::Object;
    return v;
}

std::optional<int64_t> CJsonValue::AsInteger() const {
    // Any fraction or exponent refuses the number, even "1.0" or "1e2"; from_chars refuses values
    // beyond int64_t such as "9223372036854775808", and the end check refuses trailing text.
    if (m_kind != Kind::Number || m_text.find_first_of(".eE") != std::string::npos) return {};
    int64_t value = 0;
    const char* end = m_text.data() + m_text.size();
    const auto [ptr, ec] = std::from_chars(m_text.data(), end, value);
    if (ec != std::errc() || ptr != end) return {};
    return value;
}

const CJsonValue* CJsonValue::Find(std::string_view key) const {
    // Linear search in member order; an object built with Set may hold a name twice, and then the
    // first one wins.
    for (const auto& [name, value] : m_members)
        if (name == key) return &value;
    return nullptr;
}

// The returned reference lasts only until the next Add, since the vector may reallocate; the same
// holds for Set below.
CJsonValue& CJsonValue::Add(CJsonValue item) {
    m_items.push_back(std::move(item));
    return m_items.back();
}

CJsonValue& CJsonValue::Set(std::string key, CJsonValue value) {
    m_members.emplace_back(std::move(key), std::move(value));
    return m_members.back().second;
}

bool ParseJson(std::string_view text, CJsonValue& value, std::string& error) {
    CJsonParser parser(text);
    CJsonValue parsed;
    // The caller's value is replaced only on success; on failure it keeps what it held and error
    // says why.
    if (!parser.ParseDocument(parsed)) {
        error = parser.Error();
        return false;
    }
    value = std::move(parsed);
    return true;
}

std::string WriteJson(const CJsonValue& value) {
    std::string out;
    Write(out, value);
    return out;
}

}  // namespace qrd
