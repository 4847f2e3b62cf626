/*
 * Turns each press record into one JSON line for the history file and reads such lines back.
 * FormatPressRecord writes a fixed set of members, with empty strings and zeros as null;
 * ParsePressRecord reads them through CMemberReader, which checks each member's kind and range and
 * stops at the first that does not fit, leaving its reason. ReadPressHistory splits a file's text
 * into lines and keeps the records that parse, with a numbered warning for each damaged line, and
 * AppendPressRecord makes sure the folder exists before appending one formatted line.
 */
#include "app/PressHistory.h"

#include <array>
#include <limits>
#include <system_error>

#include "app/JsonValue.h"
#include "platform/AppendFile.h"

namespace qrd {

namespace {

// StepName indexes this by the UpdateStep value, so the names follow the enum's order.
constexpr std::array<std::string_view, kUpdateStepCount> kStepNames = {
    "read settings", "EE loader",      "write settings", "EEPROM",
    "flash",         "check settings", "verify flash",
};

// The reader treats null as absent, so an empty string writes as null and reads back as an empty
// string.
CJsonValue StringOrNull(const std::string& text) {
    return text.empty() ? CJsonValue() : CJsonValue::String(text);
}

// Zero writes as null, and the reader then leaves the field as a fresh record has it.
CJsonValue IntegerOrNull(int64_t value) {
    return value == 0 ? CJsonValue() : CJsonValue::Integer(value);
}

CJsonValue StringArray(const std::vector<std::string>& texts) {
    CJsonValue array = CJsonValue::Array();
    for (const std::string& text : texts) array.Add(CJsonValue::String(text));
    return array;
}

// Reads the members of one object into a record's fields; the first member that does not
// fit leaves its reason.
class CMemberReader {
public:
    // The prefix goes before each key in a reason, so a bad step duration reads "step ms out of
    // range" and a missing one "no step ms".
    CMemberReader(const CJsonValue& object, std::string& reason, std::string prefix = {})
        : m_object(object), m_reason(reason), m_prefix(std::move(prefix)) {}

    // required: the member must be there (and not null).
    bool String(const char* key, std::string& out, bool required = false) {
        const CJsonValue* value = m_object.Find(key);
        // A null member counts as absent, so it passes unless required.
        if (!value || value->IsNull()) return !required || Missing(key);
        if (value->GetKind() != CJsonValue::Kind::String) return Wrong(key, "not a string");
        out = value->Text();
        return true;
    }
    template <class Int>
    bool Integer(const char* key, Int& out, int64_t low, int64_t high, bool required = false) {
        const CJsonValue* value = m_object.Find(key);
        // The range is checked on the 64-bit value before the cast, so the cast cannot wrap; "ms":
        // -1 gives "ms out of range" and 2.5 gives "ms not a whole number".
        if (!value || value->IsNull()) return !required || Missing(key);
        const std::optional<int64_t> number = value->AsInteger();
        if (!number) return Wrong(key, "not a whole number");
        if (*number < low || *number > high) return Wrong(key, "out of range");
        out = static_cast<Int>(*number);
        return true;
    }
    bool Bool(const char* key, bool& out) {
        const CJsonValue* value = m_object.Find(key);
        // Absent or null leaves out as it was.
        if (!value || value->IsNull()) return true;
        if (value->GetKind() != CJsonValue::Kind::Bool) return Wrong(key, "not true or false");
        out = value->AsBool();
        return true;
    }
    bool Strings(const char* key, std::vector<std::string>& out) {
        const CJsonValue* value = m_object.Find(key);
        if (!value || value->IsNull()) return true;
        if (value->GetKind() != CJsonValue::Kind::Array) return Wrong(key, "not a list");
        // Items are appended as they are read, so a failure leaves earlier ones in out;
        // ParsePressRecord then drops them with the whole record.
        for (const CJsonValue& item : value->Items()) {
            if (item.GetKind() != CJsonValue::Kind::String) return Wrong(key, "holds a non-string");
            out.push_back(item.Text());
        }
        return true;
    }
    // The member when it is an object; null when absent; false (reason set) otherwise.
    bool Object(const char* key, const CJsonValue*& out) {
        out = m_object.Find(key);
        if (!out || out->IsNull()) {
            out = nullptr;
            return true;
        }
        // Wrong runs, and sets the reason, only when the member is present with another kind.
        return out->GetKind() == CJsonValue::Kind::Object || Wrong(key, "not an object");
    }
    bool Array(const char* key, const CJsonValue*& out) {
        out = m_object.Find(key);
        if (!out || out->IsNull()) {
            out = nullptr;
            return true;
        }
        return out->GetKind() == CJsonValue::Kind::Array || Wrong(key, "not a list");
    }

private:
    bool Missing(const char* key) {
        m_reason = "no " + m_prefix + key;
        return false;
    }
    bool Wrong(const char* key, const char* what) {
        m_reason = m_prefix + key + " " + what;
        return false;
    }

    const CJsonValue& m_object;
    std::string& m_reason;
    std::string m_prefix;
};

// Upper bounds for the fields read with Integer; every lower bound passed is 0.
constexpr int64_t kMaxU32 = std::numeric_limits<uint32_t>::max();
constexpr int64_t kMaxInt = std::numeric_limits<int>::max();

bool ParseSteps(const CJsonValue& steps, std::vector<PressStep>& out, std::string& reason) {
    for (const CJsonValue& item : steps.Items()) {
        if (item.GetKind() != CJsonValue::Kind::Object) {
            reason = "a step is not an object";
            return false;
        }
        PressStep step;
        CMemberReader reader(item, reason, "step ");
        // A step needs its name and duration; "check" may be left out.
        if (!reader.String("step", step.name, true) || !reader.Bool("check", step.checkOnly) ||
            !reader.Integer("ms", step.ms, 0, kMaxU32, true))
            return false;
        out.push_back(std::move(step));
    }
    return true;
}

bool IsBlank(std::string_view line) {
    // An empty line, or one of only spaces, tabs and carriage returns, counts as blank.
    return line.find_first_not_of(" \t\r") == std::string_view::npos;
}

}  // namespace

std::string_view StepName(UpdateStep step) {
    const auto index = static_cast<size_t>(step);
    // Values beyond the table get the generic "step".
    return index < kStepNames.size() ? kStepNames[index] : "step";
}

std::string FormatPressRecord(const PressRecord& record) {
    // Members go out in this fixed order, one line per record; "found" is null when no unit was
    // found, and "steps", "backups" and "journals" are always arrays, even when empty.
    CJsonValue line = CJsonValue::Object();
    line.Set("time", CJsonValue::String(record.time));
    line.Set("version", CJsonValue::String(record.version));
    line.Set("port", StringOrNull(record.port));
    line.Set("device", StringOrNull(record.device));
    line.Set("baud", IntegerOrNull(record.baud));
    CJsonValue found;
    if (record.found) {
        found = CJsonValue::Object();
        found.Set("state", StringOrNull(record.found->state));
        found.Set("model", StringOrNull(record.found->model));
        found.Set("loader", IntegerOrNull(record.found->loaderVersion));
        found.Set("board", StringOrNull(record.found->board));
    }
    line.Set("found", std::move(found));
    line.Set("route", CJsonValue::String(record.route));
    CJsonValue& steps = line.Set("steps", CJsonValue::Array());
    for (const PressStep& step : record.steps) {
        CJsonValue& item = steps.Add(CJsonValue::Object());
        item.Set("step", CJsonValue::String(step.name));
        item.Set("check", CJsonValue::Bool(step.checkOnly));
        item.Set("ms", CJsonValue::Integer(step.ms));
    }
    line.Set("ms", CJsonValue::Integer(record.ms));
    line.Set("status", CJsonValue::String(record.status));
    line.Set("outcome", CJsonValue::Integer(record.outcome));
    line.Set("backups", StringArray(record.backups));
    line.Set("journals", StringArray(record.journals));
    return WriteJson(line);
}

bool ParsePressRecord(std::string_view line, PressRecord& record, std::string& reason) {
    CJsonValue value;
    if (!ParseJson(line, value, reason)) return false;
    if (value.GetKind() != CJsonValue::Kind::Object) {
        reason = "not an object";
        return false;
    }
    PressRecord parsed;
    CMemberReader reader(value, reason);
    const CJsonValue* found = nullptr;
    const CJsonValue* steps = nullptr;
    // Members are checked in this order, so the first one that fails decides the reason; time,
    // version, status and outcome are required.
    if (!reader.String("time", parsed.time, true) ||
        !reader.String("version", parsed.version, true) || !reader.String("port", parsed.port) ||
        !reader.String("device", parsed.device) ||
        !reader.Integer("baud", parsed.baud, 0, kMaxU32) || !reader.Object("found", found) ||
        !reader.String("route", parsed.route) || !reader.Array("steps", steps) ||
        !reader.Integer("ms", parsed.ms, 0, kMaxU32) ||
        !reader.String("status", parsed.status, true) ||
        !reader.Integer("outcome", parsed.outcome, 0, kMaxInt, true) ||
        !reader.Strings("backups", parsed.backups) || !reader.Strings("journals", parsed.journals))
        return false;
    if (found) {
        FoundUnit unit;
        // The found unit's members get the "found " prefix, as in "found loader out of range".
        CMemberReader members(*found, reason, "found ");
        if (!members.String("state", unit.state) || !members.String("model", unit.model) ||
            !members.Integer("loader", unit.loaderVersion, 0, kMaxInt) ||
            !members.String("board", unit.board))
            return false;
        parsed.found = std::move(unit);
    }
    if (steps && !ParseSteps(*steps, parsed.steps, reason)) return false;
    // The record is written only when every member has fit; on failure it keeps its old content.
    record = std::move(parsed);
    return true;
}

PressHistory ReadPressHistory(std::string_view text, const std::string& fileName) {
    PressHistory history;
    size_t pos = 0;
    // Blank and damaged lines are counted too, so each warning names the real file line: for
    // fileName "h", a third line without its time warns "h:3: damaged line skipped (no time)".
    int lineNumber = 0;
    for (;;) {
        const size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) break;  // unterminated: still being written
        ++lineNumber;
        std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);  // edited on Windows
        if (IsBlank(line)) continue;
        PressRecord record;
        std::string reason;
        if (ParsePressRecord(line, record, reason)) {
            history.records.push_back(std::move(record));
            // lines holds the text of each kept record, carriage return removed, at the same index
            // as its record.
            history.lines.emplace_back(line);
        } else {
            history.warnings.push_back(fileName + ":" + std::to_string(lineNumber) +
                                       ": damaged line skipped (" + reason + ")");
        }
    }
    return history;
}

int AppendPressRecord(const std::filesystem::path& folder, const PressRecord& record,
                      std::string& error) {
    std::error_code ec;
    // create_directories succeeds when the folder already exists, so only a real failure stops the
    // append.
    std::filesystem::create_directories(folder, ec);
    if (ec) {
        error = "cannot create " + folder.string() + ": " + ec.message();
        // Returns 0 with error set when the folder cannot be made, before anything is written.
        return 0;
    }
    // Otherwise the result is whatever AppendLineToFile returns for the formatted line.
    return AppendLineToFile(folder / kHistoryFileName, FormatPressRecord(record), error);
}

}  // namespace qrd
