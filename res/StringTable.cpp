/*
 * Looks resource strings up in a constant id-to-text table scanned in order; an id it lacks, such
 * as IDD_ABOUTBOX, yields an empty view.
 */
#include "res/StringTable.h"

#include <array>
#include <utility>

#include "res/Resource.h"

namespace qrd {
namespace {

constexpr std::array<std::pair<int, std::string_view>, 1> kStrings = {{
    {IDS_ABOUTBOX, QRD_STR_ABOUTBOX},
}};

}  // namespace

std::string_view LoadResourceString(int id) {
    for (const auto& [stringId, text] : kStrings) {
        if (stringId == id) return text;
    }
    return {};
}

}  // namespace qrd
