// Default values of the settings model, applied by the conversion passes.
#pragma once

#include "settings/SettingsModel.h"

namespace qrd {

enum class SystemValueDefaults {
    Keep,   // forced defaults pass: system_value and system_mode stay
    Reset,  // replacing an unreadable system block: they become 0
};

void ApplySystemDefaults(CSettingsModel& model, SystemValueDefaults valueDefaults);

// Main-part defaults together with the default input and output names.
void ApplyMainDefaults(CSettingsModel& model);

// Presets keep their values, clamped into their band; preset modes stay.
void ApplyPresetDefaults(CSettingsModel& model);

// Every trim, tone and level-group entry 0.
void ApplyLevelDefaults(CSettingsModel& model);
// Level-group entries only (trims and tones stay).
void ApplyGroupDefaults(CSettingsModel& model);

// Clears the two lock flags that every defaults pass clears (bits 0 and 1).
void ClearLockFlags(CSettingsModel& model);
// Replaces an unreadable lock block: no flags, both passwords empty.
void ApplyLockDefaults(CSettingsModel& model);

// Inputs 0-2 and 4-7 have an own default digital input assignment (input + 4
// for inputs 0-2, input + 3 for inputs 4-7); inputs 3, 8 and 9 have none.
bool HasOwnDefaultAssignment(int input);
int DefaultAssignment(int input);

}  // namespace qrd
