// The exchange primitives of both dialects: the line dialect puts a wake line feed
// before its commands, the loader dialect sends its command bytes alone.
#include <algorithm>
#include <array>
#include <vector>

#include "link/DeviceLink.h"
#include "link/LinkCommands.h"

namespace qrd {

namespace {

constexpr int kSendings = 4;
constexpr int kCrOrCloseSendings = 3;
constexpr int kFuseWriteRounds = 3;
constexpr uint32_t kSendLineWakePauseMs = 5;
constexpr uint32_t kQueryLineWakePauseMs = 10;
constexpr uint32_t kExpectNlWakePauseMs = 15;
constexpr uint32_t kFuseQueryLimitMs = 20;
constexpr uint32_t kFuseWriteLimitMs = 100;
// Each read of a reply goes through a staging buffer of this size.
constexpr size_t kStagingBytes = 256;
// A line that never falls quiet is given up on after this many quiet periods.
constexpr uint32_t kQuietRounds = 8;
// The write letter of a loader setting is its query letter in lower case.
constexpr uint8_t kLowerCaseBit = 0x20;

constexpr std::array<uint8_t, 1> kWakeLineFeed = {kLineFeed};

// A reply buffer must hold replyLen bytes and the terminating zero.
bool ReplyFits(std::span<uint8_t> reply, size_t replyLen) {
    if (reply.size() > replyLen) return true;
    if (!reply.empty()) reply[0] = 0;
    return false;
}

bool EndsInLineFeed(std::span<const uint8_t> reply, size_t received) {
    return received > 0 && reply[received - 1] == kLineFeed;
}

}  // namespace

size_t CDeviceLink::CollectReply(std::span<uint8_t> reply, size_t replyLen, uint32_t limitMs,
                                 bool untilLineFeed) {
    std::array<uint8_t, kStagingBytes> staging{};
    const uint32_t start = NowMs();
    limitMs += ReplyAllowanceMs();
    size_t received = 0;
    while (received < replyLen) {
        const size_t wanted = std::min(replyLen - received, staging.size());
        size_t got = 0;
        const bool ok = PortRead(std::span(staging).first(wanted), got);
        std::copy_n(staging.begin(), got, reply.begin() + static_cast<std::ptrdiff_t>(received));
        received += got;
        if (untilLineFeed && EndsInLineFeed(reply, received)) break;
        if (NowMs() - start >= limitMs) break;
        if (got == 0) AwaitInput(start, limitMs, !ok);
    }
    return received;
}

int CDeviceLink::SendLine(Bytes command) {
    OperationScope scope(*this, OperationOr("SendLine"));
    PortWrite(kWakeLineFeed);
    DelayMs(kSendLineWakePauseMs);
    Drain();
    return PortWrite(command) ? 1 : 0;
}

int CDeviceLink::SendAndReceive(Bytes command, uint32_t limitMs, std::span<uint8_t> reply,
                                size_t replyLen, const BeforeResend& beforeResend) {
    OperationScope scope(*this, OperationOr("SendAndReceive"));
    if (!ReplyFits(reply, replyLen)) return 0;
    Drain();
    // No drain between sendings: late bytes of one sending count toward the next (unless
    // the exchanges run before a resend take them).
    size_t received = 0;
    for (int sending = 0; sending < kSendings; ++sending) {
        if (sending > 0 && beforeResend && !beforeResend()) continue;
        PortWrite(command);
        received = CollectReply(reply, replyLen, limitMs, false);
        if (received >= replyLen) break;
    }
    reply[received] = 0;
    return received >= replyLen ? 1 : 0;
}

int CDeviceLink::SendExpectCr(Bytes command, uint32_t limitMs, const BeforeResend& beforeResend) {
    OperationScope scope(*this, OperationOr("SendExpectCr"));
    Drain();
    limitMs += ReplyAllowanceMs();
    for (int sending = 0; sending < kSendings; ++sending) {
        if (sending > 0 && beforeResend && !beforeResend()) continue;
        PortWrite(command);
        const uint32_t start = NowMs();
        for (;;) {
            uint8_t byte = 0;
            size_t got = 0;
            const bool ok = PortRead({&byte, 1}, got);
            if (got == 1 && byte == kCarriageReturn) return 1;
            if (NowMs() - start >= limitMs) break;
            if (got == 0) AwaitInput(start, limitMs, !ok);
        }
    }
    return 0;
}

int CDeviceLink::SendExpectCrOrClose(Bytes command) {
    OperationScope scope(*this, OperationOr("SendExpectCrOrClose"));
    Drain();
    for (int sending = 0; sending < kCrOrCloseSendings; ++sending) {
        PortWrite(command);
        // One read, bounded by the port's own time-outs and the line's reply latency.
        uint8_t byte = 0;
        size_t got = 0;
        ReadReply({&byte, 1}, got);
        if (got == 1 && byte == kCarriageReturn) return 1;
    }
    ClosePort();
    return 0;
}

int CDeviceLink::QueryLine(Bytes command, uint32_t limitMs, std::span<uint8_t> reply,
                           size_t replyLen) {
    OperationScope scope(*this, OperationOr("QueryLine"));
    if (!ReplyFits(reply, replyLen)) return 0;
    PortWrite(kWakeLineFeed);
    DelayMs(kQueryLineWakePauseMs);
    Drain();
    size_t received = 0;
    for (int sending = 0; sending < kSendings; ++sending) {
        PortWrite(command);
        received = CollectReply(reply, replyLen, limitMs, true);
        if (received >= replyLen || EndsInLineFeed(reply, received)) break;
    }
    reply[received] = 0;
    return received >= replyLen || EndsInLineFeed(reply, received) ? 1 : 0;
}

int CDeviceLink::SendExpectNl(Bytes command, uint32_t limitMs) {
    OperationScope scope(*this, OperationOr("SendExpectNl"));
    PortWrite(kWakeLineFeed);
    DelayMs(kExpectNlWakePauseMs);
    limitMs += ReplyAllowanceMs();
    for (int attempt = 0; attempt < kSendings; ++attempt) {
        Drain();
        PortWrite(command);
        const uint32_t start = NowMs();
        int count = 0;
        bool lineFeed = false;
        for (;;) {
            uint8_t byte = 0;
            size_t got = 0;
            const bool ok = PortRead({&byte, 1}, got);
            if (got == 1) {
                ++count;
                if (byte == kLineFeed) {
                    lineFeed = true;
                    break;
                }
            }
            if (NowMs() - start >= limitMs) break;
            if (got == 0) AwaitInput(start, limitMs, !ok);
        }
        // Only a lone LF acknowledges; "Invalid Command" and the like do not.
        if (lineFeed && count == 1) return 1;
    }
    return 0;
}

size_t CDeviceLink::SendReadWindow(uint8_t letter, int count, size_t replyLen, uint32_t limitMs,
                                   std::span<uint8_t> reply) {
    OperationScope scope(*this, OperationOr("SendReadWindow"));
    const size_t expected = static_cast<size_t>(count) * replyLen;
    if (count <= 0 || reply.size() <= expected) return 0;
    Drain();
    const std::vector<uint8_t> command(static_cast<size_t>(count), letter);
    // The replies stream back behind one another: the first says little of the line.
    PortWriteUnmeasured(command);
    const uint32_t lineMs =
        CReplyLatency::LineTimeMs(command.size() + expected, BaudForIndex(m_baudIndex));
    size_t received = CollectReply(reply, expected, limitMs + lineMs, false);
    // A byte beyond the replies already waiting means the window is not what was asked for.
    if (received == expected && m_hPort && m_hPort->WaitReadable(0)) {
        size_t more = 0;
        PortRead(reply.subspan(expected, 1), more);
        received += more;
    }
    return received;
}

void CDeviceLink::AwaitQuietLine(uint32_t quietMs) {
    OperationScope scope(*this, OperationOr("AwaitQuietLine"));
    const uint32_t quiet = quietMs + ReplyAllowanceMs();
    const uint32_t start = NowMs();
    uint32_t lastInput = start;
    std::array<uint8_t, kStagingBytes> staging{};
    while (m_hPort) {
        size_t got = 0;
        const bool ok = PortRead(staging, got);
        const uint32_t now = NowMs();
        if (got > 0) lastInput = now;
        const uint32_t quietFor = now - lastInput;
        if (quietFor >= quiet || now - start >= kQuietRounds * quiet) return;
        if (got > 0) continue;
        if (!ok) {
            DelayMs(quiet - quietFor);
            return;
        }
        m_hPort->WaitReadable(quiet - quietFor);
    }
}

int CDeviceLink::SetFuseByte(char queryLetter, uint8_t wanted) {
    OperationScope scope(*this, OperationOr("SetFuseByte"));
    const std::array<uint8_t, 1> query = {static_cast<uint8_t>(queryLetter)};
    const std::array<uint8_t, 2> write = {static_cast<uint8_t>(query[0] + kLowerCaseBit), wanted};
    std::array<uint8_t, 2> reply{};
    if (!SendAndReceive(query, kFuseQueryLimitMs, reply, 1)) {
        ClosePort();
        return 0;
    }
    if (reply[0] == wanted) return 1;
    for (int round = 0; round < kFuseWriteRounds; ++round) {
        bool written = false;
        {
            // The fuse cell's write, not the line, holds the acknowledgement back.
            UnitWorkScope work(*this);
            written = SendExpectCr(write, kFuseWriteLimitMs) != 0;
        }
        if (!written || !SendAndReceive(query, kFuseQueryLimitMs, reply, 1)) {
            ClosePort();
            return 0;
        }
        if (reply[0] == wanted) return 1;
    }
    ClosePort();
    return 0;
}

}  // namespace qrd
