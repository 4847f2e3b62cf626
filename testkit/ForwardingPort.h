// A port that passes every call to the one it wraps; ports that measure or break the line
// override only what they measure or break.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <utility>

#include "platform/SerialPort.h"

namespace qrdtest {

class CForwardingPort : public qrd::ISerialPort {
public:
    explicit CForwardingPort(std::unique_ptr<qrd::ISerialPort> inner) : m_inner(std::move(inner)) {}

    bool GetLineSettings(uint32_t& baud) override { return m_inner->GetLineSettings(baud); }
    bool SetLineSettings(uint32_t baud) override { return m_inner->SetLineSettings(baud); }
    bool FlushOutput() override { return m_inner->FlushOutput(); }
    bool GetTimeouts() override { return m_inner->GetTimeouts(); }
    bool SetTimeouts(qrd::TimeoutSet set) override { return m_inner->SetTimeouts(set); }
    bool Purge() override { return m_inner->Purge(); }
    bool Read(std::span<uint8_t> buffer, size_t& received) override {
        return m_inner->Read(buffer, received);
    }
    bool Write(std::span<const uint8_t> data, size_t& written) override {
        return m_inner->Write(data, written);
    }
    bool WaitReadable(uint32_t timeoutMs) override { return m_inner->WaitReadable(timeoutMs); }
    qrd::LowLatencyMode LowLatency() const override { return m_inner->LowLatency(); }

private:
    std::unique_ptr<qrd::ISerialPort> m_inner;
};

}  // namespace qrdtest
