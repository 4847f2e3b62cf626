// Finding the unit: which port, which rate, which model, and what runs in it.
#include <array>

#include "link/DeviceLink.h"
#include "link/LinkCommands.h"
#include "link/LinkMessages.h"
#include "link/ReplyText.h"

namespace qrd {

namespace {

constexpr int kProbes = 3;
constexpr size_t kProbeReplyBytes = 64;
// Replies of up to this many bytes are too short to name anything.
constexpr size_t kShortReplyBytes = 5;
constexpr uint32_t kIdentifyPauseMs = 500;
constexpr uint32_t kProbeStatePauseMs = 100;

using ProbeReply = std::array<uint8_t, kProbeReplyBytes + 1>;

// The bytes received, zero bytes included: replies are searched as byte ranges.
Bytes Received(const ProbeReply& buffer, size_t count) { return Bytes(buffer.data(), count); }

bool IsLoaderProbeReply(Bytes reply) {
    // The loader answers the wake line feed too; behind a USB-serial adapter that answer
    // can come after the drain meant for it, just ahead of the reply.
    if (reply.size() == kLoaderProbeReply.size() + 1 && reply.front() == kLoaderUnknownAnswer)
        reply = reply.subspan(1);
    return reply.size() == kLoaderProbeReply.size() && ReplyContains(reply, kLoaderProbeReply);
}

}  // namespace

bool CDeviceLink::RecogniseRunningCode(Bytes reply) {
    if (ReplyContainsAny(reply, kApplicationBanners)) {
        m_state = kStateApplication;
        if (m_savedBaudIndex == kNoSavedBaudIndex) m_savedBaudIndex = m_baudIndex;
        return true;
    }
    for (const EepromProgrammerBanner& banner : kEepromProgrammerBanners) {
        if (!ReplyContains(reply, banner.text)) continue;
        m_model = banner.model;
        m_state = kStateEepromProgrammer;
        m_dspBoard = banner.dspBoard != kBoardByTag       ? banner.dspBoard
                     : ReplyContains(reply, kBoardTagBt4) ? kDspBoardBt4
                                                          : kDspBoardBt3;
        return true;
    }
    return false;
}

bool CDeviceLink::RecogniseNamedLoader(Bytes reply) {
    if (!ReplyContains(reply, kOrvellineLoaderBanner)) return false;
    m_model = kModelOrvellineD1;
    m_state = kStateLoader;
    m_dspBoard = kDspBoardBt4;
    return true;
}

size_t CDeviceLink::SendIdentifyProbe(std::span<uint8_t> buffer, uint32_t pauseMs) {
    SendLine(AsBytes(kCmdIdentify));
    PauseWatchingReply(pauseMs);
    size_t received = 0;
    ReadReply(buffer.first(buffer.size() - 1), received);
    buffer[received] = 0;
    return received;
}

void CDeviceLink::StartApplicationFromLoader(std::string& status) {
    SendExpectCrOrClose(AsBytes(kCmdLoaderExit));
    DelayMs(kLoaderExitPauseMs);
    m_state = kStateLoader;
    if (!IsOpen()) OpenPort(status);
}

int CDeviceLink::Identify(std::string& status) {
    OperationScope scope(*this, "Identify");
    uint32_t baud = 0;
    if (!PortGetLineSettings(baud)) {
        status = kMsgCommunicationError;
        return 0;
    }
    if (!PortSwitchBaud()) {
        status = kMsgSwitchFailed;
        return 0;
    }
    ProbeReply buffer{};
    size_t received = 0;
    bool stopped = false;
    for (int probe = 0; probe < kProbes && !stopped; ++probe) {
        received = SendIdentifyProbe(buffer, kIdentifyPauseMs);
        const Bytes reply = Received(buffer, received);
        if (received > kShortReplyBytes) {
            if (RecogniseRunningCode(reply)) {
                stopped = true;
            } else if (RecogniseNamedLoader(reply)) {
                StartApplicationFromLoader(status);
                stopped = true;
            } else if (ReplyContains(reply, kInvalidCommand)) {
                // Something answers in the line dialect but not as the application: send it
                // back there and probe again.
                SendExpectNl(AsBytes(kCmdLeaveDebugMonitor), kLeaveDebugMonitorLimitMs);
                DelayMs(kAfterLeaveDebugMonitorMs);
                if (!SendExpectNl(AsBytes(kCmdReturnToApplication), kReturnToApplicationLimitMs))
                    SendExpectNl(AsBytes(kCmdReturnToApplicationAlt), kReturnToApplicationLimitMs);
            }
        } else if (IsLoaderProbeReply(reply)) {
            // Ask the loader to start the application, which the next probe then finds.
            StartApplicationFromLoader(status);
        }
    }
    if (!stopped) return 0;
    // An upper-case loader name fails here: the search takes the unit as a loader.
    const int model = ModelFromReply(Received(buffer, received), ModelRule::Identify);
    if (model < 0) return 0;
    m_model = model;
    return 1;
}

int CDeviceLink::ProbeState(int startIndex) {
    OperationScope scope(*this, "ProbeState");
    m_baudIndex = startIndex;
    std::string scratch;
    if (!IsOpen()) OpenPort(scratch);
    m_nonBlockingReads = false;
    uint32_t baud = 0;
    if (!PortGetLineSettings(baud)) return 0;
    ProbeReply buffer{};
    for (;;) {
        // An index outside the table fails here, so the rate walk below always ends.
        if (!PortSwitchBaud()) return 0;
        size_t received = 0;
        bool stopped = false;
        bool loaderNamed = false;
        int invalidReplies = 0;
        for (int probe = 0; probe < kProbes && !stopped; ++probe) {
            received = SendIdentifyProbe(buffer, kProbeStatePauseMs);
            const Bytes reply = Received(buffer, received);
            if (received > kShortReplyBytes) {
                // A loader that names itself is taken as it is: no command is sent here.
                if (RecogniseRunningCode(reply) || RecogniseNamedLoader(reply)) {
                    stopped = true;
                } else if (ReplyContains(reply, kInvalidCommand)) {
                    ++invalidReplies;
                }
            } else if (IsLoaderProbeReply(reply)) {
                // A loader answers "??"; its name confirms it.
                PortWrite(AsBytes(kCmdLoaderName));
                PauseWatchingReply(kLoaderNamePauseMs);
                ReadReply(std::span(buffer).first(kLoaderNameReplyBytes), received);
                buffer[received] = 0;
                if (ReplyContains(Received(buffer, received), kLoaderNameTag)) {
                    m_state = kStateLoader;
                    stopped = true;
                    loaderNamed = true;
                }
            }
        }
        if (received > 0) {
            if (stopped) {
                const int model = ModelFromReply(Received(buffer, received), ModelRule::Probe);
                if (model >= 0) {
                    m_model = model;
                    return 1;
                }
                // A loader whose name carries no model is still the unit's loader: the
                // install sequence treats it as a QRD 20, so it must be reachable here.
                if (loaderNamed) return 1;
            } else if (invalidReplies == kProbes) {
                m_state = kStateDebugMonitor;
                return 1;
            }
        }
        m_baudIndex = (m_baudIndex + 1) % kBaudCount;
        if (m_baudIndex == startIndex) return 0;
        if (!PortGetLineSettings(baud)) return 0;
    }
}

int CDeviceLink::FindDevice(std::string& status) {
    OperationScope scope(*this, "FindDevice");
    if (m_state == kStateUnknown) m_portNumber = kFirstPortNumber;
    for (;;) {
        m_baudIndex = 0;
        if (m_state == kStateUnknown) {
            m_portName = "COM" + std::to_string(m_portNumber);
            // Another port may sit behind another adapter: measure afresh.
            m_replyLatency.Forget();
        }
        if (OpenPort(status) && (PortInstallNormalTimeouts() || OpenPort(status))) {
            while (!Identify(status)) {
                if (m_state != kStateLoader) {
                    ++m_baudIndex;
                } else if (m_baudIndex != 0) {
                    m_baudIndex = 0;
                } else {
                    break;  // a loader answered at 19200: take the unit here
                }
                if (m_baudIndex >= kBaudCount) break;
            }
            ClosePort();
            if (m_baudIndex < kBaudCount) break;
        }
        if (++m_portNumber >= kPortNumberLimit) break;
    }
    if (m_portNumber >= kPortNumberLimit) {
        status = kMsgDeviceNotFound;
        return 0;
    }
    // A unit of unknown model (a loader that gave no name) leaves the status as it was.
    const std::string_view found = FoundMessage(m_model);
    if (!found.empty()) status = found;
    return 1;
}

}  // namespace qrd
