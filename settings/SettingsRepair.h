// Repairs applied after a main block of the new layout has been read.
#pragma once

#include "settings/SettingsModel.h"

namespace qrd {

// Inputs other than 3, 8 and 9 with an assignment of 11 or more get their own default.
void RepairInputAssignments(CSettingsModel& model);

// Keeps speaker sizes and the subwoofer crossover consistent, set 0 then set 1.
void RepairSpeakers(CSettingsModel& model);

// Effective size of a position in a set: sizes derived from the crossover when
// bit 7 of speaker_set selects that.
int EffectiveSpeakerSize(const CSettingsModel& model, int set, int position);

}  // namespace qrd
