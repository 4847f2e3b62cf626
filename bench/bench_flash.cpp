// bench_flash: programs the main image into the simulated unit (realistic timing, real
// pseudo-terminal, 115200 baud) and verifies it, then prints wall time, installer CPU time
// and the bound they are measured against:
//   bytes on the wire at 10 bits per byte (both directions)
//   + the unit's modelled latencies (per command, page writes, erase, settings bytes, boots)
//   + the pauses the installer is required to make (every DelayMs)
//   + the host's hand-over of each exchange: a byte's round trip over a pseudo-terminal,
//     measured before the run against an echoing process
//   + behind an adapter, one timer period per exchange (the reply's wait for its tick).
//
//   bench_flash [--loader-version VV] [--instant-unit] [--adapter-latency MS]
//   (default: loader 30, realistic, a built-in port)
#include <sys/prctl.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "bench/BenchSupport.h"
#include "flash/FlashPayload.h"
#include "flash/FlashProgrammer.h"
#include "link/DeviceLink.h"
#include "platform/PortList.h"
#include "sim/SimTiming.h"
#include "testkit/SimProcess.h"

namespace {

using qrd::CNoProgress;
using qrdtest::CPauseCountingClock;
using qrdtest::CpuSeconds;
using qrdtest::WallSeconds;

constexpr double kLineBaud = 115200.0;
constexpr double kBitsPerByte = 10.0;

// Counts the bytes on the line and the commands that make the unit boot or restart.
class CWireCounter : public qrd::ILinkTrace {
public:
    void OnBytes(bool sent, qrd::Bytes bytes, const char*) override {
        (sent ? m_sent : m_received) += bytes.size();
        if (!sent) return;
        if (bytes.size() == 1 && bytes[0] == 'X') ++m_boots;
        const std::string text(bytes.begin(), bytes.end());
        if (text == "Z\n") ++m_restarts;
    }
    uint64_t m_sent = 0, m_received = 0, m_boots = 0, m_restarts = 0;
};

struct UnitCounters {
    uint64_t exchanges, pageWrites, erases, settingsWrites;
};

UnitCounters ReadCounters(const qrdtest::CSimProcess& sim) {
    return {sim.ReadCounter("exchanges"), sim.ReadCounter("flash_page_writes"),
            sim.ReadCounter("chip_erases"), sim.ReadCounter("settings_byte_writes")};
}

}  // namespace

int main(int argc, char** argv) {
    std::string loaderVersion = "30";
    bool realistic = true;
    std::string adapterMs = "0";
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--loader-version") == 0 && i + 1 < argc) {
            loaderVersion = argv[++i];
        } else if (std::strcmp(argv[i], "--instant-unit") == 0) {
            realistic = false;  // the unit answers at once: shows the pseudo-terminal's own cost
        } else if (std::strcmp(argv[i], "--adapter-latency") == 0 && i + 1 < argc) {
            adapterMs = argv[++i];
        }
    }
    // The simulated unit's line pacing sleeps to the microsecond; the default timer slack
    // (50 us per sleep, inherited by the simulator) would add to every exchange.
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    std::vector<std::string> simArgs = {"--scenario",       "loader",      "--model", "qrd20",
                                        "--loader-version", loaderVersion, "--dsp",   "367-bt4"};
    if (realistic) simArgs.push_back("--realistic");
    simArgs.insert(simArgs.end(), {"--adapter-latency", adapterMs});
    const double latencyPerExchange = std::stod(adapterMs) / 1e3;
    const double hostRoundTrip = qrdtest::HostRoundTripSeconds();
    qrdtest::CSimProcess sim(simArgs);
    std::unique_ptr<qrd::IPortProvider> ports = qrd::MakePortProvider({sim.LinkPath()}, true);
    CPauseCountingClock clock;
    qrd::CDeviceLink link(*ports, clock);
    CNoProgress progress;
    std::string status;
    link.SelectPort("COM1");
    link.Assume(link.Identity().SetModel(qrd::kModelQrd20));
    link.Assume(link.Identity().SetDspBoard(6));
    if (!link.OpenPort(status) || !link.EnterLoaderFast(status)) {
        std::fprintf(stderr, "bench_flash: no loader at 115200: %s\n", status.c_str());
        return 1;
    }
    // Let the unit's counters settle before the measured part.
    qrdtest::LetCountersSettle();
    struct Phase {
        const char* name;
        double wall = 0, cpu = 0, wire = 0, unit = 0, pauses = 0, host = 0, latency = 0;
        double Bound() const { return wire + unit + pauses + host + latency; }
    };
    Phase phases[2] = {{"program"}, {"verify"}};
    std::string statuses[2];
    int results[2] = {0, 0};
    UnitCounters before = ReadCounters(sim);
    for (int p = 0; p < 2; ++p) {
        if (p == 1 && !results[0]) break;
        CWireCounter wire;
        clock.ResetPauses();
        link.SetTrace(&wire);
        const double wall0 = WallSeconds();
        const double cpu0 = CpuSeconds();
        results[p] = p == 0 ? qrd::CFlashProgrammer(link).ProgramFlash(
                                  status, progress, qrd::FlashImageKind::MainCode)
                            : qrd::CFlashProgrammer(link).VerifyFlash(
                                  status, progress, qrd::FlashImageKind::MainCode);
        phases[p].wall = WallSeconds() - wall0;
        phases[p].cpu = CpuSeconds() - cpu0;
        link.SetTrace(nullptr);
        statuses[p] = status;
        // Let the unit's counters settle (outside the measured part).
        qrdtest::LetCountersSettle();
        const UnitCounters after = ReadCounters(sim);
        phases[p].wire = (wire.m_sent + wire.m_received) * kBitsPerByte / kLineBaud;
        phases[p].unit =
            ((after.exchanges - before.exchanges) * double{qrdsim::kCommandUs} +
             (after.pageWrites - before.pageWrites) * double{qrdsim::kFlashPageWriteUs} +
             (after.erases - before.erases) * double{qrdsim::kChipEraseUs} +
             (after.settingsWrites - before.settingsWrites) * double{qrdsim::kSettingsByteWriteUs} +
             wire.m_boots * double{qrdsim::kBootUs} +
             wire.m_restarts * double{qrdsim::kRestartUs}) /
            1e6;
        phases[p].pauses = clock.PausedMs() / 1000.0;
        phases[p].latency = (after.exchanges - before.exchanges) * latencyPerExchange;
        phases[p].host = (after.exchanges - before.exchanges) * hostRoundTrip;
        std::printf("%s: %s (%llu bytes sent, %llu received, %llu unit exchanges)\n",
                    phases[p].name, statuses[p].c_str(),
                    static_cast<unsigned long long>(wire.m_sent),
                    static_cast<unsigned long long>(wire.m_received),
                    static_cast<unsigned long long>(after.exchanges - before.exchanges));
        before = after;
    }
    sim.Stop();

    Phase total{"total"};
    for (const Phase& p : phases) {
        total.wall += p.wall;
        total.cpu += p.cpu;
        total.wire += p.wire;
        total.unit += p.unit;
        total.pauses += p.pauses;
        total.host += p.host;
        total.latency += p.latency;
    }
    std::printf("adapter latency %s ms; measured %u ms, reply waits grow by %u ms\n",
                adapterMs.c_str(), link.ReplyLatency().EstimateMs(), link.ReplyAllowanceMs());
    std::printf("host round trip over a pseudo-terminal %.3f ms per exchange\n",
                1e3 * hostRoundTrip);
    std::printf("%-8s %8s %8s %8s %8s %8s %8s %8s %9s %7s\n", "phase", "wall s", "bound s",
                "wire s", "unit s", "pauses s", "host s", "adapt s", "wall/bnd", "cpu %");
    for (const Phase& p : {phases[0], phases[1], total}) {
        std::printf("%-8s %8.2f %8.2f %8.2f %8.2f %8.2f %8.2f %8.2f %9.3f %7.2f\n", p.name, p.wall,
                    p.Bound(), p.wire, p.unit, p.pauses, p.host, p.latency, p.wall / p.Bound(),
                    100.0 * p.cpu / p.wall);
    }
    std::printf("targets: wall/bound <= 1.10, cpu < 5 %% of wall\n");
    const int programmed = results[0];
    const int verified = results[1];
    return programmed && verified ? 0 : 1;
}
