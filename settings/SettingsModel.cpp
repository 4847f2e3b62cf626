// Fixed ranges of the model's ranged values and small field accessors.
#include "settings/SettingsModel.h"

#include <cstddef>

#include "settings/BitFields.h"

namespace qrd {
namespace {

// Inclusive bounds, copied into a CRangedValue's m_min and m_max, which Set then clamps against.
struct Range {
    int16_t min;
    int16_t max;
};

// Bank 0 uses the AM range in 10 kHz units; banks 1 to 3 use the FM range in 0.1 MHz units.
constexpr Range kTunerBankRanges[kTunerBanks] = {
    {kAmMin, kAmMax}, {kFmMin, kFmMax}, {kFmMin, kFmMax}, {kFmMin, kFmMax}};

// Entries 2, 11, 12 and 13 are limited to ±20; all others are limited to ±24.
constexpr Range kTrimRanges[kTrimCount] = {{-24, 24}, {-24, 24}, {-20, 20}, {-24, 24}, {-24, 24},
                                           {-24, 24}, {-24, 24}, {-24, 24}, {-24, 24}, {-24, 24},
                                           {-24, 24}, {-20, 20}, {-20, 20}, {-20, 20}};

// The first four groups are limited to ±20. Group 4 runs from -60 to 40 and group 5 from -20 to 0.
constexpr Range kGroupRanges[kLevelGroups] = {{-20, 20}, {-20, 20}, {-20, 20},
                                              {-20, 20}, {-60, 40}, {-20, 0}};

// Tones come in runs of three: two narrow ranges and one wider one.
constexpr Range kToneRanges[kToneCount] = {{-7, 7},   {-7, 7}, {-10, 10}, {-7, 7},  {-7, 7},
                                           {-10, 10}, {-7, 7}, {-7, 7},   {-10, 10}};

// The reference-to-array parameter ties the table length to N at compile time. Only the bounds are
// set here; m_value is not touched.
template <std::size_t N>
void SetRanges(std::array<CRangedValue, N>& values, const Range (&ranges)[N]) {
    for (std::size_t k = 0; k < N; ++k) {
        values[k].m_min = ranges[k].min;
        values[k].m_max = ranges[k].max;
    }
}

// The assignment lies in bits 7-4 of input_config.
constexpr int kAssignmentShift = 4;
constexpr int kAssignmentBits = 4;
constexpr int kSpeakerSizeBits = 2;

}  // namespace

CSettingsModel::CSettingsModel() {
    SetRanges(tuner_bank, kTunerBankRanges);
    SetRanges(trim, kTrimRanges);
    SetRanges(group_range, kGroupRanges);
    SetRanges(tone, kToneRanges);
}

// The set picks which 2-bit field of the position's byte is read. For example, a speaker_config of
// 0x21 gives set 0 size 2 (large) and set 1 size 1 (small).
int SpeakerSize(const CSettingsModel& model, int set, int position) {
    return static_cast<int>(
        GetBits(model.speaker_config[position], kSpeakerSizeShift[set], kSpeakerSizeBits));
}

void SetSpeakerSize(CSettingsModel& model, int set, int position, int size) {
    SetBits(model.speaker_config[position], kSpeakerSizeShift[set], kSpeakerSizeBits,
            static_cast<unsigned>(size));
}

// For example, an input_config of 0xB3 gives assignment 11.
int InputAssignment(const CSettingsModel& model, int input) {
    return static_cast<int>(GetBits(model.input_config[input], kAssignmentShift, kAssignmentBits));
}

void SetInputAssignment(CSettingsModel& model, int input, int assignment) {
    SetBits(model.input_config[input], kAssignmentShift, kAssignmentBits,
            static_cast<unsigned>(assignment));
}

}  // namespace qrd
