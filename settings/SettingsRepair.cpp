// Repairs of input assignments and speaker sizes read from a new-layout main block.
#include "settings/SettingsRepair.h"

#include "settings/SettingsDefaults.h"

namespace qrd {
namespace {

// Assignments from here up to 15 are replaced with the input's default.
constexpr int kFirstInvalidAssignment = 11;
constexpr uint8_t kDerivedSizesBit = 0x80;  // in speaker_set[s]
// This threshold is also the value the subwoofer crossover is capped to.
constexpr int kLargeAboveHz = 160;          // crossover above this: large speaker
constexpr uint8_t kSubwooferCrossoverCap = 160;

bool DerivedSizes(const CSettingsModel& model, int set) {
    return (model.speaker_set[set] & kDerivedSizesBit) != 0;
}

}  // namespace

void RepairInputAssignments(CSettingsModel& model) {
    for (int input = 0; input < kInputCount; ++input) {
        // Inputs without a default of their own keep whatever they hold.
        if (!HasOwnDefaultAssignment(input)) continue;
        if (InputAssignment(model, input) >= kFirstInvalidAssignment)
            SetInputAssignment(model, input, DefaultAssignment(input));
    }
}

int EffectiveSpeakerSize(const CSettingsModel& model, int set, int position) {
    const int size = SpeakerSize(model, set, position);
    // The subwoofer and absent speakers keep their stored size. Sizes are derived from the
    // crossover only when bit 7 of speaker_set is on.
    if (position == kSubwoofer || size == kSpeakerSizeNone || !DerivedSizes(model, set))
        return size;
    // A crossover above 160 makes the speaker large and anything else makes it small: 160 gives
    // small and 161 gives large.
    return model.crossover[set][position] > kLargeAboveHz ? kSpeakerSizeLarge : kSpeakerSizeSmall;
}

void RepairSpeakers(CSettingsModel& model) {
    for (int s = 0; s < kSpeakerSets; ++s) {
        auto effective = [&](int p) { return EffectiveSpeakerSize(model, s, p); };
        // Small fronts force a small subwoofer. This runs before the crossover check, so
        // hasSubwoofer below sees the updated size.
        if (effective(kFronts) == kSpeakerSizeSmall)
            SetSpeakerSize(model, s, kSubwoofer, kSpeakerSizeSmall);
        // Without surrounds there are no rears.
        if (effective(kSurrounds) == kSpeakerSizeNone)
            SetSpeakerSize(model, s, kRears, kSpeakerSizeNone);
        uint8_t& subCrossover = model.crossover[s][kSubwoofer];
        // A crossover at or below 160 is never changed.
        if (subCrossover <= kLargeAboveHz) continue;
        const bool hasSubwoofer = SpeakerSize(model, s, kSubwoofer) != kSpeakerSizeNone;
        bool cap;
        // With derived sizes, the crossover is capped only when there is no subwoofer. Otherwise
        // it is kept only with a subwoofer and every main position large, where rears may also be
        // absent.
        if (DerivedSizes(model, s)) {
            cap = !hasSubwoofer;
        } else {
            const bool allLarge =
                effective(kFronts) == kSpeakerSizeLarge &&
                effective(kCentre) == kSpeakerSizeLarge &&
                effective(kSurrounds) == kSpeakerSizeLarge &&
                (effective(kRears) == kSpeakerSizeLarge || effective(kRears) == kSpeakerSizeNone);
            cap = !(hasSubwoofer && allLarge);
        }
        if (cap) subCrossover = kSubwooferCrossoverCap;
    }
}

}  // namespace qrd
