// Texts and status-line rules that every dialog front end shares.
#pragma once

#include <string>
#include <vector>

namespace qrd {

// Appended to the window caption when the build carries stand-in images.
inline constexpr const char* kDevelopmentCaption = " - development payload";
// The status line while a closing window waits for the sequence to stop.
inline constexpr const char* kStoppingStatus = "Stopping...";
// Asked before the window closes while the unit is being written.
inline constexpr const char* kCloseWhileRunningQuestion =
    "The QRD 20 is being updated. If you close the installer now, the update stops "
    "part-way and the QRD 20 may not work until it has been updated.\n\n"
    "To complete the update, start the installer again and click on 'Install Upgrade "
    "Now'.\n\nClose the installer anyway?";

// What follows the status line while a long step runs: " - about 6 min left" (empty
// when timeLeft is).
std::string StatusTimeLeft(const std::string& timeLeft);

// The status line's tooltip: the note kept at hand (where the settings went, the
// ports passed over), then the whole status when the line can show it only elided.
std::string StatusTooltip(const std::string& note, const std::string& status, bool elided);

// A unit an interrupted update left at an odd loader rate answers no search until it
// starts afresh.
inline constexpr const char* kNotFoundAdvice =
    "If an update was interrupted, switch the unit off and on, then press again.";

// The lines under "not found": each port passed over with its reason, then the advice.
std::vector<std::string> NotFoundNotes(std::vector<std::string> passedOverPorts);

// The procedure text's emphasis: the weight with 700 OR-ed in (400 becomes 956,
// 0 becomes 700), kept within the range a font weight can take.
int BoldWeight(int weight);

}  // namespace qrd
