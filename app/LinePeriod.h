// The line's timer period for the time told, read once a long transfer has run long enough
// and taken as the least of a few readings over windows of its replies that do not
// overlap: a loaded host reads some replies late, which can double one window's reading,
// but never reads them early.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace qrd {

class CLinePeriod {
public:
    // Replies of the transfer before the first reading, and between two readings (the
    // latency's window of recent samples).
    static constexpr size_t kFirstSamples = 32;
    static constexpr size_t kSamplesApart = 16;
    static constexpr size_t kReadings = 4;

    // A transfer starts with this many samples taken so far.
    void Start(size_t samples) {
        m_start = samples;
        m_taken = 0;
        m_least.reset();
    }
    // The samples taken now and the period the latest ones show; the period once the last
    // reading is in, else nothing.
    std::optional<uint32_t> Offer(size_t samples, uint32_t periodMs) {
        if (m_taken >= kReadings || samples < m_start + kFirstSamples + m_taken * kSamplesApart)
            return std::nullopt;
        m_least = std::min(m_least.value_or(periodMs), periodMs);
        if (++m_taken < kReadings) return std::nullopt;
        return m_least;
    }

private:
    size_t m_start = 0;
    size_t m_taken = 0;
    std::optional<uint32_t> m_least;
};

}  // namespace qrd
