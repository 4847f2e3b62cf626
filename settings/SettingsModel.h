// The in-memory settings model: every value the conversion carries from an old
// settings record into a new one. One instance lives for the whole program run.
#pragma once

#include <array>
#include <cstdint>

namespace qrd {

inline constexpr int kInputCount = 10;
inline constexpr int kOutputCount = 5;
inline constexpr int kVolumeOutputCount = 4;  // main, zone 2, zone 3, headphone
inline constexpr int kSpeakerPositions = 5;   // fronts, centre, surrounds, rears, subwoofer
inline constexpr int kSpeakerSets = 2;
inline constexpr int kTunerBanks = 4;  // bank 0 AM, banks 1-3 FM
inline constexpr int kTrimCount = 14;
inline constexpr int kLevelGroups = 6;
inline constexpr int kGroupACount = 6;
inline constexpr int kGroupBCount = 14;
inline constexpr int kToneCount = 9;
inline constexpr int kPairCount = 11;
inline constexpr int kSpeakerValueCount = 8;
inline constexpr int kSpeakerExtraCount = 10;
inline constexpr int kTimerCount = 3;
inline constexpr int kTimerTimes = 8;
inline constexpr int kTimerParams = 6;
inline constexpr int kSoundSelCount = 4;
inline constexpr int kSoundValueCount = 12;
inline constexpr int kOptionACount = 10;
inline constexpr int kOptionBCount = 5;
inline constexpr int kNameBytes = 7;  // six characters and a terminator
inline constexpr int kPasswordChars = 4;
inline constexpr int kUnitIdChars = 8;
inline constexpr int kPresetCount = 24;
inline constexpr int kAmPresetCount = 6;  // entries 0-5 are AM, 6-23 FM
inline constexpr int kPresetsPerBank = 6;
inline constexpr int kInputProcBytes = 13;
inline constexpr int kOldInputProcBytes = 8;

// A 16-bit signed value held inside a fixed range.
struct CRangedValue {
    int16_t m_value = 0;
    int16_t m_min = 0;
    int16_t m_max = 0;

    // Stores v, clamped into [m_min, m_max].
    void Set(int v) { m_value = static_cast<int16_t>(v > m_max ? m_max : (v < m_min ? m_min : v)); }
    int Clamp(int v) const { return v > m_max ? m_max : (v < m_min ? m_min : v); }
};

struct CTimerRecord {
    uint8_t mode = 0;                          // two 4-bit fields
    std::array<uint16_t, kTimerTimes> time{};  // hour in the high byte, minute in the low
    std::array<uint8_t, kTimerParams> param{};
};

using Name = std::array<uint8_t, kNameBytes>;
using InputProcRecord = std::array<uint8_t, kInputProcBytes>;
using OldInputProcRecord = std::array<uint8_t, kOldInputProcBytes>;

// Field names follow the record documentation of the unit's settings memory.
// A fresh model holds 0 everywhere and the fixed ranges of its ranged values.
class CSettingsModel {
public:
    CSettingsModel();

    uint8_t lock_flags = 0;
    std::array<uint8_t, kPasswordChars + 1> password_1{};
    std::array<uint8_t, kPasswordChars + 1> password_2{};
    std::array<uint8_t, kUnitIdChars + 1> unit_id{};

    uint32_t system_value = 0;
    uint8_t system_mode = 0;
    std::array<uint8_t, kOutputCount> output_select_a{};
    std::array<uint8_t, kOutputCount> output_select_b{};
    uint8_t tuner_option = 0;
    std::array<CRangedValue, kTunerBanks> tuner_bank{};
    std::array<uint8_t, kTunerBanks> band_mode{};
    uint8_t system_flags = 0;
    uint8_t system_byte = 0;

    std::array<CRangedValue, kTrimCount> trim{};
    std::array<std::array<int8_t, kGroupACount>, kLevelGroups> group_a{};
    std::array<std::array<int8_t, kGroupBCount>, kLevelGroups> group_b{};
    std::array<CRangedValue, kLevelGroups> group_range{};  // only the range is used
    std::array<CRangedValue, kToneCount> tone{};

    std::array<uint8_t, kInputCount> input_config{};
    std::array<int8_t, kInputCount> input_offset{};
    uint8_t input_misc_a = 0;
    uint8_t input_misc_b = 0;
    std::array<uint8_t, kPairCount> pair_a{};
    std::array<uint8_t, kPairCount> pair_b{};
    std::array<std::array<uint8_t, kSpeakerPositions>, kSpeakerSets> crossover{};
    std::array<uint8_t, kSpeakerPositions> speaker_config{};
    std::array<uint8_t, kSpeakerSets> speaker_set{};
    std::array<uint8_t, kSpeakerExtraCount> speaker_extra{};  // entry 9 is signed
    uint8_t speaker_options = 0;
    uint8_t speaker_byte = 0;
    uint8_t value_flags = 0;
    std::array<int16_t, kSpeakerValueCount> speaker_value{};
    std::array<uint8_t, kInputCount> input_value{};
    std::array<int16_t, kVolumeOutputCount> on_volume{};
    std::array<int16_t, kVolumeOutputCount> max_volume{};
    std::array<CTimerRecord, kTimerCount> timer{};
    uint8_t sound_byte = 0;
    std::array<uint8_t, kSoundSelCount> sound_sel{};
    std::array<int16_t, kSoundValueCount> sound_value{};
    std::array<uint8_t, kOptionACount> option_a{};
    std::array<uint8_t, kOptionBCount> option_b{};
    uint8_t option_c = 0;
    std::array<Name, kInputCount> input_name{};
    std::array<Name, kOutputCount> output_name{};

    std::array<uint8_t, kPresetCount> preset{};
    std::array<uint8_t, kPresetCount> preset_mode{};

    std::array<InputProcRecord, kInputCount> input_proc{};
    std::array<OldInputProcRecord, kInputCount> old_input_proc{};
};

// Positions of speaker_config and crossover.
inline constexpr int kFronts = 0, kCentre = 1, kSurrounds = 2, kRears = 3, kSubwoofer = 4;
// speaker_extra entry that is signed and never positive.
inline constexpr int kSignedSpeakerExtra = 9;
// option_a entry that gathers bits from several places.
inline constexpr int kOptionA6 = 6;
// Read masks shared by the system blocks of both generations.
inline constexpr uint8_t kSystemFlagsReadMask = 0x0F;

// Speaker sizes held in speaker_config: bits 5-4 for set 0, bits 1-0 for set 1.
inline constexpr int kSpeakerSizeShift[kSpeakerSets] = {4, 0};
inline constexpr int kSpeakerSizeNone = 0;
inline constexpr int kSpeakerSizeSmall = 1;
inline constexpr int kSpeakerSizeLarge = 2;

int SpeakerSize(const CSettingsModel& model, int set, int position);
void SetSpeakerSize(CSettingsModel& model, int set, int position, int size);

// Digital input assignment of an input: bits 7-4 of input_config.
int InputAssignment(const CSettingsModel& model, int input);
void SetInputAssignment(CSettingsModel& model, int input, int assignment);

// Band of a preset entry and the frequency range of each tuner bank.
inline constexpr int PresetBank(int entry) { return entry / kPresetsPerBank; }
inline constexpr bool IsAmPreset(int entry) { return entry < kAmPresetCount; }
inline constexpr int kAmMin = 53, kAmMax = 171;    // 10 kHz units
inline constexpr int kFmMin = 875, kFmMax = 1079;  // 0.1 MHz units

}  // namespace qrd
