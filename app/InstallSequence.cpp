#include "app/InstallSequence.h"

#include <chrono>
#include <vector>

#include "app/RecordingPortProvider.h"
#include "app/SettingsBackup.h"
#include "app/UpdateTimeEstimate.h"
#include "settings/ConvertSettings.h"
#include "settings/SettingsModel.h"

namespace qrd {

CInstallSequence::CInstallSequence(CDeviceLink& link, ISequenceView& view)
    : m_link(link),
      m_view(view),
      m_progress(view, [this] { ShowOwedUpdateTime(); }),
      m_settingsModel(std::make_unique<CSettingsModel>()) {}

CInstallSequence::~CInstallSequence() = default;

void CInstallSequence::Show() { m_view.ShowState(m_strStatus, m_strSerial); }

void CInstallSequence::FinishPress() { m_view.Finish(m_strStatus, m_strSerial); }

void CInstallSequence::WaitOn() {
    if (!m_waitCursor) {
        m_waitCursor = true;
        m_view.WaitCursor(true);
    }
}

void CInstallSequence::WaitOff() {
    if (m_waitCursor) {
        m_waitCursor = false;
        m_view.WaitCursor(false);
    }
}

void CInstallSequence::OnInstallUpgradeNow() {
    m_pass = 5;
    m_updateTimeOwed = false;
    m_linePeriodMs.reset();
    m_journal.reset();  // what an earlier press left is in the journal files
    int passesOutsideApplication = 0;
    while (RunPass(passesOutsideApplication) == PassEnd::NextPass) {
    }
    WaitOff();  // every "on" gets its "off", whatever path ended the press
}

int CInstallSequence::FindDeviceTwice() {
    if (m_link.FindDevice(m_strStatus)) return 1;
    m_link.Reset();
    if (m_link.FindDevice(m_strStatus)) return 1;
    ExplainRefusedPorts();
    return 0;
}

void CInstallSequence::ExplainRefusedPorts() {
    // A development build refuses real ports; say so instead of "not found".
    if (m_refusals && m_refusals->RefusedNonPseudoTerminal()) m_strStatus = kStatusDevelopmentOnly;
}

std::filesystem::path CInstallSequence::DataFolder() const {
    if (!m_backupFolder.empty()) return m_backupFolder;
    std::string error;
    return DefaultBackupFolder(error);
}

void CInstallSequence::Note(const std::string& text) {
    m_strStatus = text;
    Show();
}

void CInstallSequence::SaveSettingsBackup(const SettingsBuffer& oldSettings) {
    std::filesystem::path folder = m_backupFolder;
    std::string error;
    if (folder.empty()) folder = DefaultBackupFolder(error);
    std::filesystem::path written;
    bool saved = !folder.empty() && WriteSettingsBackup(folder, oldSettings, written, error);
    if (written.empty()) written = folder;
    if (m_notes) m_notes->OnSettingsBackup(written, saved, error);
}

// Reads the settings of a unit that runs its application, before anything on it changes,
// converts them and saves both records in a new journal. On failure the status holds the
// line to finish with.
int CInstallSequence::ReadSettingsStep() {
    StartLongStep(UpdateStep::ReadSettings);
    m_strStatus = kStatusGetting;
    Show();
    if (!m_link.EnterLoaderFast(m_strStatus)) return 0;
    WaitOn();
    SettingsBuffer oldSettings{};
    const int read = m_link.ReadSettings(m_strStatus, m_progress, oldSettings);
    WaitOff();
    Show();
    if (!read) {
        m_strStatus = kStatusGetFailed;
        return 0;
    }
    SaveSettingsBackup(oldSettings);
    // Settings a finished update left in the new layout would change if converted again.
    if (IsConvertedRecord(oldSettings)) {
        Note(kStatusSettingsAlreadyNew);
        return 1;
    }
    m_strStatus = kStatusConverting;
    Show();
    JournalFile file;
    file.journal.state = JournalState::Read;
    file.journal.readTimeMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                                  std::chrono::system_clock::now().time_since_epoch())
                                  .count();
    file.journal.dspBoard = static_cast<uint8_t>(m_link.m_dspBoard);
    file.journal.oldRecord = oldSettings;
    ConvertSettings(*m_settingsModel, oldSettings, file.journal.newRecord);
    const std::filesystem::path folder = DataFolder();
    std::string error = "no folder for the user's data";
    // Settings that exist only in this process would be lost with it: nothing changes on
    // the unit until they are on disk.
    if (folder.empty() || !CreateJournalFile(folder, file.journal, file.path, error)) {
        m_strStatus = std::string(kStatusJournalUnsaved) + " (" + error + ")";
        return 0;
    }
    m_journal = std::move(file);
    return 1;
}

void CInstallSequence::SetJournalState(JournalState state) {
    m_journal->journal.state = state;
    std::string error;
    // A journal that cannot move on stays unfinished; a later run finds that it fits and
    // that nothing is left to write.
    if (!m_journal->path.empty() &&
        !UpdateJournalFile(m_journal->path, m_journal->journal, error) && m_notes)
        m_notes->OnSettingsJournalUnsaved(error);
}

// In a loader session, the journal's converted record where the unit differs from it.
// Result 1 when written; otherwise the status holds the message to finish with.
int CInstallSequence::WriteJournalRecord(int& written) {
    if (!m_link.EnterLoaderFast(m_strStatus)) return 0;
    const SettingsBuffer& record = m_journal->journal.newRecord;
    if (!m_link.WriteSettings(
            m_strStatus, m_progress, [&](const SettingsBuffer&, int) { return &record; },
            written)) {
        m_strStatus = kStatusSaveFailed;
        return 0;
    }
    return 1;
}

// Writes this press's converted record (only the bytes that differ).
// Result 1 when written; otherwise the status holds the message to finish with.
int CInstallSequence::WriteSettingsStep() {
    StartLongStep(UpdateStep::WriteSettings);
    WaitOn();
    m_strStatus = kStatusSaving;
    Show();
    int written = 0;
    if (!WriteJournalRecord(written)) {
        WaitOff();
        return 0;
    }
    SetJournalState(JournalState::Written);
    WaitOff();
    Show();
    return 1;
}

// A unit found outside its application: finishes the newest unfinished journal whose
// unit this is. Result 0 (status set) only when a write session failed.
int CInstallSequence::ResumeSettingsStep() {
    std::vector<std::string> refusals;
    const std::vector<JournalFile> unfinished = ListUnfinishedJournals(DataFolder(), refusals);
    for (const std::string& refusal : refusals) Note(refusal);
    if (unfinished.empty()) return 1;

    StartLongStep(UpdateStep::WriteSettings);
    WaitOn();
    m_strStatus = kStatusSaving;
    Show();
    if (!m_link.EnterLoaderFast(m_strStatus)) {
        WaitOff();
        return 0;
    }
    const JournalFile* match = nullptr;
    auto chooseJournal = [&](const SettingsBuffer& unit, int known) -> const SettingsBuffer* {
        for (const JournalFile& file : unfinished) {
            if (JournalMatchesUnit(file.journal, unit, known)) {
                match = &file;
                return &file.journal.newRecord;
            }
        }
        return nullptr;
    };
    int written = 0;
    const int ok = m_link.WriteSettings(m_strStatus, m_progress, chooseJournal, written);
    WaitOff();
    if (!ok) {
        m_strStatus = kStatusSaveFailed;
        return 0;
    }
    if (!match) {
        for (const JournalFile& file : unfinished)
            Note("Unfinished settings of another unit are kept in " + file.path.string() +
                 "; nothing from them was written to this unit");
        return 1;
    }
    m_journal = *match;
    SetJournalState(JournalState::Written);
    // The journal's unit passed the hardware check when its settings were read; on the
    // board found then, no second pass is needed to check it again.
    if (m_link.m_dspBoard == m_journal->journal.dspBoard) m_pass = 1;
    Show();
    return 1;
}

// After the main code is programmed: the written range read once more and compared with
// the converted record; what differs is written again, and the journal is done.
int CInstallSequence::CheckSettingsStep() {
    StartLongStep(UpdateStep::CheckSettings);
    WaitOn();
    int rewritten = 0;
    const int ok = WriteJournalRecord(rewritten);
    WaitOff();
    if (!ok) return 0;
    SetJournalState(JournalState::Done);
    m_journal.reset();
    Note(kStatusSettingsChecked + std::to_string(rewritten));
    return 1;
}

void CInstallSequence::ShowOwedUpdateTime() {
    if (!m_updateTimeOwed ||
        m_link.ReplyLatency().SampleCount() < m_samplesWhenOwed + kUpdateTimeSamples)
        return;
    m_updateTimeOwed = false;
    const uint32_t latencyMs = m_link.ReplyLatency().TypicalPeriodMs();
    m_linePeriodMs = latencyMs;
    m_view.LineMeasured(latencyMs);
    if (m_notes) m_notes->OnUpdateTime(DescribeUpdateTime(latencyMs, m_link.LowLatency()));
}

void CInstallSequence::StartLongStep(UpdateStep step, bool checkOnly) {
    // The replies just before a step are the loader's exit and entry and the unit's own
    // work; only a long transfer tells the line's period. Before it is measured on the
    // update, the time waits for it; a check of an up-to-date unit measures nothing.
    std::optional<uint32_t> periodMs = m_linePeriodMs;
    if (!periodMs && checkOnly) periodMs = m_link.ReplyLatency().TypicalPeriodMs();
    m_view.StartLongStep(step, periodMs, checkOnly);
}

// Programs the EEPROM under the wait cursor; on failure the status holds the line to finish with.
int CInstallSequence::ProgramEepromStep(bool checkOnly) {
    StartLongStep(UpdateStep::ProgramEeprom, checkOnly);
    WaitOn();
    m_strStatus = kStatusEeprom;
    Show();
    const int programmed = m_link.ProgramEeprom(m_strStatus, m_progress);
    WaitOff();
    if (!programmed) {
        m_strStatus = kStatusEepromFailed;
        return 0;
    }
    return 1;
}

CInstallSequence::PassEnd CInstallSequence::RunPass(int& passesOutsideApplication) {
    auto stop = [this] {
        WaitOff();
        FinishPress();
        return PassEnd::Finished;
    };

    // Pass start.
    m_strSerial.clear();
    m_link.Reset();
    m_strStatus = kStatusSearching;
    Show();
    if (m_refusals) m_refusals->Clear();

    if (!FindDeviceTwice()) return stop();

    // The search leaves a loader's model unknown unless the loader named it unasked: ask it
    // now, before anything is sent that changes the unit.
    if (m_link.m_state == kStateLoader && m_link.m_model == kModelUnknown)
        m_link.ProbeState(m_link.m_baudIndex);
    // A loader that names no model is this unit's; any other model is refused.
    if (m_link.m_model != kModelQrd20 && m_link.m_model != kModelUnknown) {
        m_strStatus = kStatusWrongModel;
        return stop();
    }

    Show();
    if (!m_link.OpenPort(m_strStatus)) return stop();
    Show();

    if (m_link.m_state == kStateApplication) {
        if (m_link.CheckHardware(m_strStatus) != 1) return stop();
        m_pass = 1;
        Show();
        if (m_link.CheckFlashChecksum(m_strStatus, 0)) {
            if (!ProgramEepromStep(true)) return stop();
            if (!m_link.OpenPort(m_strStatus)) return stop();
            StartLongStep(UpdateStep::VerifyFlash, true);
            WaitOn();
            m_strStatus = kStatusVerifying;
            Show();
            int verified = m_link.VerifyFlash(m_strStatus, m_progress, 0);
            WaitOff();
            if (verified) {
                m_strStatus = kStatusUpToDate;
                return stop();
            }
            // Flash does not verify: update it like older code.
        }
    }

    m_strStatus = kStatusRequiresUpdate;
    Show();
    // Told once the first long transfer has measured the line: the search's commands follow
    // fixed pauses and meet an adapter's timer at too few phases to tell its period.
    m_updateTimeOwed = true;
    m_samplesWhenOwed = m_link.ReplyLatency().SampleCount();
    // The application ran and passed the check: its settings are read and kept on disk
    // before anything on the unit changes.
    if (m_pass != 5 && !ReadSettingsStep()) return stop();

    // The EEPROM programmer goes into the flash unless it already runs.
    if (m_link.m_state != kStateEepromProgrammer) {
        if (!m_link.EnterLoaderFast(m_strStatus)) return stop();
        WaitOn();
        m_strStatus = kStatusEeLoader;
        Show();
        if (m_link.m_model == kModelUnknown) m_link.m_model = kModelQrd20;
        StartLongStep(UpdateStep::ProgramEeLoader);
        int programmed = m_link.ProgramFlash(m_strStatus, m_progress, 1);
        WaitOff();
        Show();
        if (!programmed) return stop();
    }

    // Written while the EEPROM programmer is in the flash, so the old code never runs on
    // settings in the new layout.
    if (m_journal) {
        if (!WriteSettingsStep()) return stop();
    } else if (m_pass == 5) {
        if (!ResumeSettingsStep()) return stop();
    }

    if (!m_link.FindDevice(m_strStatus)) {
        ExplainRefusedPorts();
        return stop();
    }
    if (!m_link.OpenPort(m_strStatus)) return stop();

    if (!ProgramEepromStep()) return stop();

    m_strStatus = kStatusEeDone;
    Show();

    if (!m_link.OpenPort(m_strStatus)) return stop();
    if (!m_link.EnterLoaderFast(m_strStatus)) return stop();

    StartLongStep(UpdateStep::ProgramFlash);
    WaitOn();
    int flashed = m_link.ProgramFlash(m_strStatus, m_progress, 0);
    WaitOff();
    Show();
    if (!flashed) return stop();

    if (!m_link.OpenPort(m_strStatus)) return stop();

    if (m_journal) {
        if (!CheckSettingsStep()) return stop();
        if (!m_link.OpenPort(m_strStatus)) return stop();
    }

    if (m_pass == 5) {
        // Found outside its application: look again, now expecting the new code to run.
        if (++passesOutsideApplication >= kMaxPassesOutsideApplication) {
            m_strStatus = kStatusCodeDidNotStart;
            return stop();
        }
        return PassEnd::NextPass;
    }

    StartLongStep(UpdateStep::VerifyFlash);
    WaitOn();
    int verified = m_link.VerifyFlash(m_strStatus, m_progress, 0);
    WaitOff();
    if (!verified) return stop();

    m_strStatus = kStatusComplete;
    return stop();
}

}  // namespace qrd
