// Stands between the install sequence and a front end's view and notes: passes every
// call on unchanged, and meanwhile gathers the history record of the press (where the
// unit was found, the route, each long step's duration, the files written), which it
// appends to the history when the press finishes. Every call comes on the thread that
// runs the sequence, so the link's fields are read there too.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "app/InstallSequence.h"
#include "app/PressHistory.h"
#include "link/DeviceLink.h"
#include "platform/Clock.h"

namespace qrd {

// The route of a press that found the unit in state with model (link codes); updateShown:
// the sequence said the code requires an update; checkRun: it ran the up-to-date check.
const char* ChooseRoute(int state, int model, bool updateShown, bool checkRun);

// The names the history gives the link's codes; empty for an unknown one.
std::string StateName(int state);
std::string ModelName(int model);
std::string BoardName(int dspBoard);

// The PC's local time now, "2024-05-01T14:03:22+02:00".
std::string LocalTimeNow();

class CPressRecorder final : public ISequenceView, public ISequenceNotes {
public:
    struct Sources {
        CDeviceLink& link;
        IClock& clock;
        // Where the history goes (the data folder); empty: nowhere.
        std::function<std::filesystem::path()> dataFolder;
        // The device path behind a port name of the link, when there is another one.
        std::function<std::string(const std::string&)> portDevice;
    };

    CPressRecorder(ISequenceView& view, ISequenceNotes* notes, Sources sources);

    void ShowState(const std::string& status, const std::string& serial) override;
    void Finish(const std::string& status, const std::string& serial) override;
    void WaitCursor(bool on) override;
    void StartLongStep(UpdateStep step, std::optional<uint32_t> periodMs, bool checkOnly) override;
    void LineMeasured(uint32_t latencyMs) override;
    void SetUnit(ProgressUnit unit) override;
    void SetRange(int low, int high) override;
    void SetPos(int pos) override;
    void Show() override;
    void Hide() override;
    void ShowLine(const std::string& line) override;

    void OnSettingsBackup(const std::filesystem::path& path, bool saved,
                          const std::string& error) override;
    void OnSettingsJournalUnsaved(const std::string& error) override;
    void OnSettingsJournalWritten(const std::filesystem::path& path) override;
    void OnUpdateTime(const std::string& line) override;

    // The record of the last press that finished; read it only once the press has ended.
    const std::optional<PressRecord>& LastRecord() const { return m_last; }
    // Why the last press could not be added to the history; empty when it was.
    const std::string& HistoryError() const { return m_historyError; }

private:
    // At every call: a press begins with the first, and the link's fields are read.
    void Observe();
    void EndStep();
    void AddFile(std::vector<std::string>& files, const std::filesystem::path& path);

    ISequenceView& m_view;
    ISequenceNotes* m_notes;
    Sources m_sources;

    bool m_inPress = false;
    PressRecord m_record;
    uint32_t m_pressStartMs = 0;
    int m_foundState = kStateUnknown;
    int m_foundModel = kModelUnknown;
    bool m_updateShown = false;
    bool m_checkRun = false;
    std::optional<uint32_t> m_stepStartMs;  // while a long step runs

    std::optional<PressRecord> m_last;
    std::string m_historyError;
};

}  // namespace qrd
