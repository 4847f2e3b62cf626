/*
 * Wraps each port from an inner provider so that one shared atomic flag can cut off all further
 * use of the ports. Once the flag is set, the provider refuses to open ports. Each wrapper checks
 * the same flag before every call and fails without reaching the inner port. Every wrapper holds
 * its own reference to the flag, so Stop on the provider reaches ports already handed out.
 */
#include "app/StoppablePorts.h"

#include <chrono>
#include <thread>
#include <utility>

namespace qrd {
namespace {

class CStoppablePort : public ISerialPort {
public:
    CStoppablePort(std::unique_ptr<ISerialPort> inner, std::shared_ptr<std::atomic<bool>> stopped)
        : m_inner(std::move(inner)), m_stopped(std::move(stopped)) {}

    bool GetLineSettings(uint32_t& baud) override {
        return Live() && m_inner->GetLineSettings(baud);
    }
    bool SetLineSettings(uint32_t baud) override {
        return Live() && m_inner->SetLineSettings(baud);
    }
    bool FlushOutput() override { return Live() && m_inner->FlushOutput(); }
    bool GetTimeouts() override { return Live() && m_inner->GetTimeouts(); }
    bool SetTimeouts(TimeoutSet set) override { return Live() && m_inner->SetTimeouts(set); }
    bool Purge() override { return Live() && m_inner->Purge(); }
    bool Read(std::span<uint8_t> buffer, size_t& received) override {
        // The count is zeroed before the check, so a stopped port reports zero bytes rather than
        // whatever the caller's variable held.
        received = 0;
        return Live() && m_inner->Read(buffer, received);
    }
    bool Write(std::span<const uint8_t> data, size_t& written) override {
        written = 0;
        return Live() && m_inner->Write(data, written);
    }
    // Answered by the inner port even after Stop, unlike every other call.
    LowLatencyMode LowLatency() const override { return m_inner->LowLatency(); }
    bool WaitReadable(uint32_t timeoutMs) override {
        if (Live()) return m_inner->WaitReadable(timeoutMs);
        // A stopped port behaves as a silent line: the caller's wait still sleeps.
        std::this_thread::sleep_for(std::chrono::milliseconds(timeoutMs));
        return false;
    }

private:
    bool Live() const { return !m_stopped->load(); }

    std::unique_ptr<ISerialPort> m_inner;
    std::shared_ptr<std::atomic<bool>> m_stopped;
};

}  // namespace

CStoppablePortProvider::CStoppablePortProvider(IPortProvider& inner) : m_inner(inner) {}

std::unique_ptr<ISerialPort> CStoppablePortProvider::Open(const std::string& comName,
                                                          OpenError& error) {
    if (IsStopped()) {
        // Opening after Stop reports OpenError::Other and never reaches the inner provider.
        error = OpenError::Other;
        return nullptr;
    }
    std::unique_ptr<ISerialPort> port = m_inner.Open(comName, error);
    // An inner failure returns with error as the inner provider set it.
    if (!port) return nullptr;
    return std::make_unique<CStoppablePort>(std::move(port), m_stopped);
}

}  // namespace qrd
