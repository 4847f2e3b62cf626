// Timing of the line: each host byte reaches the unit, the unit works, its reply
// bytes follow one another on the line back. Behind an adapter the host gets them only
// at the next tick of the adapter's latency timer.
#include "sim/SimLine.h"

#include <algorithm>

#include "sim/SimTiming.h"

namespace qrdsim {

void CSimLine::Write(uint64_t nowUs, std::span<const uint8_t> in, uint32_t hostBaud) {
    const bool paced = m_unit.Options().realistic;
    for (uint8_t b : in) {
        uint64_t arrival = std::max(nowUs, m_inputFreeUs) + (paced ? ByteTimeUs(hostBaud) : 0);
        m_inputFreeUs = arrival;
        uint64_t t = std::max(arrival, m_unitFreeUs);
        if (m_unit.Options().oneByteReceive && m_unit.State() == RunState::Loader) {
            // A reply handed over a little ahead of its time (the wake-ups' lateness
            // allowance) must not let the host's answer to it arrive before it was sent.
            arrival = std::max(arrival, m_handedUs + (paced ? ByteTimeUs(hostBaud) : 0));
            m_inputFreeUs = arrival;
            // Busy until its reply is out; a byte is kept only when none waits already.
            t = std::max({arrival, m_unitFreeUs, m_outputFreeUs});
            if (arrival < t && m_takenUs > arrival) {
                ++m_droppedBytes;
                continue;
            }
            m_takenUs = t;
        }
        for (const SimChunk& chunk : m_unit.FeedTimed(std::span<const uint8_t>(&b, 1), hostBaud)) {
            t += chunk.delayUs;
            for (uint8_t out : chunk.bytes) {
                const uint64_t at =
                    std::max(t, m_outputFreeUs) + (paced ? ByteTimeUs(chunk.baud) : 0);
                const uint64_t delivered = DeliveryUs(at);
                // Bytes handed over at one adapter tick form one run; without an adapter,
                // bytes sent back to back do.
                const bool joined =
                    !m_queue.empty() &&
                    (m_tickUs > 0 ? m_queue.back().atUs == delivered : t <= m_outputFreeUs);
                m_outputFreeUs = at;
                m_queue.push_back({delivered, out, joined});
            }
        }
        m_unitFreeUs = t;
    }
}

uint64_t CSimLine::DeliveryUs(uint64_t arrivalUs) const {
    if (m_tickUs == 0) return arrivalUs;
    return (arrivalUs + m_tickUs - 1) / m_tickUs * m_tickUs;
}

size_t CSimLine::Take(uint64_t nowUs, std::span<uint8_t> out) {
    size_t n = 0;
    while (n < out.size() && !m_queue.empty() && m_queue.front().atUs <= nowUs) {
        out[n++] = m_queue.front().byte;
        m_queue.pop_front();
    }
    if (n > 0) m_handedUs = std::max(m_handedUs, nowUs);
    return n;
}

size_t CSimLine::Arrived(uint64_t nowUs) const {
    size_t n = 0;
    while (n < m_queue.size() && m_queue[n].atUs <= nowUs) ++n;
    return n;
}

void CSimLine::DiscardArrived(uint64_t nowUs) {
    while (!m_queue.empty() && m_queue.front().atUs <= nowUs) m_queue.pop_front();
}

std::optional<uint64_t> CSimLine::NextArrivalUs() const {
    if (m_queue.empty()) return std::nullopt;
    return m_queue.front().atUs;
}

std::optional<uint64_t> CSimLine::RunEndUs(size_t maxBytes) const {
    if (m_queue.empty()) return std::nullopt;
    uint64_t end = m_queue.front().atUs;
    for (size_t i = 1; i < m_queue.size() && i < maxBytes && m_queue[i].joined; ++i) {
        end = m_queue[i].atUs;
    }
    return end;
}

}  // namespace qrdsim
