// Switching the loader and the port together between 19200 and 115200.
#include <array>
#include <optional>

#include "link/DeviceLink.h"
#include "link/LinkCommands.h"
#include "link/LinkMessages.h"
#include "link/ReplyText.h"

namespace qrd {

namespace {

constexpr int kAttempts = 3;

// Divisor byte sent after "h", by loader version; loaders older than the last row
// keep their rate and get no command.
struct LoaderDivisors {
    int minVersion;
    uint8_t toFast;     // to 115200
    uint8_t toDefault;  // back to 19200
};
constexpr std::array<LoaderDivisors, 2> kLoaderDivisors = {{
    {300, 0x04, 0x1D},
    {200, 0x01, 0x0B},
}};

std::optional<uint8_t> DivisorFor(int loaderVersion, bool high) {
    for (const LoaderDivisors& row : kLoaderDivisors) {
        if (loaderVersion >= row.minVersion) return high ? row.toFast : row.toDefault;
    }
    return std::nullopt;
}

}  // namespace

int CDeviceLink::SetLoaderSpeed(int high, std::string& status) {
    OperationScope scope(*this, "SetLoaderSpeed");
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        if (const std::optional<uint8_t> divisor = DivisorFor(m_loaderVersion, high != 0)) {
            const std::array<uint8_t, 2> command = {kCmdLoaderSpeed, *divisor};
            // Unacknowledged, this closes the port and the next step reports it.
            SendExpectCrOrClose(command);
        }
        uint32_t baud = 0;
        if (!PortGetLineSettings(baud)) {
            status = kMsgCommunicationError;
            ClosePort();
            return 0;
        }
        const int newIndex = high ? m_fastBaudIndex : 0;
        m_baudIndex = newIndex;
        if (!PortSwitchBaud()) {
            status = kMsgSwitchFailed;
            ClosePort();
            return 0;
        }
        if (!PortInstallNormalTimeouts() && !OpenPort(status)) return 0;
        Drain();
        PortWrite(AsBytes(kCmdLoaderName));
        PauseWatchingReply(kLoaderNamePauseMs);
        std::array<uint8_t, kLoaderNameReplyBytes + 1> buffer{};
        size_t received = 0;
        ReadReply(std::span(buffer).first(kLoaderNameReplyBytes), received);
        const Bytes reply(buffer.data(), received);
        if (received > 0 && ReplyContainsAny(reply, kLoaderNames)) {
            status = kMsgLoaderSpeedChanged;
            m_baudIndex = newIndex;
            m_state = kStateLoader;
            return 1;
        }
        if (received == 0) {
            // Silence: set the same rate again, in case the first setting did not take.
            if (!PortSwitchBaud()) {
                status = kMsgSwitchFailed;
                ClosePort();
                return 0;
            }
        }
    }
    status = high ? kMsgLoaderNotRespondingFast : kMsgLoaderNotResponding;
    ClosePort();
    return 0;
}

}  // namespace qrd
