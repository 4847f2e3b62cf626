// The string resources of the installer.
#pragma once

#include <string_view>

namespace qrd {

// The string with this id; empty when there is none.
std::string_view LoadResourceString(int id);

}  // namespace qrd
