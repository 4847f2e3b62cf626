// The running estimate of the reply latency that the line adds (a USB-serial adapter
// hands received bytes over only at the ticks of its latency timer), measured from the
// link's own exchanges: a command's last byte to its reply's first byte, less the
// bytes' time on the wire. Times are in microseconds on the link's clock.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace qrd {

// Reply waits grow by the estimate up to this cap. 32 ms covers the 16 ms default timer
// of the commonest adapter chips twice over (a reply can just miss one tick), while a
// unit that does not answer costs at most 32 ms more per wait before it fails.
inline constexpr uint32_t kReplyAllowanceCapMs = 32;

class CReplyLatency {
public:
    // A command's bytes were handed to the port at nowUs, at the given line rate.
    void OnCommandSent(uint64_t nowUs, size_t bytes, uint32_t baud);
    // A command was sent whose reply tells nothing of the line: it waits for the unit's
    // own work (a write into its memories, an erase), or it comes among other replies.
    void OnCommandSentUnmeasured() {
        m_awaiting = false;
        m_pendingSeen = false;
    }
    // The first read of a reply brought bytesIn bytes at nowUs: one sample, when a
    // command is awaiting its reply. Without a pending moment seen, the bytes read came at
    // once and the sample is the last one's hold; with one, it is the first byte's.
    void OnReplyStarted(uint64_t nowUs, size_t bytesIn);
    // Input became pending at nowUs; the read that takes it makes the sample.
    void OnReplyPending(uint64_t nowUs);
    // A fixed pause ran since the command: unless the reply's start was already seen,
    // the next bytes tell nothing about latency.
    void OnPause() {
        if (!m_pendingSeen) m_awaiting = false;
    }
    // Starts afresh (another port, another adapter).
    void Forget();

    bool IsAwaitingReply() const { return m_awaiting; }
    size_t SampleCount() const { return m_count; }
    // The adapter's timer period as the recent samples show it (0 before the first). A
    // reply meets the timer anywhere in its period, so samples spread from 0 up to it;
    // timers run at whole powers of two (1, 2, 4, 8, 16 ms), so the largest recent
    // sample rounded up to one gives the period once any sample passed its half.
    uint32_t EstimateMs() const;
    // The timer period for time estimates and advice: the second largest recent sample,
    // rounded up to a power of two, so that one reply delayed by the host's own load does
    // not count (the waits take the largest). Commands that follow a fixed wait (a pause,
    // a drain's read time-out) meet the timer at one phase, so samples sit below the
    // period and must be rounded up; a reply handed over at a tick comes after it by the
    // unit's and the host's handling, which is taken off first, and a sample just past a
    // power of two reads as that one (see kLateDivisor). These samples are in
    // microseconds with the bytes' exact line time: whole milliseconds would put a 4 ms
    // timer's samples up to 6 and read it as 8.
    uint32_t TypicalPeriodMs() const;
    // What every reply wait is lengthened by: the estimate, at most the cap. While a few
    // samples show some latency but cannot yet tell the period, the cap itself.
    uint32_t AllowanceMs() const;

    // Milliseconds (rounded up) that bytes take on the wire at baud (10 bits a byte).
    static uint32_t LineTimeMs(size_t bytes, uint32_t baud);

private:
    static constexpr size_t kSamplesKept = 16;
    // From this many samples on, their largest one passes half the period but by a
    // chance of 1 in 256.
    static constexpr size_t kSamplesTrusted = 8;
    // Samples up to this much are the host's own scheduling, not an adapter.
    static constexpr uint32_t kNoLatencyMs = 1;
    // Period samples up to this much are the unit's handling and the host's: no adapter.
    static constexpr uint32_t kNoPeriodUs = 2000;
    // What a reply handed over at a timer tick is measured after it: the unit's handling
    // of the command and the host's wake-up.
    static constexpr uint32_t kAfterTickUs = 500;
    // A period sample up to an eighth of a power of two past it is that period: a long
    // transfer meets the timer just before each tick, and a loaded host reads a few of
    // those replies late. A timer twice as long met only that early reads as half.
    static constexpr uint32_t kLateDivisor = 8;
    std::array<uint32_t, kSamplesKept> m_samples{};        // whole milliseconds
    std::array<uint32_t, kSamplesKept> m_periodSamples{};  // microseconds
    size_t m_count = 0;  // samples taken, at most kSamplesKept kept
    size_t m_next = 0;   // ring position of the next sample
    bool m_awaiting = false;
    bool m_pendingSeen = false;
    uint64_t m_pendingAtUs = 0;
    uint64_t m_sentAtUs = 0;
    uint32_t m_commandLineMs = 0;
    size_t m_commandBytes = 0;
    uint32_t m_baud = 0;
};

}  // namespace qrd
