// The commands of the content EEPROM operations, their time limits and the
// status lines they leave, byte for byte as the unit and the user see them.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace qrd {

// ---- Page commands (debug monitor and EEPROM programmer) ----
// "del1" and "del0" bracket the identifier query and end a run; no reply is relied on.
inline constexpr std::string_view kCmdDel1 = "del1\n";
inline constexpr std::string_view kCmdDel0 = "del0\n";
inline constexpr uint32_t kDelLimitMs = 100;

inline constexpr std::string_view kCmdEepromIdentify = "dei\n";
inline constexpr uint32_t kEepromIdentifyLimitMs = 200;
inline constexpr size_t kEepromIdentifyReplyBytes = 64;
// Any one of these in the reply identifies a usable EEPROM.
inline constexpr std::array<std::string_view, 3> kEepromIdentifiers = {"d51f", "5d1f", "7bf"};

// "dew" q PPPP HH x 32 LF: one quarter of a page as hexadecimal text.
inline constexpr std::string_view kCmdPageWrite = "dew";
inline constexpr uint32_t kPageWriteLimitMs = 200;
inline constexpr int kPageQuarters = 4;
inline constexpr int kQuarterBytes = 32;
inline constexpr size_t kPageWriteCommandBytes = 3 + 1 + 4 + 2 * kQuarterBytes + 1;  // 73

// "det" PPPP LF: the page comes back as 128 raw bytes.
inline constexpr std::string_view kCmdPageRead = "det";
inline constexpr uint32_t kPageReadLimitMs = 800;
inline constexpr size_t kPageReadCommandBytes = 3 + 4 + 1;  // 8

// ---- Zone power ----
struct ZoneCommands {
    std::string_view powerOff;  // command, and also the "off" answer with its line end
    std::string_view query;
    std::string_view onAnswer;
    std::string_view offAnswer;
};
inline constexpr std::array<ZoneCommands, 3> kZones = {{
    {"P1P0\n", "P1P?\n", "P1P1", "P1P0"},
    {"P2P0\n", "P2P?\n", "P2P1", "P2P0"},
    {"P3P0\n", "P3P?\n", "P3P1", "P3P0"},
}};
inline constexpr uint32_t kZoneOffLimitMs = 100;
inline constexpr uint32_t kZoneOffAgainLimitMs = 50;
inline constexpr uint32_t kZoneQueryLimitMs = 200;
inline constexpr size_t kZoneQueryReplyBytes = 7;
inline constexpr int kZonePasses = 4;

// ---- Status lines (the rate switch failure shares the link's line) ----
inline constexpr std::string_view kMsgEepromCannotConnect =
    "Cannot connect to QRD 20 EEPROM not programmed";
inline constexpr std::string_view kMsgMainProcessorNotResponding =
    "QRD 20 main processor not responding";
inline constexpr std::string_view kMsgEepromFailed = "Programming EEPROM Failed. Try Again";
inline constexpr std::string_view kMsgEepromDone = "EEPROM Programming Done.";

}  // namespace qrd
