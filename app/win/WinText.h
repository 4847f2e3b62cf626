// UTF-8 texts of the shared code as the UTF-16 the Windows API takes.
#pragma once

#include <string>
#include <string_view>

namespace qrd {

std::wstring Widen(std::string_view utf8);

}  // namespace qrd
