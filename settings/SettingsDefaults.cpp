// The default tables of the settings model and the passes that apply them.
#include "settings/SettingsDefaults.h"

#include <algorithm>
#include <string_view>

#include "settings/BitFields.h"

namespace qrd {
namespace {

// --- main part ---
constexpr uint8_t kDefaultInputConfig[kInputCount] = {0x46, 0x50, 0x64, 0xB4, 0x77,
                                                      0x8B, 0x94, 0xA4, 0xB5, 0xB4};
// Input 3 is the one input with a nonzero default offset (-10), and HasOwnDefaultAssignment
// excludes it.
constexpr int kTunerInput = 3;
constexpr int8_t kTunerInputOffset = -10;
constexpr uint8_t kDefaultInputMiscA = 3;
constexpr uint8_t kDefaultInputMiscB = 0;
constexpr uint8_t kDefaultCrossoverHz = 80;
constexpr uint8_t kDefaultSpeakerConfig[kSpeakerPositions] = {0x65, 0x55, 0x5D, 0x5D, 0x21};
constexpr uint8_t kDefaultSpeakerOptions = 0x80;
constexpr int16_t kDefaultSpeakerValue[kSpeakerValueCount] = {120, 120, 120, 80, 60, 60, 80, 120};
constexpr int16_t kDefaultOnVolume[kVolumeOutputCount] = {-70, -28, -28, -28};
constexpr int16_t kDefaultMaxVolume[kVolumeOutputCount] = {20, 0, 0, 8};
constexpr uint16_t kDefaultTimerTime[kTimerTimes] = {0x0800, 0x0800, 0x1700, 0x1700,
                                                     0x0A00, 0x0A00, 0x1700, 0x1700};
constexpr uint8_t kDefaultTimerParam[kTimerParams] = {3, 3, 0, 0, 36, 36};
// Timer 0 alone gets 250 in params 4 and 5; ApplyMainDefaults writes this over the table's 36
// after filling every timer.
constexpr uint8_t kFirstTimerParam45 = 250;  // timer 0, params 4 and 5
constexpr uint8_t kDefaultSoundByte = 64;
constexpr uint8_t kDefaultSoundSel = 7;
constexpr uint8_t kDefaultOptionA[kOptionACount] = {5, 0x33, 0x22, 0, 0x1F, 2, 0, 0x0F, 0x0A, 5};
constexpr uint8_t kDefaultOptionB[kOptionBCount] = {21, 0, 60, 1, 20};
constexpr uint8_t kDefaultOptionC = 0x80;

// Input names are six characters, so CopyName puts the terminator at index 6. Output names have
// four to six characters, and the bytes after their terminator keep their old values.
constexpr std::string_view kDefaultInputNames[kInputCount] = {
    "DVD   ", "CD    ", "TAPE  ", "FM/AM ", "TV    ",
    "SAT   ", "VCR   ", "AUX   ", "2-Ch  ", "6-Ch  "};
constexpr std::string_view kDefaultOutputNames[kOutputCount] = {"MAIN", "ZONE2", "ZONE3", "HPHONE",
                                                                "RECORD"};

// --- system ---
constexpr uint8_t kDefaultTunerOption = 1;
// Bank 0 starts at the AM minimum and banks 1-3 start at the FM minimum.
constexpr int16_t kDefaultTunerBank[kTunerBanks] = {kAmMin, kFmMin, kFmMin, kFmMin};
constexpr uint8_t kDefaultSystemFlags = 0x0F;

// --- lock ---
constexpr uint8_t kDefaultsClearLockBits = 0x03;

// Copies a default name with its terminator; bytes after the terminator stay.
void CopyName(Name& name, std::string_view text) {
    // Precondition: text.size() must be below the name's size, because the terminator is written
    // at index text.size().
    std::copy(text.begin(), text.end(), name.begin());
    name[text.size()] = 0;
}

}  // namespace

// Inputs 0-2 and 4-7 only; inputs 3, 8 and 9 return false.
bool HasOwnDefaultAssignment(int input) { return input != kTunerInput && input < 8; }

int DefaultAssignment(int input) {
    // Returns the high nibble of the input's default config byte. For example, input 0 gives 0x46
    // → 4 (input + 4) and input 4 gives 0x77 → 7 (input + 3). The input must be below kInputCount.
    return static_cast<int>(GetBits(kDefaultInputConfig[input], 4, 4));
}

void ApplySystemDefaults(CSettingsModel& m, SystemValueDefaults valueDefaults) {
    m.output_select_a.fill(0);
    m.output_select_b.fill(0);
    m.tuner_option = kDefaultTunerOption;
    for (int b = 0; b < kTunerBanks; ++b) m.tuner_bank[b].m_value = kDefaultTunerBank[b];
    // The loop starts at 1, so bank 0's band mode is never reset here. ReadOldSystemBlock also
    // leaves it alone.
    for (int b = 1; b < kTunerBanks; ++b) m.band_mode[b] = 0;  // bank 0's mode stays
    m.system_flags = kDefaultSystemFlags;
    m.system_byte = 0;
    // With Keep, system_value and system_mode survive, while every other system field above is
    // reset.
    if (valueDefaults == SystemValueDefaults::Reset) {
        m.system_value = 0;
        m.system_mode = 0;
    }
}

void ApplyMainDefaults(CSettingsModel& m) {
    std::copy(std::begin(kDefaultInputConfig), std::end(kDefaultInputConfig),
              m.input_config.begin());
    m.input_offset.fill(0);
    m.input_offset[kTunerInput] = kTunerInputOffset;
    m.input_misc_a = kDefaultInputMiscA;
    m.input_misc_b = kDefaultInputMiscB;
    m.pair_a.fill(0);
    m.pair_b.fill(0);
    // Every entry of every crossover set gets 80.
    for (auto& set : m.crossover) set.fill(kDefaultCrossoverHz);
    std::copy(std::begin(kDefaultSpeakerConfig), std::end(kDefaultSpeakerConfig),
              m.speaker_config.begin());
    m.speaker_extra.fill(0);
    m.speaker_set.fill(0);
    m.speaker_byte = 0;
    m.value_flags = 0;
    m.speaker_options = kDefaultSpeakerOptions;
    std::copy(std::begin(kDefaultSpeakerValue), std::end(kDefaultSpeakerValue),
              m.speaker_value.begin());
    m.input_value.fill(0);
    std::copy(std::begin(kDefaultOnVolume), std::end(kDefaultOnVolume), m.on_volume.begin());
    std::copy(std::begin(kDefaultMaxVolume), std::end(kDefaultMaxVolume), m.max_volume.begin());
    // Every timer gets mode 0 and the same time and param tables; timer 0's params 4 and 5 are
    // overridden afterwards.
    for (CTimerRecord& timer : m.timer) {
        timer.mode = 0;
        std::copy(std::begin(kDefaultTimerTime), std::end(kDefaultTimerTime), timer.time.begin());
        std::copy(std::begin(kDefaultTimerParam), std::end(kDefaultTimerParam),
                  timer.param.begin());
    }
    m.timer[0].param[4] = kFirstTimerParam45;
    m.timer[0].param[5] = kFirstTimerParam45;
    m.sound_byte = kDefaultSoundByte;
    m.sound_sel.fill(kDefaultSoundSel);
    m.sound_value.fill(0);
    std::copy(std::begin(kDefaultOptionA), std::end(kDefaultOptionA), m.option_a.begin());
    std::copy(std::begin(kDefaultOptionB), std::end(kDefaultOptionB), m.option_b.begin());
    m.option_c = kDefaultOptionC;
    for (int i = 0; i < kInputCount; ++i) CopyName(m.input_name[i], kDefaultInputNames[i]);
    for (int o = 0; o < kOutputCount; ++o) CopyName(m.output_name[o], kDefaultOutputNames[o]);
}

void ApplyPresetDefaults(CSettingsModel& m) {
    for (int i = 0; i < kPresetCount; ++i) {
        // Presets are stored relative to their band's minimum, so the limit is the band's width. A
        // value above it becomes the width, and any smaller value stays as it is.
        const int limit = IsAmPreset(i) ? kAmMax - kAmMin : kFmMax - kFmMin;
        // min<int> compares the uint8_t preset with the int limit as ints, and the result fits
        // back because it is never above the preset.
        m.preset[i] = static_cast<uint8_t>(std::min<int>(m.preset[i], limit));
    }
}

void ApplyGroupDefaults(CSettingsModel& m) {
    for (auto& group : m.group_a) group.fill(0);
    for (auto& group : m.group_b) group.fill(0);
}

void ApplyLevelDefaults(CSettingsModel& m) {
    // Trims and tones are zeroed by writing m_value directly, not through Set as the block readers
    // do.
    for (CRangedValue& trim : m.trim) trim.m_value = 0;
    for (CRangedValue& tone : m.tone) tone.m_value = 0;
    ApplyGroupDefaults(m);
}

void ClearLockFlags(CSettingsModel& m) {
    // Only bits 0 and 1 are cleared; every other lock flag keeps its value.
    m.lock_flags &= static_cast<uint8_t>(~kDefaultsClearLockBits);
}

void ApplyLockDefaults(CSettingsModel& m) {
    m.lock_flags = 0;
    // A 0 in the first byte empties each password; the remaining password bytes keep their values.
    m.password_1[0] = 0;
    m.password_2[0] = 0;
}

}  // namespace qrd
