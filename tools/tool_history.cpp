// qrd20-tool history: the presses the installer recorded, as a table or as their lines.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/PressHistory.h"
#include "app/SettingsBackup.h"
#include "tools/ToolCommands.h"
#include "tools/ToolFiles.h"

namespace qrdtool {

namespace {

constexpr const char* kNone = "-";
constexpr const char* kColumnGap = "  ";
constexpr const char* kStepIndent = "    ";

// "4:07", or "1:02:09" from an hour on; whole seconds, rounded.
std::string FormatDuration(uint32_t ms) {
    // Adding 500 before the division rounds to the nearest whole second, so 1499 ms gives 1 s and
    // 1500 ms gives 2 s.
    const uint32_t seconds = (ms + 500) / 1000;
    char text[32];
    // From an hour on the hours are shown as well: 3729 s gives 3729/3600 = 1, 3729/60 % 60 = 2
    // and 9, so "1:02:09"; below an hour, 247 s gives "4:07".
    if (seconds >= 3600) {
        std::snprintf(text, sizeof text, "%u:%02u:%02u", seconds / 3600, seconds / 60 % 60,
                      seconds % 60);
    } else {
        std::snprintf(text, sizeof text, "%u:%02u", seconds / 60, seconds % 60);
    }
    return text;
}

// "2024-05-01 14:03:22" of "2024-05-01T14:03:22+02:00"; other texts as they are.
std::string FormatTime(const std::string& time) {
    constexpr size_t kDateTimeLength = 19;
    // Only a text of at least 19 characters with 'T' at index 10 is shortened; a bare date or any
    // other shorter text is returned unchanged.
    if (time.size() < kDateTimeLength || time[10] != 'T') return time;
    // Keeps the date and the time to the second and drops everything after it, such as a zone
    // offset.
    std::string shown = time.substr(0, kDateTimeLength);
    shown[10] = ' ';
    return shown;
}

std::string OrNone(const std::string& text) { return text.empty() ? kNone : text; }

// Joins the non-empty model, state and board, then "loader N" when the loader version is non-zero,
// with ", " between them; a found unit with none of these shows "-".
std::string FormatFound(const qrd::PressRecord& record) {
    if (!record.found) return kNone;
    const qrd::FoundUnit& unit = *record.found;
    std::vector<std::string> parts;
    for (const std::string& part : {unit.model, unit.state, unit.board})
        if (!part.empty()) parts.push_back(part);
    if (unit.loaderVersion != 0) parts.push_back("loader " + std::to_string(unit.loaderVersion));
    std::string text;
    for (const std::string& part : parts) text += (text.empty() ? "" : ", ") + part;
    return OrNone(text);
}

std::string FormatPort(const qrd::PressRecord& record) {
    if (record.port.empty()) return kNone;
    // The port alone, or "port (device)" when a device name was recorded.
    return record.device.empty() ? record.port : record.port + " (" + record.device + ")";
}

// Each step is shown as its name, a "(check)" mark for check-only steps, and its duration, with
// the steps separated by ", ".
std::string FormatSteps(const qrd::PressRecord& record) {
    std::string text;
    for (const qrd::PressStep& step : record.steps) {
        if (!text.empty()) text += ", ";
        text += step.name + (step.checkOnly ? " (check) " : " ") + FormatDuration(step.ms);
    }
    return text;
}

void PrintTable(const std::vector<qrd::PressRecord>& records) {
    using Row = std::vector<std::string>;
    // The header row is measured with the data rows, so every column is at least as wide as its
    // heading.
    std::vector<Row> rows = {{"Time", "Port", "Rate", "Found", "Route", "Took", "Exit", "Status"}};
    for (const qrd::PressRecord& r : records) {
        // A rate of zero is shown as "-", like any other missing value.
        rows.push_back({FormatTime(r.time), FormatPort(r), r.baud ? std::to_string(r.baud) : kNone,
                        FormatFound(r), OrNone(r.route), FormatDuration(r.ms),
                        std::to_string(r.outcome), r.status});
    }
    // Each column's width is the longest cell in that column over the header and all records.
    std::vector<size_t> widths(rows[0].size(), 0);
    for (const Row& row : rows)
        for (size_t c = 0; c < row.size(); ++c) widths[c] = std::max(widths[c], row[c].size());
    // Row 0 is the header, so row i belongs to records[i - 1]; the step line is printed only for
    // data rows.
    for (size_t i = 0; i < rows.size(); ++i) {
        std::string line;
        for (size_t c = 0; c < rows[i].size(); ++c) {
            line += rows[i][c];
            // Every column but the last is padded to its width and followed by the gap, so lines
            // carry no trailing spaces.
            if (c + 1 < rows[i].size())
                line += std::string(widths[c] - rows[i][c].size(), ' ') + kColumnGap;
        }
        std::printf("%s\n", line.c_str());
        // Under each press, its long steps.
        if (i > 0 && !records[i - 1].steps.empty())
            std::printf("%s%s\n", kStepIndent, FormatSteps(records[i - 1]).c_str());
    }
}

}  // namespace

// "--json" may appear anywhere, any other argument starting with '-' is refused, the first plain
// argument is the file and a second one is refused.
int RunHistory(const Args& args) {
    bool json = false;
    std::string path;
    for (const std::string& arg : args) {
        if (arg == "--json") {
            json = true;
        } else if (!arg.empty() && arg[0] == '-') {
            return BadUsage("history: unknown option '" + arg + "'");
        } else if (path.empty()) {
            path = arg;
        } else {
            return BadUsage("history takes one FILE");
        }
    }
    // Without FILE, the history file is looked for in the default data folder.
    if (path.empty()) {
        std::string error;
        const std::filesystem::path folder = qrd::DefaultBackupFolder(error);
        if (folder.empty()) {
            std::fprintf(stderr, "qrd20-tool: no data folder: %s\n", error.c_str());
            return 1;
        }
        path = (folder / qrd::kHistoryFileName).string();
    }
    std::error_code ec;
    // A missing file is not an error: it prints a note (nothing in JSON mode) and exits 0. If the
    // existence check itself fails, ec is set and the read below reports the reason.
    if (!std::filesystem::exists(path, ec) && !ec) {
        if (!json) std::printf("No presses recorded yet (no %s).\n", path.c_str());
        return 0;
    }
    std::vector<uint8_t> bytes;
    std::string error;
    if (!ReadWholeFile(path, bytes, error)) {
        std::fprintf(stderr, "qrd20-tool: %s\n", error.c_str());
        return 1;
    }
    const qrd::PressHistory history = qrd::ReadPressHistory(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), path);
    // A damaged line costs that line only.
    for (const std::string& warning : history.warnings)
        std::fprintf(stderr, "qrd20-tool: warning: %s\n", warning.c_str());
    // JSON mode prints the stored lines one per line and prints nothing when there are none.
    if (json) {
        for (const std::string& line : history.lines) std::printf("%s\n", line.c_str());
    } else if (history.records.empty()) {
        std::printf("No presses recorded yet in %s.\n", path.c_str());
    } else {
        PrintTable(history.records);
    }
    return 0;
}

}  // namespace qrdtool
