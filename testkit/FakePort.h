// Serial ports for tests that stand in for a line without a terminal: the bookkeeping
// every fake port shares, and a port whose replies wait in a queue on a virtual clock.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <span>
#include <utility>

#include "platform/SerialPort.h"
#include "testkit/VirtualClock.h"

namespace qrdtest {

// Line rate and time-out set as a driver keeps them: what was set reads back, and
// FlushOutput and GetTimeouts always succeed. Derived ports supply the data calls.
class CFakePortBase : public qrd::ISerialPort {
public:
    // A rate that lives outside the port and outlives the open, as on a real port.
    struct SharedBaud {
        uint32_t& rate;
    };

    CFakePortBase(const CFakePortBase&) = delete;
    CFakePortBase& operator=(const CFakePortBase&) = delete;

    bool GetLineSettings(uint32_t& baud) override {
        baud = m_baud;
        return true;
    }
    bool SetLineSettings(uint32_t baud) override {
        m_baud = baud;
        return true;
    }
    bool FlushOutput() override { return true; }
    bool GetTimeouts() override { return true; }
    bool SetTimeouts(qrd::TimeoutSet set) override {
        m_set = set;
        return true;
    }

protected:
    // The rate lives in the port and starts at initialBaud.
    explicit CFakePortBase(uint32_t initialBaud) : m_ownBaud(initialBaud), m_baud(m_ownBaud) {}
    explicit CFakePortBase(SharedBaud shared) : m_baud(shared.rate) {}

    uint32_t Baud() const { return m_baud; }
    // Normal set: an empty read waits 5 + n ms; non-blocking: it returns at once.
    bool ReadsWait() const { return m_set == qrd::TimeoutSet::Normal; }

private:
    uint32_t m_ownBaud = 0;
    uint32_t& m_baud;
    qrd::TimeoutSet m_set = qrd::TimeoutSet::Normal;
};

// A port in front of a scripted unit: every write goes to onWrite (with the rate in
// force), the unit's replies wait in a queue, and waiting for them moves the clock.
class CQueuedPort : public CFakePortBase {
public:
    using WriteHandler = std::function<void(std::span<const uint8_t> data, uint32_t baud)>;

    // rate: the initial rate (uint32_t) kept in the port, or a SharedBaud kept outside.
    template <typename Rate>
    CQueuedPort(CVirtualClock& clock, std::deque<uint8_t>& incoming, Rate rate,
                WriteHandler onWrite)
        : CFakePortBase(rate),
          m_clock(clock),
          m_incoming(incoming),
          m_onWrite(std::move(onWrite)) {}

    bool Purge() override {
        m_incoming.clear();
        return true;
    }
    bool Read(std::span<uint8_t> buffer, size_t& received) override {
        received = 0;
        while (received < buffer.size() && !m_incoming.empty()) {
            buffer[received++] = m_incoming.front();
            m_incoming.pop_front();
        }
        if (received == 0 && ReadsWait()) m_clock.Advance(static_cast<uint32_t>(5 + buffer.size()));
        return true;
    }
    bool Write(std::span<const uint8_t> data, size_t& written) override {
        written = data.size();
        m_onWrite(data, Baud());
        return true;
    }
    bool WaitReadable(uint32_t timeoutMs) override {
        if (!m_incoming.empty()) return true;
        m_clock.Advance(timeoutMs);
        return false;
    }

private:
    CVirtualClock& m_clock;
    std::deque<uint8_t>& m_incoming;
    WriteHandler m_onWrite;
};

}  // namespace qrdtest
