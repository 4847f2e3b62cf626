// A view that records what the install sequence shows, for the sequence tests.
#pragma once

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/InstallSequence.h"

namespace qrdtest {

// Each call from both interfaces is recorded into public members that tests inspect afterwards.
// onStatus, onPos and onUpdateTime let a test act in the middle of a press, for example to cut the
// unit's power.
class CSequenceRecorder : public qrd::ISequenceView, public qrd::ISequenceNotes {
public:
    // serialSeen stays true once any non-empty serial arrives. onStatus is called even for a
    // repeated status, so callers that need the first showing must compare with the previous
    // status themselves.
    void ShowState(const std::string& status, const std::string& serial) override {
        if (!serial.empty()) serialSeen = true;
        if (statuses.empty() || statuses.back() != status) statuses.push_back(status);
        if (onStatus) onStatus(status);
    }
    // Every finish is recorded, and its status also joins statuses unless it repeats the last one.
    void Finish(const std::string& status, const std::string& /*serial*/) override {
        finishes.push_back(status);
        if (statuses.empty() || statuses.back() != status) statuses.push_back(status);
    }
    // Turning the cursor to the state it already has, such as on twice, marks it unbalanced.
    // waitOns counts each turn-on.
    void WaitCursor(bool on) override {
        if (on == waitOn) unbalancedWait = true;
        waitOn = on;
        if (on) ++waitOns;
    }
    // longStepPeriods stays index-aligned with longSteps, one period for each announced step.
    void StartLongStep(qrd::UpdateStep step, std::optional<uint32_t> periodMs,
                       bool checkOnly) override {
        longSteps.push_back({step, checkOnly});
        longStepPeriods.push_back(periodMs);
    }
    void LineMeasured(uint32_t latencyMs) override { measuredLatencies.push_back(latencyMs); }
    void SetUnit(qrd::ProgressUnit unit) override { this->unit = unit; }
    void SetRange(int, int) override {}
    // The range is ignored. Positions go only to onPos, which a test uses to count progress
    // updates.
    void SetPos(int pos) override {
        if (onPos) onPos(pos);
    }
    // A bar shown while the cursor is off marks progressWithoutWait. The unit recorded is the one
    // named since the last Hide, if any.
    void Show() override {
        // Every long operation runs under the wait cursor.
        if (!waitOn) progressWithoutWait = true;
        ++progressShows;
        shownUnits.push_back(unit);
    }
    // After a Hide, a Show with no new SetUnit records an empty unit.
    void Hide() override { unit.reset(); }
    void OnSettingsBackup(const std::filesystem::path& path, bool saved,
                          const std::string& error) override {
        backups.push_back({path, saved, error});
    }
    void OnSettingsJournalUnsaved(const std::string& error) override {
        journalsUnsaved.push_back(error);
    }
    void OnSettingsJournalWritten(const std::filesystem::path& path) override {
        journalsWritten.push_back(path);
    }
    void OnUpdateTime(const std::string& line) override {
        updateTimes.push_back(line);
        if (onUpdateTime) onUpdateTime(line);
    }

    // True when `wanted` appear in this order among the statuses (others may come between).
    bool ShowedInOrder(const std::vector<std::string>& wanted) const {
        // Each wanted status is searched for after the previous match. With statuses A, B, C, the
        // list {A, C} holds but {C, A} does not.
        auto it = statuses.begin();
        for (const std::string& w : wanted) {
            it = std::find(it, statuses.end(), w);
            if (it == statuses.end()) return false;
            ++it;
        }
        return true;
    }
    // Consecutive repeats are collapsed, so a status shown several times in a row counts once.
    int Count(const std::string& status) const {
        return static_cast<int>(std::count(statuses.begin(), statuses.end(), status));
    }

    struct Backup {
        std::filesystem::path path;
        bool saved;
        std::string error;
    };

    std::vector<std::string> statuses;  // consecutive repeats collapsed
    std::vector<std::string> finishes;
    std::vector<Backup> backups;
    std::vector<std::string> updateTimes;
    std::vector<std::string> journalsUnsaved;
    std::vector<std::filesystem::path> journalsWritten;
    std::vector<uint32_t> measuredLatencies;
    std::function<void(const std::string&)> onUpdateTime;
    std::vector<std::pair<qrd::UpdateStep, bool>> longSteps;  // with checkOnly
    std::vector<std::optional<uint32_t>> longStepPeriods;     // unset: not measured yet
    bool waitOn = false;
    bool unbalancedWait = false;
    int waitOns = 0;
    bool progressWithoutWait = false;
    int progressShows = 0;
    bool serialSeen = false;
    std::optional<qrd::ProgressUnit> unit;                     // named since the last hide
    std::vector<std::optional<qrd::ProgressUnit>> shownUnits;  // at each show
    std::function<void(const std::string&)> onStatus;
    std::function<void(int)> onPos;
};

}  // namespace qrdtest
