// The time left of the update as a dialog's status line shows it during a long step:
// what remains of the step, from its progress, and the steps after it, from their
// estimates on the measured line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "app/UpdateTimeEstimate.h"

namespace qrd {

class CTimeLeft {
public:
    // A long step starts; the line holds each reply back up to periodMs (unset: nothing is
    // told until SetLatency measures it). With checkOnly the unit is up to date: after the
    // EEPROM only the flash check follows.
    void StartStep(UpdateStep step, std::optional<uint32_t> periodMs, bool checkOnly,
                   uint32_t nowMs);
    // The line was measured anew: the step's estimate and those after it follow, its
    // progress and pace stay.
    void SetLatency(uint32_t latencyMs);
    // The step's progress bar (a step that runs its bar more than once sets its range
    // again, or starts its position over).
    void SetRange(int low, int high);
    void SetPos(int pos);
    // The sequence ended: nothing is left to tell.
    void Stop() { m_step.reset(); }

    std::optional<uint32_t> SecondsLeft(uint32_t nowMs) const;
    // "about 6 min left" while a step runs, else empty.
    std::string Describe(uint32_t nowMs) const;

private:
    // Done part of the step, 0 to 1, over all its runs of the bar.
    double Fraction() const;

    std::optional<UpdateStep> m_step;
    bool m_measured = false;  // the estimates below are on the measured line
    bool m_checkOnly = false;
    uint32_t m_startMs = 0;
    uint32_t m_stepMs = 0;
    uint32_t m_afterMs = 0;
    int m_runs = 0;  // bar ranges set in this step
    int m_low = 0;
    int m_high = 0;
    int m_pos = 0;
};

}  // namespace qrd
