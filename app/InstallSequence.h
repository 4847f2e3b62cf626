// The install sequence behind "Install Upgrade Now", free of any toolkit. The
// dialog and the console front end each implement ISequenceView (app/SequenceView.h).
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/LinePeriod.h"
#include "app/SequenceProgress.h"
#include "app/SequenceView.h"
#include "app/SettingsEvidence.h"
#include "app/SettingsJournalFolder.h"
#include "app/UpdateTimeEstimate.h"
#include "eeprom/EepromProgrammer.h"
#include "flash/FlashProgrammer.h"
#include "flash/SettingsMemory.h"
#include "link/DeviceLink.h"
#include "link/LinkMessages.h"
#include "link/Progress.h"

namespace qrd {

class CSettingsModel;
class CRecordingPortProvider;

// Status texts of the sequence itself.
inline constexpr const char* kStatusSearching = "Searching for QRD 20...";
inline constexpr const char* kStatusWrongModel = "***Warning No QRD-20 found";
inline constexpr const char* kStatusEeprom = "Programming/Verifying EEPROM...Please Wait";
inline constexpr const char* kStatusEepromFailed =
    "***EEPROM Programming Failed...Please try again";
inline constexpr const char* kStatusVerifying = "Verifying Flash...Please Wait";
inline constexpr const char* kStatusUpToDate = "QRD 20 code up to date. All done. ";
inline constexpr const char* kStatusRequiresUpdate = "QRD 20 code requires update";
inline constexpr const char* kStatusEeLoader = "Programming Flash with EE Loader...Please Wait";
inline constexpr const char* kStatusGetting = "Getting QRD Settings...";
inline constexpr const char* kStatusGetFailed = "Failed to get QRD Settings. Please try again";
inline constexpr const char* kStatusConverting = "Converting QRD Settings to new format...";
inline constexpr const char* kStatusSaving = "Saving New QRD Settings";
inline constexpr const char* kStatusSaveFailed = "Failed to save QRD Settings. Please try again";
inline constexpr const char* kStatusEeDone = "EE Programming Done. Programming Flash...Please Wait";
inline constexpr const char* kStatusComplete = "QRD 20 code update complete.";
inline constexpr const char* kStatusJournalUnsaved =
    "QRD 20 Settings could not be kept on this computer; nothing on the unit was changed";
inline constexpr const char* kStatusSettingsAlreadyNew =
    "QRD 20 Settings are already in the new format: nothing to convert";
inline constexpr const char* kStatusSettingsChecked =
    "QRD 20 Settings checked, bytes written again: ";
// The press installed the code but could not tell whether the unit's settings were
// converted, so it left them as found: the console's exit status 4.
inline constexpr const char* kStatusSettingsUnknownPrefix =
    "QRD 20 code installed; settings left as found";
inline constexpr const char* kStatusSettingsUnknownHow =
    ". Finish them on the computer that began the update, or run with --journal FILE";
inline constexpr const char* kReasonNoJournal =
    " (no journal on this computer shows whether they were converted)";
inline constexpr const char* kReasonBlank = " (the settings memory is blank)";
inline constexpr const char* kReasonTorn = " (the settings memory is torn)";
inline constexpr const char* kStatusCodeDidNotStart = "QRD 20 code did not start. Please try again";
inline constexpr const char* kStatusDevelopmentOnly =
    "Development build: real serial ports are refused, only simulated QRD 20 units are updated";
// Messages of the link that the front ends recognise (the link's literals, so zero-terminated).
inline constexpr const char* kStatusNotFound = kMsgDeviceNotFound.data();
inline constexpr const char* kStatusCommunicationError = kMsgCommunicationError.data();

// The install pass marker: whether this press found the unit running its application
// with hardware that fits (the original dialog's field, 5 until then).
enum class PassMarker : int {
    HardwareChecked = 1,
    NotChecked = 5,
};

// Passes that find the unit outside its application before the press gives up.
inline constexpr int kMaxPassesOutsideApplication = 3;

class CInstallSequence {
public:
    CInstallSequence(CDeviceLink& link, ISequenceView& view);
    ~CInstallSequence();
    CInstallSequence(const CInstallSequence&) = delete;
    CInstallSequence& operator=(const CInstallSequence&) = delete;

    // One press of the button; returns when the sequence has finished.
    void OnInstallUpgradeNow();

    const std::string& Status() const { return m_strStatus; }
    const std::string& Serial() const { return m_strSerial; }
    PassMarker Pass() const { return m_pass; }

    // Optional: who hears of settings backups; where backups and journals go (default: the
    // per-user folder).
    void SetNotes(ISequenceNotes* notes) { m_notes = notes; }
    void SetBackupFolder(std::filesystem::path folder) { m_backupFolder = std::move(folder); }
    // Optional: a journal the user copied from the computer that began the update, whose
    // settings go into the unit found (also into an erased or torn settings memory).
    void SetVouchedJournal(std::filesystem::path path) { m_vouchedPath = std::move(path); }
    // Optional: the port provider that remembers refused ports (development payload).
    void SetPortRefusals(CRecordingPortProvider* ports) { m_refusals = ports; }
    const CRecordingPortProvider* PortRefusals() const { return m_refusals; }

    // The folder that holds the backups and the settings journals.
    std::filesystem::path DataFolder() const;

private:
    // The status line, the serial field and the pass marker: the worker's alone while a
    // press runs; read them through Status(), Serial() and Pass() once it has returned.
    std::string m_strStatus;
    std::string m_strSerial;
    PassMarker m_pass = PassMarker::NotChecked;

    enum class PassEnd { Finished, NextPass };

    PassEnd RunPass(int& passesOutsideApplication);
    int FindDeviceTwice();
    int LoadJournals();
    SettingsDecision Decide(SettingsSource source, std::span<const uint8_t> unit, int known);
    void NoteJournalsConsulted(const SettingsDecision& decision);
    void NoteVouchedRefused(const SettingsDecision& decision);
    int ReadSettingsStep(SettingsSource source);
    int WriteJournalRecord(int& written);
    int WriteSettingsStep();
    int SettleSettingsStep(SettingsSource source);
    int CheckSettingsStep();
    int CheckSettingsInSession(std::string& status);
    void FinishCheckedJournal(int rewritten);
    PassEnd FinishDone(const char* status);
    void SetJournalState(JournalState state);
    void StartLongStep(UpdateStep step, bool checkOnly = false);
    // The pattern of every long step: its time told, the wait cursor on, its status shown,
    // the operation run, the cursor off and the status shown as the operation left it.
    // Returns the operation's result.
    int RunLongStep(UpdateStep step, const char* status, const std::function<int()>& operation,
                    bool checkOnly = false);
    // The update's expected time, once enough of a long transfer has been measured.
    void ShowOwedUpdateTime();
    int ProgramEepromStep(bool checkOnly = false);
    void ExplainRefusedPorts();
    void SaveSettingsBackup(const SettingsBuffer& oldSettings);
    void Note(const std::string& text);
    void Show();
    void FinishPress();
    void WaitOn();
    void WaitOff();

    // The wait cursor for a scope; the press's end also turns it off, whatever path it took.
    class CWaitCursor {
    public:
        explicit CWaitCursor(CInstallSequence& sequence) : m_sequence(sequence) {
            sequence.WaitOn();
        }
        ~CWaitCursor() { m_sequence.WaitOff(); }
        CWaitCursor(const CWaitCursor&) = delete;
        CWaitCursor& operator=(const CWaitCursor&) = delete;

    private:
        CInstallSequence& m_sequence;
    };

    CDeviceLink& m_link;
    CFlashProgrammer m_flash;
    CSettingsMemory m_settingsMemory;
    CEepromProgrammer m_eeprom;
    ISequenceView& m_view;
    CSequenceProgress m_progress;  // the view's bar, watched for the owed update time
    // The long transfer that measures the line before its time is told.
    bool m_updateTimeOwed = false;
    CLinePeriod m_periodReadings;
    // The line's period once measured: every later step's time is told with it.
    std::optional<uint32_t> m_linePeriodMs;
    ISequenceNotes* m_notes = nullptr;
    CRecordingPortProvider* m_refusals = nullptr;
    std::filesystem::path m_backupFolder;
    // The settings model lives as long as the run.
    std::unique_ptr<CSettingsModel> m_settingsModel;
    // The transfer this press carries out: read in this press or taken over from the
    // journal an earlier run left unfinished; its file is the only state kept between runs.
    std::optional<JournalFile> m_journal;
    // Every journal kept here, read at the start of the press, and what reading them refused.
    std::vector<JournalFile> m_journals;
    std::vector<std::string> m_journalRefusals;
    std::filesystem::path m_vouchedPath;
    std::optional<JournalFile> m_vouched;
    // The unit's settings were read and decided on in this press; later passes keep that.
    bool m_settingsSettled = false;
    // Non-empty: the settings were left as found, for this reason.
    std::string m_settingsUnknown;
    // The main code was written and read back word for word in this press.
    bool m_mainCodeReadBack = false;
    bool m_waitCursor = false;
};

}  // namespace qrd
