/*
 * Builds the status-line suffix, tooltip, not-found notes and bold weight that the dialog front
 * ends share.
 */
#include "app/FrontEndTexts.h"

#include <algorithm>

namespace qrd {

std::string StatusTimeLeft(const std::string& timeLeft) {
    return timeLeft.empty() ? std::string() : " - " + timeLeft;
}

std::string StatusTooltip(const std::string& note, const std::string& status, bool elided) {
    std::string tip = note;
    if (elided) {
        // The newline only separates two parts, so an empty note leaves the tooltip without a
        // leading blank line.
        if (!tip.empty()) tip += '\n';
        tip += status;
    }
    return tip;
}

std::vector<std::string> NotFoundNotes(std::vector<std::string> passedOverPorts) {
    passedOverPorts.emplace_back(kNotFoundAdvice);
    return passedOverPorts;
}

int BoldWeight(int weight) {
    constexpr int kBoldBits = 700;
    constexpr int kMaxFontWeight = 1000;
    // The clamp matters when the OR overshoots: 1000 | 700 gives 1020, returned as 1000.
    return std::min(weight | kBoldBits, kMaxFontWeight);
}

}  // namespace qrd
