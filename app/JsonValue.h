// A small JSON value for the one-line records the installer keeps: parsed strictly
// (RFC 8259, UTF-8 only, no duplicate keys) and written compactly on one line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qrd {

class CJsonValue {
public:
    enum class Kind { Null, Bool, Number, String, Array, Object };

    CJsonValue() = default;
    static CJsonValue Bool(bool value);
    // A whole number, written as such.
    static CJsonValue Integer(int64_t value);
    static CJsonValue String(std::string text);
    static CJsonValue Array();
    static CJsonValue Object();

    Kind GetKind() const { return m_kind; }
    bool IsNull() const { return m_kind == Kind::Null; }
    bool AsBool() const { return m_bool; }
    // A number's text as read or written ("12", "-3.5e2"); a string's text, unescaped.
    const std::string& Text() const { return m_text; }
    // The number as an integer when it is one within range.
    std::optional<int64_t> AsInteger() const;
    const std::vector<CJsonValue>& Items() const { return m_items; }
    const std::vector<std::pair<std::string, CJsonValue>>& Members() const { return m_members; }
    // An object's member, or null when it has none of that name.
    const CJsonValue* Find(std::string_view key) const;

    // Building: an array's next item, an object's next member (names are not checked).
    CJsonValue& Add(CJsonValue item);
    CJsonValue& Set(std::string key, CJsonValue value);

    bool operator==(const CJsonValue& other) const = default;

private:
    friend class CJsonParser;

    Kind m_kind = Kind::Null;
    bool m_bool = false;
    std::string m_text;
    std::vector<CJsonValue> m_items;
    std::vector<std::pair<std::string, CJsonValue>> m_members;
};

// Deepest nesting a parsed text may have.
inline constexpr int kJsonMaxDepth = 32;

// Parses the whole text as one value (white space around it allowed). False with
// error set ("bad escape at column 17") when it is not one.
bool ParseJson(std::string_view text, CJsonValue& value, std::string& error);

// The value on one line, without white space. Bytes of strings that are not UTF-8 are
// written as U+FFFD, so that the line always parses.
std::string WriteJson(const CJsonValue& value);

}  // namespace qrd
