// bench_eeprom: programs the content EEPROM of the simulated unit (realistic timing,
// real pseudo-terminal, 115200 baud) twice: a blank unit, then the same unit again,
// now up to date. For each run it prints wall time, installer CPU time and the bound:
//   bytes on the wire at 10 bits per byte, at the rate the port ran at
//   + the unit's modelled latencies (per command, per "dew" write cycle, per "det" read)
//   + the pauses the installer is required to make (every DelayMs)
//   + the port time-outs of reads that find nothing (5 + n ms each under the normal set,
//     the drains before and after every page read).
// Then it times packing the three BT3 data images.
//
//   bench_eeprom [--board 5|6]   (default 5: the packed images; from the EEPROM programmer)
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/BenchSupport.h"
#include "eeprom/BlockPacker.h"
#include "eeprom/EepromContent.h"
#include "eeprom/EepromProgrammer.h"
#include "link/DeviceLink.h"
#include "platform/PortList.h"
#include "sim/SimTiming.h"
#include "testkit/SimProcess.h"

namespace {

using qrd::CNoProgress;
using qrdtest::CPauseCountingClock;
using qrdtest::CpuSeconds;
using qrdtest::WallSeconds;

constexpr double kBitsPerByte = 10.0;
constexpr int kPackRepeats = 20;

// What went over the line, at which rate, and the time-outs of empty reads.
struct LineFigures {
    double wireSeconds = 0;
    double emptyReadSeconds = 0;
    uint64_t sent = 0;
    uint64_t received = 0;
    uint64_t boots = 0;  // "dx\n" and "X": the unit starts its code
};

// A port that forwards every call and measures the line as it goes.
class CMeasuringPort : public qrdtest::CForwardingPort {
public:
    CMeasuringPort(std::unique_ptr<qrd::ISerialPort> port, LineFigures& figures)
        : CForwardingPort(std::move(port)), m_figures(figures) {}
    bool GetLineSettings(uint32_t& baud) override {
        const bool ok = CForwardingPort::GetLineSettings(baud);
        if (ok) m_baud = baud;
        return ok;
    }
    bool SetLineSettings(uint32_t baud) override {
        const bool ok = CForwardingPort::SetLineSettings(baud);
        if (ok) m_baud = baud;
        return ok;
    }
    bool SetTimeouts(qrd::TimeoutSet set) override {
        m_set = set;
        return CForwardingPort::SetTimeouts(set);
    }
    bool Read(std::span<uint8_t> buffer, size_t& received) override {
        const bool ok = CForwardingPort::Read(buffer, received);
        m_figures.received += received;
        m_figures.wireSeconds += Wire(received);
        if (received == 0 && m_set == qrd::TimeoutSet::Normal) {
            m_figures.emptyReadSeconds += (5.0 + static_cast<double>(buffer.size())) / 1000.0;
        }
        return ok;
    }
    bool Write(std::span<const uint8_t> data, size_t& written) override {
        const bool ok = CForwardingPort::Write(data, written);
        m_figures.sent += written;
        m_figures.wireSeconds += Wire(written);
        const std::string text(data.begin(), data.end());
        if (text == "X" || text == "dx\n") ++m_figures.boots;
        return ok;
    }

private:
    double Wire(size_t bytes) const {
        return m_baud == 0 ? 0.0 : static_cast<double>(bytes) * kBitsPerByte / m_baud;
    }
    LineFigures& m_figures;
    uint32_t m_baud = 0;
    qrd::TimeoutSet m_set = qrd::TimeoutSet::Normal;
};

class CMeasuringPorts : public qrd::IPortProvider {
public:
    CMeasuringPorts(std::unique_ptr<qrd::IPortProvider> ports) : m_ports(std::move(ports)) {}
    std::unique_ptr<qrd::ISerialPort> Open(const std::string& comName,
                                           qrd::OpenError& error) override {
        auto port = m_ports->Open(comName, error);
        if (!port) return nullptr;
        return std::make_unique<CMeasuringPort>(std::move(port), figures);
    }
    LineFigures figures;

private:
    std::unique_ptr<qrd::IPortProvider> m_ports;
};

struct UnitCounters {
    uint64_t exchanges, quarterWrites, pageReads, pageWrites;
};

UnitCounters ReadCounters(const qrdtest::CSimProcess& sim) {
    qrdtest::LetCountersSettle();
    return {sim.ReadCounter("exchanges"), sim.ReadCounter("eeprom_quarter_writes"),
            sim.ReadCounter("eeprom_page_reads"), sim.ReadCounter("eeprom_page_writes")};
}

// One measured ProgramEeprom run; false when it failed.
bool MeasureRun(const char* name, qrd::CDeviceLink& link, CMeasuringPorts& ports,
                CPauseCountingClock& clock, const qrdtest::CSimProcess& sim) {
    CNoProgress progress;
    std::string status;
    const UnitCounters before = ReadCounters(sim);
    ports.figures = {};
    clock.ResetPauses();
    std::fflush(stdout);

    const double wall0 = WallSeconds();
    const double cpu0 = CpuSeconds();
    const int result = qrd::CEepromProgrammer(link).ProgramEeprom(status, progress);
    const double wall = WallSeconds() - wall0;
    const double cpu = CpuSeconds() - cpu0;
    const UnitCounters after = ReadCounters(sim);

    const LineFigures& line = ports.figures;
    const double unitSeconds =
        ((after.exchanges - before.exchanges) * double{qrdsim::kCommandUs} +
         (after.quarterWrites - before.quarterWrites) * double{qrdsim::kEepromWriteUs} +
         (after.pageReads - before.pageReads) * double{qrdsim::kEepromPageReadUs} +
         line.boots * double{qrdsim::kBootUs}) /
        1e6;
    const double pauseSeconds = clock.PausedMs() / 1000.0;
    const double bound = line.wireSeconds + unitSeconds + pauseSeconds + line.emptyReadSeconds;

    std::printf("\n== %s: %s (result %d)\n", name, status.c_str(), result);
    std::printf("pages written %llu, pages read %llu, bytes %llu sent / %llu received\n",
                static_cast<unsigned long long>(after.pageWrites - before.pageWrites),
                static_cast<unsigned long long>(after.pageReads - before.pageReads),
                static_cast<unsigned long long>(line.sent),
                static_cast<unsigned long long>(line.received));
    std::printf(
        "bound: %.2f s = wire %.2f s + unit %.2f s + required pauses %.2f s + empty-read "
        "time-outs %.2f s\n",
        bound, line.wireSeconds, unitSeconds, pauseSeconds, line.emptyReadSeconds);
    std::printf("wall:  %.2f s = %.3f x bound (target <= 1.10)\n", wall, wall / bound);
    std::printf("cpu:   %.3f s = %.2f %% of wall (target < 5 %%)\n", cpu, 100.0 * cpu / wall);
    return result == 1;
}

void MeasurePacking() {
    const qrd::EepromItemId ids[] = {qrd::EepromItemId::Data1Bt3, qrd::EepromItemId::Data2Bt3,
                                     qrd::EepromItemId::Data3Bt3};
    std::vector<uint8_t> out(qrd::BlockPacker::MaxPackedBytes(0x10000));
    int lengths[3] = {};
    const double wall0 = WallSeconds();
    for (int r = 0; r < kPackRepeats; ++r) {
        for (int i = 0; i < 3; ++i) {
            const auto image = qrd::GetEepromItem(ids[i]);
            int peak = 0;
            qrd::BlockPacker::PackQuiet(image, out, image.size(), lengths[i],
                                        qrd::BlockPacker::kInstallerLevel, peak);
        }
    }
    const double perSet = (WallSeconds() - wall0) / kPackRepeats;
    std::printf(
        "\n== packing the three BT3 data images: %.2f ms per set (%d sets; target well "
        "under 100 ms); packed to %d, %d, %d bytes\n",
        perSet * 1000.0, kPackRepeats, lengths[0], lengths[1], lengths[2]);
}

}  // namespace

int main(int argc, char** argv) {
    int board = 5;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--board") == 0) board = std::atoi(argv[++i]);
    }
    // A blank content EEPROM: every page differs from the carried content.
    const std::filesystem::path blank =
        std::filesystem::temp_directory_path() / "bench_eeprom_blank.bin";
    {
        std::ofstream file(blank, std::ios::binary | std::ios::trunc);
        const std::vector<char> bytes(65536, static_cast<char>(0xFF));
        file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    qrdtest::CSimProcess sim({"--scenario", board == 6 ? "eeprog-bt4" : "eeprog-bt3",
                              "--eeprom-file", blank.string(), "--realistic"});
    CMeasuringPorts ports(qrd::MakePortProvider({sim.LinkPath()}, true));
    CPauseCountingClock clock;
    qrd::CDeviceLink link(ports, clock);
    std::string status;
    if (!link.FindDevice(status) || link.Identity().State() != qrd::kStateEepromProgrammer) {
        std::fprintf(stderr, "bench_eeprom: no EEPROM programmer found: %s\n", status.c_str());
        return 1;
    }
    std::printf("found: %s, board %d\n", status.c_str(), link.Identity().DspBoard());

    const bool first = MeasureRun("blank unit", link, ports, clock, sim);
    // The link still knows the unit (EEPROM programmer, now at 115200).
    const bool second = first && MeasureRun("up-to-date unit", link, ports, clock, sim);
    sim.Stop();
    std::filesystem::remove(blank);
    MeasurePacking();
    return first && second ? 0 : 1;
}
