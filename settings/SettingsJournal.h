// The settings journal: one file per transfer of the unit's settings, holding the
// record as read, the converted record, how far the transfer got, when the settings
// were read and a CRC-32 over all of it. A later run finishes what an earlier one
// left unfinished; a file that does not check out is never used.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "settings/ConvertSettings.h"

namespace qrd {

using SettingsRecord = std::array<uint8_t, kSettingsRecordBytes>;

enum class JournalState : uint8_t {
    Read = 1,     // read and converted; the unit may hold old, new or a mix
    Written = 2,  // the converted record was written and read back
    Done = 3,     // checked once more after the main code was programmed
};

struct SettingsJournal {
    JournalState state = JournalState::Read;
    int64_t readTimeMs = 0;  // milliseconds since 1970 (UTC) when the settings were read
    uint8_t dspBoard = 0;  // the DSP board the hardware check found
    SettingsRecord oldRecord{};
    SettingsRecord newRecord{};

    bool Finished() const { return state == JournalState::Done; }
};

inline constexpr size_t kJournalFileBytes = 8 + 2 + 1 + 1 + 8 + 2 * kSettingsRecordBytes + 4;
inline constexpr const char* kJournalExtension = ".journal";

// Addresses the settings write covers: the record apart from the code-valid marker and
// what precedes it (0 to 15) and the identification block (64 to 95); nothing from 3584.
inline constexpr int kSettingsWriteFirst = 16;
inline constexpr int kSettingsWriteEnd = 3584;
inline constexpr int kIdentBlockFirst = 64;
inline constexpr int kIdentBlockLast = 95;
inline constexpr bool IsSettingsWriteAddress(int address) {
    return address >= kSettingsWriteFirst && address < kSettingsWriteEnd &&
           !(address >= kIdentBlockFirst && address <= kIdentBlockLast);
}
// Bytes 0 and 1: the code-valid marker that flash programming changes.
inline constexpr int kCodeValidMarkerBytes = 2;

// CRC-32 (reflected, polynomial 0xEDB88320), as zip and PNG use it.
uint32_t Crc32(std::span<const uint8_t> bytes);

// True when bytes begin as a journal file does (damaged or not).
bool HasJournalSignature(std::span<const uint8_t> bytes);

std::vector<uint8_t> EncodeJournal(const SettingsJournal& journal);
// True with journal filled when bytes are one intact journal; else reason says why not.
bool DecodeJournal(std::span<const uint8_t> bytes, SettingsJournal& journal, std::string& reason);

// Reads and checks a journal file. False with message set (naming the file) when it is
// missing, unreadable, torn, edited or of another format.
bool LoadJournalFile(const std::filesystem::path& path, SettingsJournal& journal,
                     std::string& message);

// True when the unit's settings memory (its first `known` bytes as read) can be the
// journal's unit part way through the write: every written byte holds its old or its
// new value and every other byte its old value, the code-valid marker excepted.
bool JournalMatchesUnit(const SettingsJournal& journal, std::span<const uint8_t> unit, int known);

// Readable listing: the state, the time and both records.
std::string DescribeJournal(const SettingsJournal& journal);

}  // namespace qrd
