// The commands of the search and the state changes, as the unit receives them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace qrd {

// Line dialect (application, EEPROM programmer, debug monitor).
inline constexpr std::string_view kCmdIdentify = "?\n";
inline constexpr std::string_view kCmdRestartIntoLoader = "Z\n";
inline constexpr std::string_view kCmdLeaveDebugMonitor = "dx\n";
inline constexpr std::string_view kCmdReturnToApplication = "@0\n";
inline constexpr std::string_view kCmdReturnToApplicationAlt = "d0\n";
inline constexpr std::string_view kCmdDebugStartLoader = "dlaf00\n";

// Loader dialect.
inline constexpr std::string_view kCmdLoaderName = "S";
inline constexpr std::string_view kCmdLoaderVersion = "V";
inline constexpr uint8_t kCmdLoaderSpeed = 'h';  // followed by one divisor byte
inline constexpr std::string_view kCmdLoaderExit = "X";
inline constexpr std::string_view kCmdLoaderPrepareExit = "y";

// Timing of the commands above, shared by the search and the state changes.
inline constexpr uint32_t kLeaveDebugMonitorLimitMs = 500;    // "dx\n"
inline constexpr uint32_t kReturnToApplicationLimitMs = 900;  // "@0\n", "d0\n"
inline constexpr uint32_t kAfterLeaveDebugMonitorMs = 2000;   // "dx\n" in the search
inline constexpr uint32_t kLoaderExitPauseMs = 1000;          // "X": the application starts
inline constexpr uint32_t kLoaderNamePauseMs = 24;            // "S": the name follows
inline constexpr size_t kLoaderNameReplyBytes = 24;

// ---- Rate change of the running code (confirmed with the identification probe "?\n") ----
inline constexpr const char* kCmdSetRateFormat = "SSB%1u\n";  // device's own rate numbering
inline constexpr size_t kSetRateCommandBytes = 5;
// Device rate code for each index of the baud-rate table (19200, 1200, ... 115200).
inline constexpr std::array<unsigned, 8> kDeviceRateCodes = {4, 0, 1, 2, 3, 5, 6, 7};
inline constexpr uint32_t kSetRatePauseMs = 500;
inline constexpr size_t kDiscardBytes = 64;
inline constexpr uint32_t kRateConfirmLimitMs = 500;
inline constexpr size_t kRateConfirmReplyBytes = 64;
inline constexpr int kRateConfirmTries = 3;
inline constexpr std::string_view kReplyInvalid = "Invalid";
inline constexpr std::array<std::string_view, 3> kModelNames = {"QRD 20", "QRD 30", "Orvelline D1"};

// ---- Debug monitor entry (a loader is first left with "X") ----
inline constexpr std::string_view kCmdEnterDebugMonitor = "D6079.2\n";
inline constexpr uint32_t kEnterDebugLimitMs = 2000;
inline constexpr int kDebugEntryTries = 3;

inline constexpr uint8_t kLineFeed = 0x0A;
inline constexpr uint8_t kCarriageReturn = 0x0D;

}  // namespace qrd
