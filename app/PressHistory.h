// The history of presses: one JSON line per press in history.jsonl, in the data folder
// beside the settings backups and journals. Installers on other ports may append to the
// same file at the same time: each line goes in with one write under a lock, and a
// reader skips a last line that is not finished yet and any damaged line.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/UpdateTimeEstimate.h"

namespace qrd {

inline constexpr const char* kHistoryFileName = "history.jsonl";

// The route the press took, by where it found the unit.
inline constexpr const char* kRouteNone = "none";            // no unit, or another model
inline constexpr const char* kRouteCheck = "check";          // running code, stopped in the check
inline constexpr const char* kRouteUpToDate = "up to date";  // current code, checked
inline constexpr const char* kRouteFullUpdate = "full update";  // older code, settings carried over
inline constexpr const char* kRouteLoader = "loader";           // updated from its loader
inline constexpr const char* kRouteEepromProgrammer = "EEPROM programmer";
inline constexpr const char* kRouteDebugMonitor = "debug monitor";

// The unit as the search found it (the first pass of the press).
struct FoundUnit {
    std::string state;      // "application", "loader", "EEPROM programmer", "debug monitor"
    std::string model;      // "QRD 20" ...; empty when the unit did not name it
    int loaderVersion = 0;  // 0 until the press talked to the loader
    std::string board;      // "BT3", "BT4", "older"; empty when not learnt
    bool operator==(const FoundUnit&) const = default;
};

struct PressStep {
    std::string name;  // StepName()
    bool checkOnly = false;
    uint32_t ms = 0;
    bool operator==(const PressStep&) const = default;
};

struct PressRecord {
    std::string time;     // local time the press began, "2024-05-01T14:03:22+02:00"
    std::string version;  // the installer's
    std::string port;     // "COM1"; empty when no port was reached
    std::string device;   // the path behind the port name, when it is not the name itself
    uint32_t baud = 0;    // the rate the unit answered at; 0 when none did
    std::optional<FoundUnit> found;
    std::string route;
    std::vector<PressStep> steps;       // each long step, in order
    uint32_t ms = 0;                    // the whole press
    std::string status;                 // the final status line
    int outcome = 0;                    // ExitStatusFor(status)
    std::vector<std::string> backups;   // settings copies written
    std::vector<std::string> journals;  // settings journals written
    bool operator==(const PressRecord&) const = default;
};

// "read settings", "EEPROM", ... as the history names the long steps.
std::string_view StepName(UpdateStep step);

// The record as one JSON line, without its line feed.
std::string FormatPressRecord(const PressRecord& record);
// One line back into a record; false with reason set when the line is not one. Members
// this version does not know are ignored.
bool ParsePressRecord(std::string_view line, PressRecord& record, std::string& reason);

struct PressHistory {
    std::vector<PressRecord> records;   // oldest first
    std::vector<std::string> lines;     // each record's line as the file holds it
    std::vector<std::string> warnings;  // "FILE:LINE: damaged line skipped (REASON)"
};

// The records of a history file's text; fileName names it in the warnings. Blank lines
// and an unterminated last line (one being written) are skipped without a word.
PressHistory ReadPressHistory(std::string_view text, const std::string& fileName);

// Appends the record to folder/history.jsonl (folder created when missing).
// 1, or 0 with error set.
int AppendPressRecord(const std::filesystem::path& folder, const PressRecord& record,
                      std::string& error);

}  // namespace qrd
