// Ordering and identifying discovered serial ports, free of any system call.
#include "platform/PortSelection.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <tuple>

namespace qrd {

namespace {

// These tags are matched against the upper-cased id, so "vid_" counts as well.
constexpr std::string_view kVendorTag = "VID_";
constexpr std::string_view kProductTag = "PID_";
constexpr size_t kUsbIdDigits = 4;

// Each char goes through unsigned char before toupper, because passing a negative char value to
// toupper is undefined behaviour.
std::string UpperCased(std::string_view text) {
    std::string upper(text);
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return upper;
}

// The hex digits right after tag (matched in any case), upper-cased; empty when the
// tag is absent or too short.
std::string HexIdAfter(std::string_view hardwareId, std::string_view tag) {
    const std::string text = UpperCased(hardwareId);
    // The search resumes just past a rejected match. Example: in "XVID_1&VID_0403", the first tag
    // follows 'X' and is skipped, and the second yields "0403".
    for (size_t at = 0; (at = text.find(tag, at)) != std::string::npos; at += tag.size()) {
        // A tag only counts at the start of the id or after a separator.
        if (at > 0 && std::isalnum(static_cast<unsigned char>(text[at - 1]))) continue;
        // substr stops at the end of the text, so fewer than four characters after the tag give a
        // short view, which is skipped. Characters after the fourth are not checked, so
        // "VID_04031" yields "0403".
        const std::string_view digits =
            std::string_view(text).substr(at + tag.size(), kUsbIdDigits);
        if (digits.size() != kUsbIdDigits ||
            !std::all_of(digits.begin(), digits.end(),
                         [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); })) {
            continue;
        }
        return std::string(digits);
    }
    return {};
}

}  // namespace

// Example: ttyACM0, ttyUSB3 and ttyUSB1 come out as ttyUSB1, ttyUSB3, ttyACM0. stable_sort keeps
// discovery order among equal rank and number, so of two equal paths the one found first is kept.
std::vector<PortInfo> SelectPorts(std::vector<PortCandidate> candidates) {
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const PortCandidate& a, const PortCandidate& b) {
                         return std::tie(a.rank, a.number) < std::tie(b.rank, b.number);
                     });
    std::vector<PortInfo> ports;
    for (PortCandidate& candidate : candidates) {
        // Only distinct paths that are kept count toward the cap, so duplicates never take a slot.
        if (static_cast<int>(ports.size()) == kMaxComPorts) break;
        const bool seen = std::any_of(ports.begin(), ports.end(), [&](const PortInfo& port) {
            return port.path == candidate.info.path;
        });
        if (!seen) ports.push_back(std::move(candidate.info));
    }
    return ports;
}

// Example: "ttyS01" after "ttyS" gives 1, while "COM", "COM1a" and "COM-1" after "COM" give -1.
long NumberAfter(std::string_view name, std::string_view prefix) {
    if (!name.starts_with(prefix) || name.size() == prefix.size()) return -1;
    long number = 0;
    for (const char c : name.substr(prefix.size())) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return -1;
        // This bound refuses any value whose next digit could overflow long, so a too-long digit
        // string reads as no number instead of wrapping. Some values just below LONG_MAX are
        // refused as well.
        if (number > (LONG_MAX - 9) / 10) return -1;
        number = number * 10 + (c - '0');
    }
    return number;
}

bool ParseUsbHardwareId(std::string_view hardwareId, std::string& vendorId,
                        std::string& productId) {
    std::string vendor = HexIdAfter(hardwareId, kVendorTag);
    std::string product = HexIdAfter(hardwareId, kProductTag);
    // Both ids must be found. On false, vendorId and productId are left untouched.
    if (vendor.empty() || product.empty()) return false;
    vendorId = std::move(vendor);
    productId = std::move(product);
    return true;
}

}  // namespace qrd
