// The commands of the search and the state changes, as the unit receives them.
#pragma once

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

inline constexpr uint8_t kLineFeed = 0x0A;
inline constexpr uint8_t kCarriageReturn = 0x0D;

}  // namespace qrd
