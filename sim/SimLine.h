// The serial line between a host and the simulated unit: when the host's bytes
// reach the unit and when the unit's replies reach the host. In realistic mode every
// byte takes its 10 bit times and the unit's modelled work delays its replies.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <span>

#include "sim/SimUnit.h"

namespace qrdsim {

class CSimLine {
public:
    explicit CSimLine(CSimUnit& unit)
        : m_unit(unit), m_tickUs(uint64_t{unit.Options().adapterLatencyMs} * 1000) {}

    // The host sends bytes at nowUs with its port set to hostBaud.
    void Write(uint64_t nowUs, std::span<const uint8_t> in, uint32_t hostBaud);
    // Moves reply bytes that have reached the host by nowUs into out; returns the count.
    size_t Take(uint64_t nowUs, std::span<uint8_t> out);
    // Reply bytes that have reached the host by nowUs.
    size_t Arrived(uint64_t nowUs) const;
    // Drops what has reached the host (a purge); bytes still on the way keep coming.
    void DiscardArrived(uint64_t nowUs);
    // When the next reply byte reaches the host, if any is on the way.
    std::optional<uint64_t> NextArrivalUs() const;
    // When the last byte of the run of back-to-back reply bytes at the front of the queue
    // reaches the host (at most maxBytes of it). Handing the run over at once then costs
    // one wake-up instead of one per byte, and no byte arrives before its time.
    std::optional<uint64_t> RunEndUs(size_t maxBytes) const;
    // Host bytes a loader with a one-byte receive buffer dropped.
    uint64_t DroppedBytes() const { return m_droppedBytes; }

private:
    struct Pending {
        uint64_t atUs;  // when it reaches the host
        uint8_t byte;
        bool joined;  // sent right behind the byte before it, with no pause between
    };
    // When a byte that has come off the line at arrivalUs reaches the host.
    uint64_t DeliveryUs(uint64_t arrivalUs) const;

    CSimUnit& m_unit;
    uint64_t m_tickUs;  // the adapter's latency timer period; 0 = no adapter
    std::deque<Pending> m_queue;
    uint64_t m_inputFreeUs = 0;   // when the line from the host is free again
    uint64_t m_unitFreeUs = 0;    // when the unit has finished its current work
    uint64_t m_outputFreeUs = 0;  // when the line to the host is free again
    uint64_t m_takenUs = 0;       // when the unit took the last byte it kept
    uint64_t m_handedUs = 0;      // up to when reply bytes were handed to the host
    uint64_t m_droppedBytes = 0;
};

}  // namespace qrdsim
