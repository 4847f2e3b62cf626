// What the install sequence shows and notes, free of any toolkit. Every front end
// implements both interfaces in full: a note a front end left out would be lost to its
// users without a word.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "app/UpdateTimeEstimate.h"
#include "link/Progress.h"

namespace qrd {

// What the sequence shows. Calls arrive on the thread that runs the sequence;
// a front end with its own UI thread must queue them there.
class ISequenceView : public IProgress {
public:
    // *show*: the status line and the (hidden) serial field as they stand now.
    virtual void ShowState(const std::string& status, const std::string& serial) = 0;
    // *finish*: the sequence ends with this status line.
    virtual void Finish(const std::string& status, const std::string& serial) = 0;
    // Wait cursor around the long operations; every "on" is followed by an "off".
    virtual void WaitCursor(bool on) = 0;
    // A long step starts, on a line that holds each reply back up to periodMs (unset: not
    // measured yet, LineMeasured follows); with checkOnly the unit is up to date and only
    // the EEPROM and the check remain.
    virtual void StartLongStep(UpdateStep step, std::optional<uint32_t> periodMs,
                               bool checkOnly) = 0;
    // The first long transfer has measured the line: the step that runs and those after it
    // take latencyMs, not what the search's few replies showed.
    virtual void LineMeasured(uint32_t latencyMs) = 0;
};

// Side notes of a run that are not status lines; the console prints them, the dialogs
// keep them in the status line's tooltip.
class ISequenceNotes {
public:
    virtual ~ISequenceNotes() = default;
    // The settings just read were saved to path (saved), or could not be (error says why).
    virtual void OnSettingsBackup(const std::filesystem::path& path, bool saved,
                                  const std::string& error) = 0;
    // The journal of this transfer could not be saved (error says why); the run goes on
    // with it in memory only.
    virtual void OnSettingsJournalUnsaved(const std::string& error) = 0;
    // A settings journal file was written: created, or moved on to its next state.
    virtual void OnSettingsJournalWritten(const std::filesystem::path& path) = 0;
    // Once the first long transfer has measured the line: how long the update will take
    // on it, with advice when the line's reply latency lengthens it.
    virtual void OnUpdateTime(const std::string& line) = 0;
};

}  // namespace qrd
