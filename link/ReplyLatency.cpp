#include "link/ReplyLatency.h"

#include <algorithm>
#include <bit>
#include <functional>

namespace qrd {

namespace {

constexpr uint64_t kBitsPerByte = 10;  // 8N1: start, eight data bits, stop
constexpr uint64_t kMsPerSecond = 1000;

}  // namespace

uint32_t CReplyLatency::LineTimeMs(size_t bytes, uint32_t baud) {
    if (baud == 0) return 0;
    const uint64_t bitMs = static_cast<uint64_t>(bytes) * kBitsPerByte * kMsPerSecond;
    return static_cast<uint32_t>((bitMs + baud - 1) / baud);
}

void CReplyLatency::OnCommandSent(uint32_t nowMs, size_t bytes, uint32_t baud) {
    if (bytes == 0) return;
    m_awaiting = true;
    m_pendingSeen = false;
    m_sentAtMs = nowMs;
    m_baud = baud;
    m_commandLineMs = LineTimeMs(bytes, baud);
    m_commandBytes = bytes;
}

void CReplyLatency::OnReplyStarted(uint32_t nowMs, size_t bytesIn) {
    if (!m_awaiting) return;
    m_awaiting = false;
    const uint32_t elapsed = (m_pendingSeen ? m_pendingAtMs : nowMs) - m_sentAtMs;
    m_pendingSeen = false;
    const uint32_t wire = m_commandLineMs + LineTimeMs(bytesIn, m_baud);
    m_samples[m_next] = elapsed > wire ? elapsed - wire : 0;
    const uint32_t wireDown = m_baud == 0
                                  ? 0
                                  : static_cast<uint32_t>((m_commandBytes + bytesIn) *
                                                          kBitsPerByte * kMsPerSecond / m_baud);
    m_periodSamples[m_next] = elapsed > wireDown ? elapsed - wireDown : 0;
    m_next = (m_next + 1) % kSamplesKept;
    ++m_count;
}

void CReplyLatency::OnReplyPending(uint32_t nowMs) {
    if (!m_awaiting || m_pendingSeen) return;
    m_pendingSeen = true;
    m_pendingAtMs = nowMs;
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
    return second <= kNoPeriodMs ? 0 : std::bit_ceil(second);
}

uint32_t CReplyLatency::AllowanceMs() const {
    const uint32_t estimate = EstimateMs();
    if (m_count < kSamplesTrusted && estimate > kNoLatencyMs) return kReplyAllowanceCapMs;
    return std::min(estimate, kReplyAllowanceCapMs);
}

}  // namespace qrd
