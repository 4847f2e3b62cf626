// Status lines of the flash operations, byte for byte as the user sees them.
#pragma once

#include <string_view>

namespace qrd {

inline constexpr std::string_view kMsgInvalidSignature = "Invalid Mega103 signature";
inline constexpr std::string_view kMsgCannotSetFuses = "Cannot set fuse bits";
inline constexpr std::string_view kMsgProgrammingFlash = "Programming Flash...Please Wait";
inline constexpr std::string_view kMsgProgrammingFailed = "Programming Failed. Try Again";
inline constexpr std::string_view kMsgProgrammerFlashed = "Flash Programming Done.";
inline constexpr std::string_view kMsgMainCodeFlashed = "Flash Programming Done. Verifying ...";

inline constexpr std::string_view kMsgChecksumUnreadable = "Error: Cannot read Flash Code Checksum";
inline constexpr std::string_view kMsgChecksumWrong = "Error: Flash Code Checksum not correct";
inline constexpr std::string_view kMsgChecksumVerified = "Flash Code Checksum verified";

inline constexpr std::string_view kMsgCodeFailedToBoot = "Error: QRD code failed to boot";
inline constexpr std::string_view kMsgVerifiedOk = "Verified OK.";
inline constexpr std::string_view kMsgVerifyFailed = "Verify FAILED.";

// CheckHardware sets this when the identify reply holds "20 Version" followed by a third item
// reading as 2.0 or more.
inline constexpr std::string_view kMsgFoundVersion2 = "Found Tolven QRD 20 v2.";
// CheckHardware sets this after matching a 56367 DSP with a listed BT3 or BT4 identity, then
// reports Fits.
inline constexpr std::string_view kMsgNewDspFound = "New DSP56367 module found.";
// This is set for the 56366 identity (DoesNotFit). It is also set when the type or identity
// matches nothing listed, and there the result is Undetermined.
inline constexpr std::string_view kMsgNotApplicable =
    "Error: This update does not apply to your hardware";

}  // namespace qrd
