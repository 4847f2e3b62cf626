// One press of the button. Where its road departs from the plain one (search, read the
// settings, program the EEPROM programmer, write the settings, EEPROM, main code, verify):
// - The settings of a unit running its application are read, converted and kept on disk in
//   a journal before anything on the unit changes; the press stops when they cannot be kept.
// - Whether settings are converted rests on evidence, never on how the record looks: older
//   code running at the start of the press converts; the carried code keeps; a unit found
//   outside its application gets only what a journal here (or the user's) says of it, and
//   is otherwise left as found with a status that says so.
// - Every unit found outside its application, or up to date while a journal is unfinished,
//   has its settings read and matched against the journals, so no route skips one.
// - The settings end check runs inside the main code's loader session, after its pages and
//   before its read-back, so the new code never runs before it and the read-back catches any
//   stray command of its traffic; the fuses keep the settings preserved until then.
// - The main code is read once, by the read-back before its marker; the final verification
//   does not read it again.
// - Passes that find the unit outside its application are bounded.
#include "app/InstallSequence.h"

#include <algorithm>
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
      m_flash(link),
      m_settingsMemory(link),
      m_eeprom(link),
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
    m_pass = PassMarker::NotChecked;
    m_updateTimeOwed = false;
    m_linePeriodMs.reset();
    m_journal.reset();  // what an earlier press left is in the journal files
    m_settingsSettled = false;
    m_settingsUnknown.clear();
    m_mainCodeReadBack = false;
    m_waitCursor = false;  // a press that something thrown ended may have left it on
    if (!LoadJournals()) {
        FinishPress();
        return;
    }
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

namespace {

const char* ReasonFor(SettingsCondition condition) {
    switch (condition) {
        case SettingsCondition::Blank:
            return kReasonBlank;
        case SettingsCondition::Torn:
            return kReasonTorn;
        case SettingsCondition::Sound:
            break;
    }
    return kReasonNoJournal;
}

}  // namespace

// Every journal of the data folder (and, run through sudo, of the account's own), and the
// journal the user named. 0 with the status set when the user's journal is refused.
int CInstallSequence::LoadJournals() {
    m_journalRefusals.clear();
    m_journals = ListJournals(
        {DataFolder(), m_backupFolder.empty() ? AccountDataFolder() : std::filesystem::path{}},
        m_journalRefusals);
    m_vouched.reset();
    if (m_vouchedPath.empty()) return 1;
    JournalFile file{m_vouchedPath, {}};
    if (!LoadJournalFile(m_vouchedPath, file.journal, m_strStatus)) return 0;
    m_vouched = std::move(file);
    return 1;
}

SettingsDecision CInstallSequence::Decide(SettingsSource source, std::span<const uint8_t> unit,
                                          int known) {
    return DecideSettings(source, unit, known, m_journals, m_vouched ? &*m_vouched : nullptr);
}

// What the journals told, on the status line: refused files, the user's journal that did
// not fit, and unfinished journals of other units that stay as they are.
void CInstallSequence::NoteJournalsConsulted(const SettingsDecision& decision) {
    for (const std::string& refusal : m_journalRefusals) Note(refusal);
    NoteVouchedRefused(decision);
    // Only when no journal fits is another unit's named.
    if (decision.journal) return;
    for (const JournalFile& file : m_journals) {
        if (file.journal.Finished()) continue;
        Note("Unfinished settings of another unit are kept in " + file.path.string() +
             "; nothing from them was written to this unit");
    }
}

void CInstallSequence::NoteVouchedRefused(const SettingsDecision& decision) {
    if (decision.vouchedRefused)
        Note("Settings journal " + m_vouched->path.string() +
             " does not fit this unit; nothing from it was written");
}

// Reads the settings of a unit that runs its application, before anything on it changes.
// Settings older code wrote are converted and both records saved in a new journal; an
// unfinished journal of this unit is taken over. On failure the status holds the line to
// finish with.
int CInstallSequence::ReadSettingsStep(SettingsSource source) {
    SettingsBuffer oldSettings{};
    bool entered = false;
    const int read = RunLongStep(UpdateStep::ReadSettings, kStatusGetting, [&] {
        entered = m_link.EnterLoaderFast(m_strStatus) != 0;
        return entered ? m_settingsMemory.ReadSettings(m_strStatus, m_progress, oldSettings) : 0;
    });
    if (!entered) return 0;
    Show();
    if (!read) {
        m_strStatus = kStatusGetFailed;
        return 0;
    }
    SaveSettingsBackup(oldSettings);
    m_settingsSettled = true;
    const SettingsDecision decision = Decide(source, oldSettings, kSettingsBytes);
    NoteVouchedRefused(decision);
    switch (decision.verdict) {
        case SettingsVerdict::Finish:
            m_journal = *decision.journal;
            return 1;
        case SettingsVerdict::Converted:
        case SettingsVerdict::Keep:
            // The carried code wrote them: converting again would change them.
            Note(kStatusSettingsAlreadyNew);
            return 1;
        case SettingsVerdict::Unknown:
            m_settingsUnknown = ReasonFor(decision.condition);
            return 1;
        case SettingsVerdict::Convert:
            break;
    }
    m_strStatus = kStatusConverting;
    Show();
    JournalFile file;
    file.journal.state = JournalState::Read;
    file.journal.readTimeMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                                  std::chrono::system_clock::now().time_since_epoch())
                                  .count();
    file.journal.dspBoard = static_cast<uint8_t>(m_link.Identity().DspBoard());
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
    if (m_notes) m_notes->OnSettingsJournalWritten(m_journal->path);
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
    else if (m_notes && !m_journal->path.empty())
        m_notes->OnSettingsJournalWritten(m_journal->path);
}

// In a loader session, the journal's converted record where the unit differs from it.
// Result 1 when written; otherwise the status holds the message to finish with.
int CInstallSequence::WriteJournalRecord(int& written) {
    if (!m_link.EnterLoaderFast(m_strStatus)) return 0;
    const SettingsBuffer& record = m_journal->journal.newRecord;
    if (!m_settingsMemory.WriteSettings(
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
    int written = 0;
    if (!RunLongStep(UpdateStep::WriteSettings, kStatusSaving, [&] {
            if (!WriteJournalRecord(written)) return 0;
            SetJournalState(JournalState::Written);
            return 1;
        }))
        return 0;
    Show();
    return 1;
}

// A unit whose settings this press did not read from its application: found outside it
// (an update was interrupted), or up to date while unfinished journals are kept here. In
// one write session the settings memory is read, decided on by the journals, and a
// journal of this unit finished. Result 0 (status set) only when the session failed.
int CInstallSequence::SettleSettingsStep(SettingsSource source) {
    m_settingsSettled = true;
    SettingsDecision decision;
    auto choose = [&](const SettingsBuffer& unit, int known) -> const SettingsBuffer* {
        decision = Decide(source, unit, known);
        if (decision.verdict != SettingsVerdict::Finish) return nullptr;
        return &decision.journal->journal.newRecord;
    };
    bool entered = false;
    int written = 0;
    const int ok = RunLongStep(UpdateStep::WriteSettings, kStatusSaving, [&] {
        entered = m_link.EnterLoaderFast(m_strStatus) != 0;
        return entered ? m_settingsMemory.WriteSettings(m_strStatus, m_progress, choose, written)
                       : 0;
    });
    if (!entered) return 0;
    if (!ok) {
        m_strStatus = kStatusSaveFailed;
        return 0;
    }
    NoteJournalsConsulted(decision);
    switch (decision.verdict) {
        case SettingsVerdict::Finish:
            m_journal = *decision.journal;
            SetJournalState(JournalState::Written);
            break;
        case SettingsVerdict::Converted:
            Note(kStatusSettingsAlreadyNew);
            break;
        case SettingsVerdict::Unknown:
            m_settingsUnknown = ReasonFor(decision.condition);
            return 1;
        default:
            return 1;
    }
    // The journal's unit passed the hardware check when its settings were read; on the
    // board found then, no second pass is needed to check it again.
    if (source == SettingsSource::OutsideApplication &&
        m_link.Identity().DspBoard() == decision.journal->journal.dspBoard)
        m_pass = PassMarker::HardwareChecked;
    Show();
    return 1;
}

// The written range read once more and compared with the converted record; what differs is
// written again, and the journal is done. In a session of its own (unit up to date).
int CInstallSequence::CheckSettingsStep() {
    int rewritten = 0;
    if (!RunLongStep(UpdateStep::CheckSettings, nullptr,
                     [&] { return WriteJournalRecord(rewritten); }))
        return 0;
    FinishCheckedJournal(rewritten);
    return 1;
}

// The check found the unit holding the converted record (after rewriting what differed).
void CInstallSequence::FinishCheckedJournal(int rewritten) {
    SetJournalState(JournalState::Done);
    m_journal.reset();
    Note(kStatusSettingsChecked + std::to_string(rewritten));
}

// The same inside the main code's programming session, after its pages and before the
// read-back: the new code has not run yet, and the read-back catches in the flash whatever
// the check's own traffic might have done there.
int CInstallSequence::CheckSettingsInSession(std::string& status) {
    StartLongStep(UpdateStep::CheckSettings);
    // The check runs the bar over the record, then gives it back to the main code's pages.
    const CSequenceProgress::Bar pages = m_progress.Current();
    m_progress.SetUnit(ProgressUnit::Bytes);
    m_progress.SetRange(0, kSettingsWriteEnd);
    m_progress.SetPos(0);
    const SettingsBuffer& record = m_journal->journal.newRecord;
    int rewritten = 0;
    const int checked = m_settingsMemory.WriteSettingsInSession(
        m_progress, [&](const SettingsBuffer&, int) { return &record; }, rewritten);
    m_progress.Restore(pages);
    if (!checked) {
        status = kStatusSaveFailed;
        return 0;
    }
    FinishCheckedJournal(rewritten);
    return 1;
}

// The press ends well: with status, unless the settings were left as found.
CInstallSequence::PassEnd CInstallSequence::FinishDone(const char* status) {
    m_strStatus = m_settingsUnknown.empty() ? std::string(status)
                                            : kStatusSettingsUnknownPrefix + m_settingsUnknown +
                                                  kStatusSettingsUnknownHow;
    WaitOff();
    FinishPress();
    return PassEnd::Finished;
}

void CInstallSequence::ShowOwedUpdateTime() {
    if (!m_updateTimeOwed) return;
    const std::optional<uint32_t> period = m_periodReadings.Offer(
        m_link.ReplyLatency().SampleCount(), m_link.ReplyLatency().TypicalPeriodMs());
    if (!period) return;
    m_updateTimeOwed = false;
    const uint32_t latencyMs = *period;
    m_linePeriodMs = latencyMs;
    m_view.LineMeasured(latencyMs);
    if (m_notes) m_notes->OnUpdateTime(DescribeUpdateTime(latencyMs, m_link.LowLatency()));
}

int CInstallSequence::RunLongStep(UpdateStep step, const char* status,
                                  const std::function<int()>& operation, bool checkOnly) {
    StartLongStep(step, checkOnly);
    CWaitCursor wait(*this);
    // No status of its own: the step runs under the one shown.
    if (status) {
        m_strStatus = status;
        Show();
    }
    return operation();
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
    if (!RunLongStep(
            UpdateStep::ProgramEeprom, kStatusEeprom,
            [this] { return m_eeprom.ProgramEeprom(m_strStatus, m_progress); }, checkOnly)) {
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
    if (m_link.Identity().State() == kStateLoader && m_link.Identity().Model() == kModelUnknown)
        m_link.ProbeState(m_link.Identity().BaudIndex());
    // A loader that names no model is this unit's; any other model is refused.
    if (m_link.Identity().Model() != kModelQrd20 && m_link.Identity().Model() != kModelUnknown) {
        m_strStatus = kStatusWrongModel;
        return stop();
    }

    Show();
    if (!m_link.OpenPort(m_strStatus)) return stop();
    Show();

    // Which code wrote the settings, should they be read in this pass.
    SettingsSource source = SettingsSource::OutsideApplication;
    if (m_link.Identity().State() == kStateApplication) {
        if (m_flash.CheckHardware(m_strStatus) != 1) return stop();
        m_pass = PassMarker::HardwareChecked;
        Show();
        source = SettingsSource::OlderCode;
        if (m_flash.CheckFlashChecksum(m_strStatus, FlashImageKind::MainCode)) {
            if (!ProgramEepromStep(true)) return stop();
            if (!m_link.OpenPort(m_strStatus)) return stop();
            // The main code this press wrote was read back word for word: once is enough.
            const int verified =
                m_mainCodeReadBack || RunLongStep(
                                          UpdateStep::VerifyFlash, kStatusVerifying,
                                          [this] {
                                              return m_flash.VerifyFlash(m_strStatus, m_progress,
                                                                         FlashImageKind::MainCode);
                                          },
                                          true);
            if (verified) {
                const bool unfinished =
                    std::any_of(m_journals.begin(), m_journals.end(),
                                [](const JournalFile& f) { return !f.journal.Finished(); });
                if (!m_settingsSettled && (unfinished || m_vouched)) {
                    if (!SettleSettingsStep(SettingsSource::CarriedCodeChecked)) return stop();
                    if (m_journal && !CheckSettingsStep()) return stop();
                }
                return FinishDone(kStatusUpToDate);
            }
            // Flash does not verify: update it like older code, keeping what the carried
            // code wrote.
            source = SettingsSource::CarriedCode;
        }
    }

    m_strStatus = kStatusRequiresUpdate;
    Show();
    // Told once the first long transfer has measured the line: the search's commands follow
    // fixed pauses and meet an adapter's timer at too few phases to tell its period.
    m_updateTimeOwed = true;
    m_periodReadings.Start(m_link.ReplyLatency().SampleCount());
    // The application ran and passed the check: its settings are read and kept on disk
    // before anything on the unit changes.
    if (m_pass == PassMarker::HardwareChecked && !m_settingsSettled && !ReadSettingsStep(source))
        return stop();

    // The EEPROM programmer goes into the flash unless it already runs.
    if (m_link.Identity().State() != kStateEepromProgrammer) {
        if (!m_link.EnterLoaderFast(m_strStatus)) return stop();
        if (m_link.Identity().Model() == kModelUnknown)
            m_link.Assume(m_link.Identity().SetModel(kModelQrd20));
        const int programmed = RunLongStep(UpdateStep::ProgramEeLoader, kStatusEeLoader, [this] {
            return m_flash.ProgramFlash(m_strStatus, m_progress, FlashImageKind::EepromProgrammer);
        });
        Show();
        if (!programmed) return stop();
    }

    // Written while the EEPROM programmer is in the flash, so the old code never runs on
    // settings in the new layout.
    if (m_journal && m_journal->journal.state == JournalState::Read) {
        if (!WriteSettingsStep()) return stop();
    } else if (m_pass == PassMarker::NotChecked && !m_settingsSettled) {
        if (!SettleSettingsStep(SettingsSource::OutsideApplication)) return stop();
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

    // The settings end check runs in this session, before the read-back and before the new
    // code first starts.
    CFlashProgrammer::InSessionStep endCheck;
    if (m_journal)
        endCheck = [this](std::string& status) { return CheckSettingsInSession(status); };
    const int flashed = RunLongStep(UpdateStep::ProgramFlash, nullptr, [&] {
        return m_flash.ProgramFlash(m_strStatus, m_progress, FlashImageKind::MainCode, endCheck);
    });
    Show();
    if (!flashed) return stop();
    m_mainCodeReadBack = true;

    if (!m_link.OpenPort(m_strStatus)) return stop();

    if (m_pass == PassMarker::NotChecked) {
        // Found outside its application: look again, now expecting the new code to run.
        if (++passesOutsideApplication >= kMaxPassesOutsideApplication) {
            m_strStatus = kStatusCodeDidNotStart;
            return stop();
        }
        return PassEnd::NextPass;
    }
    return FinishDone(kStatusComplete);
}

}  // namespace qrd
