/*
 * Gathers one history record per press while passing each sequence call on to the view and notes.
 * The status, cursor, step and file calls also read the link's identity, and the first of them
 * after a Finish starts a new record. Where the unit was found is fixed once its state is known. A
 * long step is timed until the next one starts, the wait cursor goes off, or Finish comes. Finish
 * picks the route, appends the record to the history, keeps it as the last record, and only then
 * tells the view.
 */
#include "app/PressRecorder.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "app/InstallerOptions.h"
#include "app/PressOutcome.h"

namespace qrd {

// In the application state, an update shown means a full update; otherwise a check-only step
// decides between up to date and check. A unit that named no model is not refused and follows its
// state.
const char* ChooseRoute(int state, int model, bool updateShown, bool checkRun) {
    // A unit of another model is refused before anything is done to it.
    if (model != kModelQrd20 && model != kModelUnknown) return kRouteNone;
    switch (state) {
        case kStateApplication:
            if (updateShown) return kRouteFullUpdate;
            return checkRun ? kRouteUpToDate : kRouteCheck;
        case kStateLoader:
            return kRouteLoader;
        case kStateEepromProgrammer:
            return kRouteEepromProgrammer;
        case kStateDebugMonitor:
            return kRouteDebugMonitor;
        default:
            return kRouteNone;
    }
}

std::string StateName(int state) {
    switch (state) {
        case kStateApplication:
            return "application";
        case kStateLoader:
            return "loader";
        case kStateEepromProgrammer:
            return "EEPROM programmer";
        case kStateDebugMonitor:
            return "debug monitor";
        default:
            return {};
    }
}

std::string ModelName(int model) {
    switch (model) {
        case kModelQrd2:
            return "QRD 2";
        case kModelQrd20:
            return "QRD 20";
        case kModelQrd30:
            return "QRD 30";
        case kModelOrvellineD1:
            return "Orvelline D1";
        default:
            return {};
    }
}

// Observe reads an empty name as a board not learnt, so an unknown code never replaces a board
// already recorded.
std::string BoardName(int dspBoard) {
    switch (dspBoard) {
        case kDspBoardBt3:
            return "BT3";
        case kDspBoardBt4:
            return "BT4";
        case kDspBoardOlder:
            return "older";
        default:
            return {};
    }
}

std::string LocalTimeNow() {
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm local{};
    std::tm utc{};
#ifdef _WIN32
    localtime_s(&local, &now);
    gmtime_s(&utc, &now);
#else
    localtime_r(&now, &local);
    gmtime_r(&now, &utc);
#endif
    // The offset from the two readings of the same instant (at most a day apart).
    const int days = local.tm_year != utc.tm_year ? (local.tm_year > utc.tm_year ? 1 : -1)
                                                  : local.tm_yday - utc.tm_yday;
    // For example, local 01:30 on the first day of a year while UTC is 23:30 the day before gives
    // days = 1 and minutes = 1440 - 1320 + 0 = 120, printed as +02:00; labs makes -330 print as
    // -05:30.
    const long minutes =
        days * 24L * 60 + (local.tm_hour - utc.tm_hour) * 60L + (local.tm_min - utc.tm_min);
    char text[48];
    const size_t length = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    std::snprintf(text + length, sizeof text - length, "%c%02ld:%02ld", minutes < 0 ? '-' : '+',
                  std::labs(minutes) / 60, std::labs(minutes) % 60);
    return text;
}

CPressRecorder::CPressRecorder(ISequenceView& view, ISequenceNotes* notes, Sources sources)
    : m_view(view), m_notes(notes), m_sources(std::move(sources)) {}

void CPressRecorder::Observe() {
    const uint32_t now = m_sources.clock.NowMs();
    // Only Finish clears m_inPress, so the next observing call starts a fresh record and resets
    // the route flags and the step timer.
    if (!m_inPress) {
        m_inPress = true;
        m_record = PressRecord{};
        m_record.time = LocalTimeNow();
        m_record.version = kInstallerVersion;
        m_pressStartMs = now;
        m_foundState = kStateUnknown;
        m_foundModel = kModelUnknown;
        m_updateShown = false;
        m_checkRun = false;
        m_stepStartMs.reset();
    }
    const CDeviceLink& link = m_sources.link;
    const CUnitIdentity unit = link.Identity();
    // Each pass resets the link before it searches: the first state known is where the
    // unit was found.
    if (!m_record.found && unit.State() != kStateUnknown) {
        m_foundState = unit.State();
        m_foundModel = unit.Model();
        m_record.port = link.PortName();
        if (m_sources.portDevice) m_record.device = m_sources.portDevice(link.PortName());
        m_record.baud = BaudForIndex(unit.BaudIndex());
        m_record.found = FoundUnit{StateName(unit.State()), ModelName(unit.Model()), 0, {}};
    }
    // The loader's version and the board are learnt later in the press.
    if (m_record.found) {
        // A loader version of zero and an empty board name mean not learnt yet, so neither
        // overwrites a value recorded earlier.
        if (unit.LoaderVersion() != 0) m_record.found->loaderVersion = unit.LoaderVersion();
        const std::string board = BoardName(unit.DspBoard());
        if (!board.empty()) m_record.found->board = board;
    }
}

void CPressRecorder::EndStep() {
    // With no step running nothing is timed, so the cursor going off followed by Finish or a new
    // step does not overwrite the duration already set.
    if (!m_stepStartMs || m_record.steps.empty()) return;
    m_record.steps.back().ms = m_sources.clock.NowMs() - *m_stepStartMs;
    m_stepStartMs.reset();
}

// Skips empty names and duplicates, so a journal written again as it moves through its states is
// listed once.
void CPressRecorder::AddFile(std::vector<std::string>& files, const std::filesystem::path& path) {
    const std::string name = path.string();
    if (name.empty()) return;
    for (const std::string& file : files)
        if (file == name) return;
    files.push_back(name);
}

void CPressRecorder::ShowState(const std::string& status, const std::string& serial) {
    Observe();
    // Only the status requiring an update marks the press for the full-update route.
    if (status == kStatusRequiresUpdate) m_updateShown = true;
    m_view.ShowState(status, serial);
}

void CPressRecorder::Finish(const std::string& status, const std::string& serial) {
    Observe();
    EndStep();
    // Observe and EndStep run first, so the last reading of the link and the running step's
    // duration are in the record before it is written.
    m_record.route = ChooseRoute(m_foundState, m_foundModel, m_updateShown, m_checkRun);
    m_record.ms = m_sources.clock.NowMs() - m_pressStartMs;
    m_record.status = status;
    m_record.outcome = ExitStatusFor(status);
    m_historyError.clear();
    const std::filesystem::path folder =
        m_sources.dataFolder ? m_sources.dataFolder() : std::filesystem::path();
    // Without a data folder the record is still kept as the last one, and HistoryError says why it
    // was not written.
    if (folder.empty()) {
        m_historyError = "no folder for the user's data";
    } else {
        AppendPressRecord(folder, m_record, m_historyError);
    }
    m_last = m_record;
    m_inPress = false;
    // The line is in the file before the front end shows the press as ended.
    m_view.Finish(status, serial);
}

void CPressRecorder::WaitCursor(bool on) {
    Observe();
    // Every long step runs under the wait cursor: its end ends the step.
    if (!on) EndStep();
    m_view.WaitCursor(on);
}

void CPressRecorder::StartLongStep(UpdateStep step, std::optional<uint32_t> periodMs,
                                   bool checkOnly) {
    Observe();
    // Starting a step closes any step still running, so steps run back to back under one cursor
    // still get their durations.
    EndStep();
    // A check-only step turns the application route from check into up to date.
    if (checkOnly) m_checkRun = true;
    m_record.steps.push_back(PressStep{std::string(StepName(step)), checkOnly, 0});
    m_stepStartMs = m_sources.clock.NowMs();
    m_view.StartLongStep(step, periodMs, checkOnly);
}

void CPressRecorder::LineMeasured(uint32_t latencyMs) { m_view.LineMeasured(latencyMs); }
void CPressRecorder::SetUnit(ProgressUnit unit) { m_view.SetUnit(unit); }
void CPressRecorder::SetRange(int low, int high) { m_view.SetRange(low, high); }
void CPressRecorder::SetPos(int pos) { m_view.SetPos(pos); }
void CPressRecorder::Show() { m_view.Show(); }
void CPressRecorder::Hide() { m_view.Hide(); }
void CPressRecorder::ShowLine(const std::string& line) { m_view.ShowLine(line); }

void CPressRecorder::OnSettingsBackup(const std::filesystem::path& path, bool saved,
                                      const std::string& error) {
    Observe();
    // Only a saved backup is listed, but the notes hear of failures too.
    if (saved) AddFile(m_record.backups, path);
    if (m_notes) m_notes->OnSettingsBackup(path, saved, error);
}

void CPressRecorder::OnSettingsJournalUnsaved(const std::string& error) {
    if (m_notes) m_notes->OnSettingsJournalUnsaved(error);
}

void CPressRecorder::OnSettingsJournalWritten(const std::filesystem::path& path) {
    Observe();
    AddFile(m_record.journals, path);
    if (m_notes) m_notes->OnSettingsJournalWritten(path);
}

void CPressRecorder::OnUpdateTime(const std::string& line) {
    if (m_notes) m_notes->OnUpdateTime(line);
}

}  // namespace qrd
