#include "link/ReplyLatency.h"

#include <algorithm>
#include <bit>
#include <functional>

namespace qrd {

namespace {

constexpr uint64_t kBitsPerByte = 10;  // 8N1: start, eight data bits, stop
constexpr uint64_t kMsPerSecond = 1000;
constexpr uint64_t kUsPerMs = 1000;

// The millisecond a microsecond time falls in, as the link's millisecond clock reads it.
uint32_t WholeMs(uint64_t us) { return static_cast<uint32_t>(us / kUsPerMs); }

}  // namespace

uint32_t CReplyLatency::LineTimeMs(size_t bytes, uint32_t baud) {
    if (baud == 0) return 0;
    const uint64_t bitMs = static_cast<uint64_t>(bytes) * kBitsPerByte * kMsPerSecond;
    return static_cast<uint32_t>((bitMs + baud - 1) / baud);
}

void CReplyLatency::OnCommandSent(uint64_t nowUs, size_t bytes, uint32_t baud) {
    if (bytes == 0) return;
    m_awaiting = true;
    m_pendingSeen = false;
    m_sentAtUs = nowUs;
    m_baud = baud;
    m_commandLineMs = LineTimeMs(bytes, baud);
    m_commandBytes = bytes;
}

void CReplyLatency::OnReplyStarted(uint64_t nowUs, size_t bytesIn) {
    if (!m_awaiting) return;
    m_awaiting = false;
    const uint64_t replyAtUs = m_pendingSeen ? m_pendingAtUs : nowUs;
    // Input seen pending is dated by its first byte: a read after a pause takes bytes
    // that came over several ticks, and their line time would date the reply too early.
    if (m_pendingSeen) bytesIn = std::min<size_t>(bytesIn, 1);
    m_pendingSeen = false;
    // The waits' samples: whole milliseconds, each byte's line time rounded up.
    const uint32_t elapsed = WholeMs(replyAtUs) - WholeMs(m_sentAtUs);
    const uint32_t wire = m_commandLineMs + LineTimeMs(bytesIn, m_baud);
    m_samples[m_next] = elapsed > wire ? elapsed - wire : 0;
    const uint64_t elapsedUs = replyAtUs > m_sentAtUs ? replyAtUs - m_sentAtUs : 0;
    const uint64_t wireUs =
        m_baud == 0 ? 0
                    : (m_commandBytes + bytesIn) * kBitsPerByte * kMsPerSecond * kUsPerMs / m_baud;
    m_periodSamples[m_next] = static_cast<uint32_t>(
        std::min<uint64_t>(elapsedUs > wireUs ? elapsedUs - wireUs : 0, UINT32_MAX));
    m_next = (m_next + 1) % kSamplesKept;
    ++m_count;
}

void CReplyLatency::OnReplyPending(uint64_t nowUs) {
    if (!m_awaiting || m_pendingSeen) return;
    m_pendingSeen = true;
    m_pendingAtUs = nowUs;
}

void CReplyLatency::Forget() {
    m_count = 0;
    m_next = 0;
    m_awaiting = false;
    m_pendingSeen = false;
}

uint32_t CReplyLatency::EstimateMs() const {
    const size_t kept = std::min(m_count, kSamplesKept);
    if (kept == 0) return 0;
    const uint32_t peak =
        *std::max_element(m_samples.begin(), m_samples.begin() + static_cast<std::ptrdiff_t>(kept));
    return peak == 0 ? 0 : std::bit_ceil(peak);
}

uint32_t CReplyLatency::TypicalPeriodMs() const {
    const size_t kept = std::min(m_count, kSamplesKept);
    if (kept == 0) return 0;
    std::array<uint32_t, kSamplesKept> sorted = m_periodSamples;
    const auto end = sorted.begin() + static_cast<std::ptrdiff_t>(kept);
    std::sort(sorted.begin(), end, std::greater<>());
    const uint32_t second = sorted[kept > 1 ? 1 : 0];
    if (second <= kNoPeriodUs) return 0;
    const uint32_t atTickUs = second - kAfterTickUs;
    const uint32_t period = std::bit_ceil((atTickUs + kUsPerMs - 1) / kUsPerMs);
    // Just past a power of two is that timer's reply read late by a loaded host.
    const uint32_t below = period / 2;
    if (uint64_t{atTickUs} * kLateDivisor <= below * kUsPerMs * (kLateDivisor + 1)) return below;
    return period;
}

uint32_t CReplyLatency::AllowanceMs() const {
    const uint32_t estimate = EstimateMs();
    if (m_count < kSamplesTrusted && estimate > kNoLatencyMs) return kReplyAllowanceCapMs;
    return std::min(estimate, kReplyAllowanceCapMs);
}

}  // namespace qrd
