// The simulated unit behind an in-process serial port on a virtual clock: protocol
// tests run fast and deterministically without a terminal.
#pragma once

#include <memory>
#include <string>

#include "platform/SerialPort.h"
#include "sim/SimLine.h"
#include "sim/SimUnit.h"
#include "testkit/VirtualClock.h"

namespace qrdtest {

class CInProcessSim {
public:
    explicit CInProcessSim(const qrdsim::SimOptions& options = {});
    ~CInProcessSim();
    CInProcessSim(const CInProcessSim&) = delete;
    CInProcessSim& operator=(const CInProcessSim&) = delete;

    // "COM1" is the unit; every other name fails with NoSuchPort. One open at a time
    // (a second open fails with Busy), as with a real port.
    qrd::IPortProvider& Ports();
    CVirtualClock& Clock() { return m_clock; }
    qrdsim::CSimUnit& Unit() { return m_unit; }
    // Every byte the host has written since construction (or the last clear).
    const std::vector<uint8_t>& HostWrites() const { return m_hostWrites; }
    // The same, one entry per write.
    const std::vector<std::vector<uint8_t>>& HostWriteCalls() const { return m_hostWriteCalls; }
    void ClearHostWrites() {
        m_hostWrites.clear();
        m_hostWriteCalls.clear();
    }

private:
    class CPort;
    class CProvider;
    friend class CPort;
    friend class CProvider;

    CVirtualClock m_clock;
    qrdsim::CSimUnit m_unit;
    qrdsim::CSimLine m_line;
    std::unique_ptr<CProvider> m_provider;
    uint32_t m_portBaud = 9600;  // line settings outlive an open, as on a real port
    bool m_open = false;
    std::vector<uint8_t> m_hostWrites;
    std::vector<std::vector<uint8_t>> m_hostWriteCalls;
};

}  // namespace qrdtest
