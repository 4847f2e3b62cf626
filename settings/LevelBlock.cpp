// Level block of the later generation: trims, level groups and tones.
#include "settings/SettingsBlocks.h"

namespace qrd {
namespace {

// Versions 0-2 lack group_b entries 5 and 6 of every group.
constexpr uint8_t kLastShortGroupVersion = 2;
// In versions 0-2, entries 5 and 6 of group_b are not in the stream. They are set to 0, and the
// stream continues with entry 7.
constexpr int kShortGroupGapStart = 5;
constexpr int kShortGroupGapEnd = 7;  // first entry after the gap

// Reads one byte as a signed value and passes it through the group's range Clamp before storing
// it.
int8_t ReadGroupEntry(CBlockCursor& cursor, const CRangedValue& range) {
    return static_cast<int8_t>(range.Clamp(static_cast<int8_t>(cursor.GetByte())));
}

}  // namespace

// Versions above kLevelVersion are rejected before anything is read. Trims and tones go through
// Set on their own ranged value, while group entries are clamped by that group's group_range.
bool ReadLevelBlock(CBlockCursor& cursor, CSettingsModel& model) {
    cursor.StartBlock(kLevelBlockOffset);
    const uint8_t version = cursor.GetByte();
    if (version > kLevelVersion) return false;
    for (CRangedValue& trim : model.trim) trim.Set(static_cast<int8_t>(cursor.GetByte()));
    for (int g = 0; g < kLevelGroups; ++g) {
        const CRangedValue& range = model.group_range[g];
        for (int8_t& entry : model.group_a[g]) entry = ReadGroupEntry(cursor, range);
        for (int k = 0; k < kGroupBCount; ++k) {
            const bool absent = version <= kLastShortGroupVersion && k >= kShortGroupGapStart &&
                                k < kShortGroupGapEnd;
            model.group_b[g][k] = absent ? 0 : ReadGroupEntry(cursor, range);
        }
    }
    for (CRangedValue& tone : model.tone) tone.Set(static_cast<int8_t>(cursor.GetByte()));
    return cursor.CheckChecksum();
}

// Always writes kLevelVersion with every group_b entry. A short-group record that was read back is
// therefore written with zeros in the gap.
void WriteLevelBlock(CBlockCursor& cursor, const CSettingsModel& model) {
    cursor.StartBlock(kLevelBlockOffset);
    cursor.PutByte(kLevelVersion);
    for (const CRangedValue& trim : model.trim) cursor.PutByte(static_cast<uint8_t>(trim.m_value));
    for (int g = 0; g < kLevelGroups; ++g) {
        for (int8_t entry : model.group_a[g]) cursor.PutByte(static_cast<uint8_t>(entry));
        for (int8_t entry : model.group_b[g]) cursor.PutByte(static_cast<uint8_t>(entry));
    }
    for (const CRangedValue& tone : model.tone) cursor.PutByte(static_cast<uint8_t>(tone.m_value));
    cursor.PutChecksum();
}

}  // namespace qrd
