// Status lines the link writes, byte for byte as the user sees them.
#pragma once

#include <string_view>

namespace qrd {

inline constexpr std::string_view kMsgCommunicationError =
    "Communication Error : QRD 20 not programmed";
inline constexpr std::string_view kMsgDeviceNotFound =
    "Warning : Unable to locate QRD 2/20/30/Orvelline D1 on any serial port. Check cable "
    "connection and try again";
// Also written when the switch back to 19200 fails.
inline constexpr std::string_view kMsgSwitchFailed = "Failed to switch to 115200 kbs";
inline constexpr std::string_view kMsgLoaderSpeedChanged = "Loader Baud Rate Changed";
inline constexpr std::string_view kMsgLoaderNotResponding = "QRD 20 loader not responding";
inline constexpr std::string_view kMsgLoaderNotRespondingFast =
    "QRD 20 loader not responding at 115200 kbs";
inline constexpr std::string_view kMsgLoaderExitFailed = "Loader failed to exit";
inline constexpr std::string_view kMsgDebugExitFailed = "Failed to exit debug mode";
inline constexpr std::string_view kMsgDebugEntryFailed = "Failed to enter debug mode";

}  // namespace qrd
