// What to do with the settings a unit holds, decided from evidence: which code the unit
// ran when this press found it, and the journals that runs here (or the user) kept. The
// bytes alone never decide: older code writes records that look converted.
#pragma once

#include <span>
#include <vector>

#include "app/SettingsJournalFolder.h"
#include "settings/SettingsCondition.h"

namespace qrd {

// What ran in the unit when this press read its settings.
enum class SettingsSource {
    OlderCode,           // its application, older than the carried main code
    CarriedCode,         // the carried main code, whose flash then failed to verify
    CarriedCodeChecked,  // the carried main code, verified (read only for unfinished journals)
    OutsideApplication,  // its loader or the EEPROM programmer: an update was interrupted
};

enum class SettingsVerdict {
    Finish,     // the journal's converted record goes in where the unit differs from it
    Converted,  // a finished journal shows them converted: nothing to write
    Convert,    // written by older code: convert them now
    Keep,       // written by the carried code: kept as they are
    Unknown,    // nothing here shows whether they were converted: nothing is written
};

struct SettingsDecision {
    SettingsVerdict verdict = SettingsVerdict::Unknown;
    const JournalFile* journal = nullptr;  // Finish and Converted: the journal that decided
    SettingsCondition condition = SettingsCondition::Sound;
    bool vouchedRefused = false;  // the user's journal fits neither the unit nor a damaged memory
};

// unit: the settings memory as read (its first `known` bytes); journals: newest first;
// vouched: the journal the user named for this unit, or nullptr.
SettingsDecision DecideSettings(SettingsSource source, std::span<const uint8_t> unit, int known,
                                std::span<const JournalFile> journals, const JournalFile* vouched);

}  // namespace qrd
