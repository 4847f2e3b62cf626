// Any bytes as a history file: read without a fault, each damaged line named by its
// number, and every record read written back as a line that reads as the same record.
// The same bytes as one JSON text: refused with a reason, or written back on one line
// that parses to the same value.
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/JsonValue.h"
#include "app/PressHistory.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    const qrd::PressHistory history = qrd::ReadPressHistory(text, "f");
    size_t lineFeeds = 0;
    for (char c : text) lineFeeds += c == '\n';
    if (history.records.size() + history.warnings.size() > lineFeeds) std::abort();
    if (history.lines.size() != history.records.size()) std::abort();
    for (const std::string& warning : history.warnings)
        if (warning.rfind("f:", 0) != 0) std::abort();
    for (const qrd::PressRecord& record : history.records) {
        const std::string line = qrd::FormatPressRecord(record);
        if (line.find('\n') != std::string::npos) std::abort();
        qrd::PressRecord again;
        std::string reason;
        if (!qrd::ParsePressRecord(line, again, reason) || !(again == record)) std::abort();
    }

    qrd::CJsonValue value;
    std::string error;
    if (!qrd::ParseJson(text, value, error)) {
        if (error.empty()) std::abort();
        return 0;
    }
    const std::string written = qrd::WriteJson(value);
    qrd::CJsonValue again;
    if (!qrd::ParseJson(written, again, error) || !(again == value)) std::abort();
    if (qrd::WriteJson(again) != written) std::abort();
    return 0;
}
