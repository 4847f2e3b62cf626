#include "app/SettingsEvidence.h"

#include <algorithm>

namespace qrd {

namespace {

// Every written byte of the unit holds the journal's converted value.
bool HoldsConverted(const SettingsJournal& journal, std::span<const uint8_t> unit, int known) {
    for (int i = kSettingsWriteFirst; i < std::min(known, kSettingsWriteEnd); ++i) {
        const auto at = static_cast<size_t>(i);
        if (IsSettingsWriteAddress(i) && unit[at] != journal.newRecord[at]) return false;
    }
    return true;
}

}  // namespace

SettingsDecision DecideSettings(SettingsSource source, std::span<const uint8_t> unit, int known,
                                std::span<const JournalFile> journals, const JournalFile* vouched) {
    SettingsDecision decision;
    std::array<uint8_t, kSettingsRecordBytes> record{};
    std::copy_n(unit.begin(), std::min(unit.size(), record.size()), record.begin());
    decision.condition = AssessSettingsMemory(record);

    if (vouched) {
        // The user vouches that the journal is this unit's: a memory that no longer reads
        // as a record (erased, torn) takes it too, unless older code runs on it.
        const bool damaged =
            decision.condition != SettingsCondition::Sound && source != SettingsSource::OlderCode;
        if (JournalMatchesUnit(vouched->journal, unit, known) || damaged) {
            decision.verdict = SettingsVerdict::Finish;
            decision.journal = vouched;
            return decision;
        }
        decision.vouchedRefused = true;
    }
    for (const JournalFile& file : journals) {
        if (!JournalMatchesUnit(file.journal, unit, known)) continue;
        if (!file.journal.Finished()) {
            decision.verdict = SettingsVerdict::Finish;
        } else if (source == SettingsSource::OlderCode) {
            continue;  // older code runs: what it holds is what it wrote
        } else {
            decision.verdict = HoldsConverted(file.journal, unit, known)
                                   ? SettingsVerdict::Converted
                                   : SettingsVerdict::Finish;
        }
        decision.journal = &file;
        return decision;
    }
    switch (source) {
        case SettingsSource::OlderCode:
            decision.verdict = SettingsVerdict::Convert;
            break;
        case SettingsSource::CarriedCode:
            decision.verdict = SettingsVerdict::Keep;
            break;
        case SettingsSource::CarriedCodeChecked:
            decision.verdict = decision.condition == SettingsCondition::Sound
                                   ? SettingsVerdict::Keep
                                   : SettingsVerdict::Unknown;
            break;
        case SettingsSource::OutsideApplication:
            decision.verdict = SettingsVerdict::Unknown;
            break;
    }
    return decision;
}

}  // namespace qrd
