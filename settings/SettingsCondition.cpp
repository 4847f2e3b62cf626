/*
 * Sorts a settings memory into blank, torn or sound. The record is blank when every address the
 * settings write covers holds 0xFF. Otherwise it is read once with every block reader of its own
 * generation, using a shared cursor and a scratch model. It is sound only when each reader accepts
 * its block.
 */
#include "settings/SettingsCondition.h"

#include <algorithm>
#include <array>
#include <functional>

#include "settings/SettingsBlocks.h"
#include "settings/SettingsJournal.h"

namespace qrd {

namespace {

// Only settings write addresses count. The code-valid marker, bytes 0-15, the identification block
// and addresses from 3584 may hold anything in a blank record.
bool IsBlank(std::span<const uint8_t, kSettingsRecordBytes> record) {
    for (int i = kSettingsWriteFirst; i < kSettingsWriteEnd; ++i)
        if (IsSettingsWriteAddress(i) && record[static_cast<size_t>(i)] != 0xFF) return false;
    return true;
}

// Every block of the record's generation passes its reader (version accepted, checksum
// equal in the generation's byte order). A block rewritten in the other generation's
// layout, or cut part way, fails its checksum there.
bool EveryBlockReads(std::span<const uint8_t, kSettingsRecordBytes> record) {
    // The version byte of the main block at 0x600 alone picks the generation, and with it the byte
    // order and the set of readers.
    const bool oldest = IsOldestGeneration(record[kGenerationMainBlock]);
    std::array<uint8_t, kSettingsRecordBytes> unused{};
    CBlockCursor cursor(record, unused, oldest);
    CSettingsModel scratch;
    // All readers share one cursor and scratch model by reference. The main block offset is
    // captured by value, so each closure keeps its own offset after the loop moves on.
    std::vector<std::function<bool()>> readers = {[&] { return ReadLockBlock(cursor, scratch); }};
    if (oldest) {
        readers.push_back([&] { return ReadOldSystemBlock(cursor, scratch); });
        readers.push_back([&] { return ReadOldInputProcBlock(cursor, scratch); });
    } else {
        readers.push_back([&] { return ReadSystemBlock(cursor, scratch); });
        readers.push_back([&] { return ReadLevelBlock(cursor, scratch); });
    }
    for (size_t main : kMainBlockOffsets) {
        readers.push_back([&, main] {
            uint8_t version = 0;
            return ReadMainBlockFields(cursor, scratch, main, version);
        });
        readers.push_back(
            [&, main] { return ReadPresetBlock(cursor, scratch, main + kPresetBlockDistance); });
        if (!oldest) {
            readers.push_back([&, main] {
                return ReadInputProcBlock(cursor, scratch, main + kInputProcBlockDistance);
            });
        }
    }
    // all_of stops at the first reader that returns false, so the blocks after a torn one are not
    // read.
    return std::all_of(readers.begin(), readers.end(), [](const auto& read) { return read(); });
}

}  // namespace

SettingsCondition AssessSettingsMemory(std::span<const uint8_t, kSettingsRecordBytes> record) {
    if (IsBlank(record)) return SettingsCondition::Blank;
    return EveryBlockReads(record) ? SettingsCondition::Sound : SettingsCondition::Torn;
}

}  // namespace qrd
