// Conversion of an old settings record into the new layout, through the model.
#include "settings/ConvertSettings.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "settings/InputProcConversion.h"
#include "settings/SettingsBlocks.h"
#include "settings/SettingsDefaults.h"

namespace qrd {
namespace {

constexpr std::string_view kFactoryUnitId = "01234567";

constexpr size_t kMainBlock200 = kMainBlockOffsets[0];
constexpr size_t kMainBlock400 = kMainBlockOffsets[1];
constexpr size_t kMainBlock600 = kMainBlockOffsets[2];

std::string_view UnitIdText(const CSettingsModel& model) {
    const auto end = std::find(model.unit_id.begin(), model.unit_id.end(), uint8_t{0});
    return {reinterpret_cast<const char*>(model.unit_id.data()),
            static_cast<size_t>(end - model.unit_id.begin())};
}

// Reads a block into a copy of the model and keeps the result only when the block
// is readable, so that nothing of a damaged block outlives the defaults that
// replace it (some defaults keep the model's current values).
template <typename Reader>
bool ReadIntact(CSettingsModel& model, Reader read) {
    CSettingsModel staged = model;
    if (!read(staged)) return false;
    model = staged;
    return true;
}

void TransferIdentification(CBlockCursor& cursor, CSettingsModel& model) {
    if (!ReadIdentificationBlock(cursor, model)) {
        model.unit_id.fill(0);
        std::copy(kFactoryUnitId.begin(), kFactoryUnitId.end(), model.unit_id.begin());
        WriteIdentificationBlock(cursor, model);
    } else if (UnitIdText(model) != kFactoryUnitId) {
        WriteIdentificationBlock(cursor, model);
    }
}

void ForcedDefaultsPass(CBlockCursor& cursor, CSettingsModel& model) {
    ApplySystemDefaults(model, SystemValueDefaults::Keep);
    WriteSystemBlock(cursor, model);
    ApplyMainDefaults(model);
    ApplyPresetDefaults(model);
    ApplyInputProcDefaults(model);
    ClearLockFlags(model);
    ApplyLevelDefaults(model);
    WriteLevelBlock(cursor, model);
}

void TransferLock(CBlockCursor& cursor, CSettingsModel& model) {
    if (!ReadIntact(model, [&](CSettingsModel& m) { return ReadLockBlock(cursor, m); }))
        ApplyLockDefaults(model);
    WriteLockBlock(cursor, model);
}

bool ReadPresets(CBlockCursor& cursor, CSettingsModel& model, size_t offset) {
    return ReadIntact(model, [&](CSettingsModel& m) { return ReadPresetBlock(cursor, m, offset); });
}

bool ReadInputProcessing(CBlockCursor& cursor, CSettingsModel& model, size_t offset) {
    return ReadIntact(model,
                      [&](CSettingsModel& m) { return ReadInputProcBlock(cursor, m, offset); });
}

// Old per-input records come from the block at 0x840, whichever main block asks.
void ReadOldInputProcessing(CBlockCursor& cursor, CSettingsModel& model) {
    ApplyInputProcDefaults(model);
    if (!ReadIntact(model, [&](CSettingsModel& m) { return ReadOldInputProcBlock(cursor, m); }))
        ApplyInputProcDefaults(model);
}

// A main block together with the preset and input processing blocks it owns.
bool ReadMainBlock(CBlockCursor& cursor, CSettingsModel& model, size_t offset) {
    uint8_t version = 0;
    if (!ReadIntact(model, [&](CSettingsModel& m) {
            return ReadMainBlockFields(cursor, m, offset, version);
        }))
        return false;
    if (!ReadPresets(cursor, model, offset + kPresetBlockDistance)) ApplyPresetDefaults(model);
    if (version <= kLastOldMainVersion) {
        ReadOldInputProcessing(cursor, model);
    } else if (!ReadInputProcessing(cursor, model, offset + kInputProcBlockDistance)) {
        ApplyInputProcDefaults(model);
    }
    return true;
}

void WriteMainBlock(CBlockCursor& cursor, const CSettingsModel& model, size_t offset) {
    WriteMainBlockFields(cursor, model, offset);
    WritePresetBlock(cursor, model, offset + kPresetBlockDistance);
    WriteInputProcBlock(cursor, model, offset + kInputProcBlockDistance);
}

// A main block converted on its own: what it holds does not reach the next one.
void ConvertMainBlock(CBlockCursor& cursor, CSettingsModel& model, size_t offset) {
    if (!ReadMainBlock(cursor, model, offset)) ForcedDefaultsPass(cursor, model);
    WriteMainBlock(cursor, model, offset);
}

// Brings the unit's current settings (system, level, main block at 0x600) into the model.
void CurrentSettingsPass(CBlockCursor& cursor, CSettingsModel& model, bool oldest) {
    const bool systemRead = ReadIntact(model, [&](CSettingsModel& m) {
        return oldest ? ReadOldSystemBlock(cursor, m) : ReadSystemBlock(cursor, m);
    });
    if (!systemRead) ApplySystemDefaults(model, SystemValueDefaults::Reset);
    WriteSystemBlock(cursor, model);

    if (!ReadMainBlock(cursor, model, kMainBlock600)) ApplyMainDefaults(model);
    if (!ReadPresets(cursor, model, kMainBlock600 + kPresetBlockDistance))
        ApplyPresetDefaults(model);

    ApplyInputProcDefaults(model);
    if (oldest) {
        ReadOldInputProcessing(cursor, model);
    } else if (!ReadInputProcessing(cursor, model, kMainBlock600 + kInputProcBlockDistance)) {
        ApplyInputProcDefaults(model);
    }

    ClearLockFlags(model);

    if (!oldest) {
        if (ReadIntact(model, [&](CSettingsModel& m) { return ReadLevelBlock(cursor, m); })) return;
        ApplyLevelDefaults(model);
    } else if (systemRead) {
        // The oldest generation keeps its trims and tones in the old system block,
        // just read: only the level groups, which it does not carry, start afresh.
        ApplyGroupDefaults(model);
    } else {
        ApplyLevelDefaults(model);
    }
    WriteLevelBlock(cursor, model);
}

}  // namespace

bool IsOldestGeneration(uint8_t generationVersionByte) {
    return generationVersionByte <= kLastOldGenerationVersion;
}

void ConvertSettings(CSettingsModel& model,
                     std::span<const uint8_t, kSettingsRecordBytes> oldSettings,
                     std::span<uint8_t, kSettingsRecordBytes> newSettings) {
    std::fill(newSettings.begin(), newSettings.end(), uint8_t{0});
    const bool oldest = IsOldestGeneration(oldSettings[kGenerationMainBlock]);
    CBlockCursor cursor(oldSettings, newSettings, oldest);

    TransferIdentification(cursor, model);
    ForcedDefaultsPass(cursor, model);
    TransferLock(cursor, model);
    ForcedDefaultsPass(cursor, model);
    ConvertMainBlock(cursor, model, kMainBlock400);
    ForcedDefaultsPass(cursor, model);
    ConvertMainBlock(cursor, model, kMainBlock200);
    ForcedDefaultsPass(cursor, model);
    CurrentSettingsPass(cursor, model, oldest);
    WriteMainBlock(cursor, model, kMainBlock600);
    WriteSystemBlock(cursor, model);
    WriteLevelBlock(cursor, model);
}

}  // namespace qrd
