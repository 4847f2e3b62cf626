// Where the blocks of a settings record sit, which versions are accepted when
// reading them, and the reader and writer of every block. A reader returns true
// when the block is readable: version accepted and checksum equal.
#pragma once

#include <cstddef>
#include <cstdint>

#include "settings/BlockCursor.h"
#include "settings/SettingsModel.h"

namespace qrd {

inline constexpr size_t kLockBlockOffset = 0x010;
inline constexpr size_t kIdentificationBlockOffset = 0x040;
inline constexpr size_t kSystemBlockOffset = 0x060;
inline constexpr size_t kLevelBlockOffset = 0x140;
inline constexpr size_t kMainBlockOffsets[] = {0x200, 0x400, 0x600};
inline constexpr size_t kPresetBlockDistance = 0x1C0;     // from its main block
inline constexpr size_t kInputProcBlockDistance = 0x600;  // from its main block
inline constexpr size_t kOldInputProcBlockOffset = 0x840;
inline constexpr size_t kOldSystemBlockOffset = 0x880;

// The main block whose version byte decides the generation of the whole record.
inline constexpr size_t kGenerationMainBlock = 0x600;
inline constexpr uint8_t kLastOldGenerationVersion = 5;

inline constexpr uint8_t kCurrentVersion = 13;  // lock, main, preset, input processing
inline constexpr uint8_t kSystemVersion = 3;    // system and level blocks
inline constexpr uint8_t kLevelVersion = 3;
inline constexpr uint8_t kLastOldSystemVersion = 3;
inline constexpr uint8_t kLastOldInputProcVersion = 5;
inline constexpr uint8_t kLastOldMainVersion = 5;  // main and preset blocks in the old layout
inline constexpr uint8_t kLastEightByteInputProcVersion = 9;
inline constexpr uint8_t kLastTwelveByteInputProcVersion = 11;
inline constexpr uint8_t kLastByteInputValueVersion = 12;
// Old layouts: versions 4-5 carry fields that versions 0-3 lack.
inline constexpr uint8_t kFirstLongOldVersion = 4;

// True when the old record is of the oldest generation (16-bit values high byte first).
bool IsOldestGeneration(uint8_t generationVersionByte);

// LockBlock.cpp
bool ReadLockBlock(CBlockCursor& cursor, CSettingsModel& model);
void WriteLockBlock(CBlockCursor& cursor, CSettingsModel& model);

// IdentificationBlock.cpp
bool ReadIdentificationBlock(CBlockCursor& cursor, CSettingsModel& model);
void WriteIdentificationBlock(CBlockCursor& cursor, const CSettingsModel& model);

// SystemBlock.cpp (later generation)
bool ReadSystemBlock(CBlockCursor& cursor, CSettingsModel& model);
void WriteSystemBlock(CBlockCursor& cursor, const CSettingsModel& model);
// Offsets 1-10, laid out alike in both generations: system value and mode, output selections.
void ReadSystemValuesAndSelections(CBlockCursor& cursor, CSettingsModel& model);

// OldSystemBlock.cpp (oldest generation)
bool ReadOldSystemBlock(CBlockCursor& cursor, CSettingsModel& model);

// LevelBlock.cpp (later generation)
bool ReadLevelBlock(CBlockCursor& cursor, CSettingsModel& model);
void WriteLevelBlock(CBlockCursor& cursor, const CSettingsModel& model);

// MainBlock.cpp: the main block's own fields in any accepted version (the old
// layout is read by OldMainBlock.cpp), with the repairs after a new-layout read.
// version receives the block's version byte (also when it is not accepted).
bool ReadMainBlockFields(CBlockCursor& cursor, CSettingsModel& model, size_t offset,
                         uint8_t& version);
void WriteMainBlockFields(CBlockCursor& cursor, const CSettingsModel& model, size_t offset);
void ReadNewMainFields(CBlockCursor& cursor, CSettingsModel& model, uint8_t version);
// Reads a 7-byte name and forces its seventh byte to 0.
void ReadTerminatedName(CBlockCursor& cursor, Name& name);

// OldMainBlock.cpp: versions 0-5, after the version byte.
void ReadOldMainFields(CBlockCursor& cursor, CSettingsModel& model, uint8_t version);

// PresetBlock.cpp: both layouts.
bool ReadPresetBlock(CBlockCursor& cursor, CSettingsModel& model, size_t offset);
void WritePresetBlock(CBlockCursor& cursor, const CSettingsModel& model, size_t offset);

// InputProcBlock.cpp: 13-, 12- and 8-byte records; old records are converted
// before the checksum is compared.
bool ReadInputProcBlock(CBlockCursor& cursor, CSettingsModel& model, size_t offset);
void WriteInputProcBlock(CBlockCursor& cursor, const CSettingsModel& model, size_t offset);

// OldInputProcBlock.cpp: stores into old_input_proc and converts when the checksum matches.
bool ReadOldInputProcBlock(CBlockCursor& cursor, CSettingsModel& model);

}  // namespace qrd
