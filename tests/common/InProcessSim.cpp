// In-process port: writes feed the unit through the line model on the virtual
// clock; reads take what has reached the host, advancing time as a real read would.
#include "tests/common/InProcessSim.h"

#include <algorithm>

#include "testkit/FakePort.h"

namespace qrdtest {

// Serves the simulated unit through an in-process serial port whose reads and waits are measured
// on the virtual clock. CProvider hands out a CPort only for "COM1", and only while none is open.
// CPort's constructor sets the shared m_open flag and its destructor clears it. Host writes are
// logged, then fed into m_line at the port's baud. Reads and waits take what m_line says has
// arrived by now, moving the clock forward to the next arrival or to a timeout.
class CInProcessSim::CPort : public CFakePortBase {
public:
    explicit CPort(CInProcessSim& sim) : CFakePortBase(SharedBaud{sim.m_portBaud}), m_sim(sim) {
        m_sim.m_open = true;
    }
    ~CPort() override { m_sim.m_open = false; }

    bool Purge() override {
        m_sim.m_line.DiscardArrived(Now());
        return true;
    }
    bool Read(std::span<uint8_t> buffer, size_t& received) override {
        received = m_sim.m_line.Take(Now(), buffer);
        // Returns at once when bytes had already arrived, when reads do not wait, or when the
        // buffer is empty.
        if (received > 0 || !ReadsWait() || buffer.empty()) return true;
        // Normal set: wait up to 5 + n ms for the first byte, then take what has come.
        const uint64_t limit = Now() + (5 + uint64_t{buffer.size()}) * 1000;
        auto next = m_sim.m_line.NextArrivalUs();
        // The clock stops at the first arrival if it comes by the limit, otherwise at the limit.
        m_sim.m_clock.AdvanceToUs(next && *next <= limit ? *next : limit);
        received = m_sim.m_line.Take(Now(), buffer);
        return true;
    }
    bool Write(std::span<const uint8_t> data, size_t& written) override {
        m_sim.m_hostWrites.insert(m_sim.m_hostWrites.end(), data.begin(), data.end());
        m_sim.m_hostWriteCalls.emplace_back(data.begin(), data.end());
        m_sim.m_line.Write(Now(), data, Baud());
        written = data.size();
        return true;
    }
    bool WaitReadable(uint32_t timeoutMs) override {
        if (m_sim.m_line.Arrived(Now()) > 0) return true;
        const uint64_t limit = Now() + uint64_t{timeoutMs} * 1000;
        auto next = m_sim.m_line.NextArrivalUs();
        // Returns true after moving to an arrival within the timeout; otherwise it spends the
        // whole timeout and returns false.
        if (next && *next <= limit) {
            m_sim.m_clock.AdvanceToUs(*next);
            return true;
        }
        m_sim.m_clock.AdvanceToUs(limit);
        return false;
    }

private:
    uint64_t Now() const { return m_sim.m_clock.NowUs(); }

    CInProcessSim& m_sim;
};

class CInProcessSim::CProvider : public qrd::IPortProvider {
public:
    explicit CProvider(CInProcessSim& sim) : m_sim(sim) {}
    std::unique_ptr<qrd::ISerialPort> Open(const std::string& comName,
                                           qrd::OpenError& error) override {
        // The name is checked before the busy flag, so a wrong name reports NoSuchPort even while
        // COM1 is open.
        if (comName != "COM1") {
            error = qrd::OpenError::NoSuchPort;
            return nullptr;
        }
        if (m_sim.m_open) {
            error = qrd::OpenError::Busy;
            return nullptr;
        }
        error = qrd::OpenError::None;
        return std::make_unique<CPort>(m_sim);
    }

private:
    CInProcessSim& m_sim;
};

CInProcessSim::CInProcessSim(const qrdsim::SimOptions& options)
    : m_unit(options), m_line(m_unit), m_provider(std::make_unique<CProvider>(*this)) {}

CInProcessSim::~CInProcessSim() = default;

qrd::IPortProvider& CInProcessSim::Ports() { return *m_provider; }

}  // namespace qrdtest
