/*
 * Converts UTF-8 to UTF-16 in two passes: one measures, one fills.
 */
#include "app/win/WinText.h"

#include <windows.h>

namespace qrd {

std::wstring Widen(std::string_view utf8) {
    // A zero length would make MultiByteToWideChar fail.
    if (utf8.empty()) return {};
    const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), nullptr, 0);
    std::wstring wide(size_t(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), wide.data(), length);
    return wide;
}

}  // namespace qrd
