// Per-input processing records: defaults of both forms and the translation of an
// old 8-byte record into the new 13-byte form.
#pragma once

#include <cstdint>
#include <span>
#include <utility>

#include "settings/SettingsModel.h"

namespace qrd {

const InputProcRecord& DefaultInputProc(int input);
const OldInputProcRecord& DefaultOldInputProc(int input);

// Loads both default tables into input_proc and old_input_proc.
void ApplyInputProcDefaults(CSettingsModel& model);

// Translates every old_input_proc[i] into input_proc[i] (which keeps whatever the
// translation leaves alone).
void ConvertOldInputRecords(CSettingsModel& model);
void ConvertOldInputRecord(const OldInputProcRecord& oldRecord, InputProcRecord& newRecord);

// The two remap tables of code pairs, and the look-up: the first index whose pair
// equals (a, b), or the table length when there is none.
using RemapPair = std::pair<uint8_t, uint8_t>;
std::span<const RemapPair> RemapTableAB();
std::span<const RemapPair> RemapTableCD();
int LookUpPair(std::span<const RemapPair> table, unsigned a, unsigned b);

}  // namespace qrd
