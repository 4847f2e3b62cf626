#include "app/InstallSequence.h"

#include "app/RecordingPortProvider.h"
#include "app/SettingsBackup.h"
#include "settings/ConvertSettings.h"
#include "settings/SettingsModel.h"

namespace qrd {

CInstallSequence::CInstallSequence(CDeviceLink& link, ISequenceView& view)
    : m_link(link), m_view(view), m_settingsModel(std::make_unique<CSettingsModel>()) {}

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

void CInstallSequence::SaveSettingsBackup() {
    std::filesystem::path folder = m_backupFolder;
    std::string error;
    if (folder.empty()) folder = DefaultBackupFolder(error);
    std::filesystem::path written;
    bool saved = !folder.empty() && WriteSettingsBackup(folder, m_oldSettings, written, error);
    if (written.empty()) written = folder;
    if (m_notes) m_notes->OnSettingsBackup(written, saved, error);
}

// Writes the converted record of this run; the caller has put up the saving status.
// Result 1 when written; otherwise the status holds the message to finish with.
int CInstallSequence::WritePendingSettings() {
    if (!m_link.EnterLoaderFast(m_strStatus)) {
        WaitOff();
        return 0;
    }
    if (!m_link.WriteSettings(m_strStatus, m_view, m_newSettings)) {
        WaitOff();
        m_strStatus = kStatusSaveFailed;
        return 0;
    }
    m_pendingSettings = false;
    m_settingsOwed = false;
    WaitOff();
    Show();
    return 1;
}

// Programs the EEPROM under the wait cursor; on failure the status holds the line to finish with.
int CInstallSequence::ProgramEepromStep() {
    WaitOn();
    m_strStatus = kStatusEeprom;
    Show();
    const int programmed = m_link.ProgramEeprom(m_strStatus, m_view);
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
            if (!ProgramEepromStep()) return stop();
            if (!m_link.OpenPort(m_strStatus)) return stop();
            WaitOn();
            m_strStatus = kStatusVerifying;
            Show();
            int verified = m_link.VerifyFlash(m_strStatus, m_view, 0);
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
    // From here the unit's code is replaced; a press that fails before its settings are
    // carried over leaves them owed to the next one.
    if (m_pass != 5) m_settingsOwed = true;

    // The EEPROM programmer goes into the flash unless it already runs.
    if (m_link.m_state != kStateEepromProgrammer) {
        if (!m_link.EnterLoaderFast(m_strStatus)) return stop();
        WaitOn();
        m_strStatus = kStatusEeLoader;
        Show();
        if (m_link.m_model == kModelUnknown) m_link.m_model = kModelQrd20;
        int programmed = m_link.ProgramFlash(m_strStatus, m_view, 1);
        WaitOff();
        Show();
        if (!programmed) return stop();
    }

    if (m_pendingSettings) {
        // An earlier press converted the settings but could not write them all; the
        // unit's memory may be half new now, so it is not read again.
        WaitOn();
        m_strStatus = kStatusSaving;
        Show();
        if (!WritePendingSettings()) return stop();
    } else if (m_pass != 5 || m_settingsOwed) {
        // The application ran and passed the check (in this press, or in an earlier one
        // that failed before its settings were carried over): carry them over.
        m_strStatus = kStatusGetting;
        Show();
        if (!m_link.EnterLoaderFast(m_strStatus)) return stop();
        WaitOn();
        int read = m_link.ReadSettings(m_strStatus, m_view, m_oldSettings);
        WaitOff();
        Show();
        if (!read) {
            m_strStatus = kStatusGetFailed;
            return stop();
        }
        SaveSettingsBackup();
        m_strStatus = kStatusConverting;
        Show();
        ConvertSettings(*m_settingsModel, m_oldSettings, m_newSettings);
        m_pendingSettings = true;
        WaitOn();
        m_strStatus = kStatusSaving;
        Show();
        if (!WritePendingSettings()) return stop();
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

    WaitOn();
    int flashed = m_link.ProgramFlash(m_strStatus, m_view, 0);
    WaitOff();
    Show();
    if (!flashed) return stop();

    if (!m_link.OpenPort(m_strStatus)) return stop();

    if (m_pass == 5) {
        // Found outside its application: look again, now expecting the new code to run.
        if (++passesOutsideApplication >= kMaxPassesOutsideApplication) {
            m_strStatus = kStatusCodeDidNotStart;
            return stop();
        }
        return PassEnd::NextPass;
    }

    WaitOn();
    int verified = m_link.VerifyFlash(m_strStatus, m_view, 0);
    WaitOff();
    if (!verified) return stop();

    m_strStatus = kStatusComplete;
    return stop();
}

}  // namespace qrd
