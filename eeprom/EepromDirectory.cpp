/*
 * Builds the fixed-width text entries of the directory page and its zero-terminated board tag.
 * PutDirectoryEntry appends one 8-character entry at the caller's running position and refuses
 * rather than spill into the tag area. PutBoardTag truncates the tag to fit the page.
 */
#include "eeprom/EepromDirectory.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace qrd {

namespace {
constexpr int kFieldLimit = 0x10000;  // four hexadecimal digits
}

bool PutDirectoryEntry(DirectoryPage& directory, int& pos, int startPage, int length) {
    // Entries must end at or before the tag: pos 104 passes (104 + 8 = 112), pos 112 is refused,
    // so the page holds at most fourteen entries.
    if (startPage < 0 || startPage >= kFieldLimit || length < 0 || length >= kFieldLimit ||
        pos < 0 || pos + kDirectoryEntryBytes > kBoardTagOffset) {
        return false;
    }
    char text[kDirectoryEntryBytes + 1];
    // "%4x" pads with spaces, not zeros: page 0x2f with length 0x100 gives "  2f 100". The range
    // check above keeps each field to exactly four characters.
    std::snprintf(text, sizeof text, "%4x%4x", static_cast<unsigned>(startPage),
                  static_cast<unsigned>(length));
    // The formatted zero lands where the next entry (or the zero gap) begins.
    std::memcpy(directory.data() + pos, text, sizeof text);
    pos += kDirectoryEntryBytes;
    return true;
}

void PutBoardTag(DirectoryPage& directory, const char* tag) {
    // One byte is held back for the terminating zero, so an over-long tag is cut at the page's
    // last byte.
    const size_t room = directory.size() - kBoardTagOffset - 1;
    const size_t len = std::min(std::strlen(tag), room);
    std::memcpy(directory.data() + kBoardTagOffset, tag, len);
    directory[kBoardTagOffset + len] = 0;
}

}  // namespace qrd
