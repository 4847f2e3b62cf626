// The full update of a unit running older code, in real time against the simulated
// unit in its realistic mode (line-rate pacing and device latencies), at 115200 for
// the transfers. Prints the wall time, the installer's CPU time and the bound the
// wall time is measured against:
//   bound = line time of every byte sent and received (10 bits per byte at the rate in
//           force; of a window of 'R' commands only the first, the others go out while
//           the replies come back) + the unit's modelled work (per command, flash page,
//           chip erase, settings byte, EEPROM write and page read) + the installer's own
//           fixed delays.
//         + the drains' reads that wait out their time-out (fixed waits of the line dialect)
//         + the host's hand-over of each exchange: a byte's round trip over a
//           pseudo-terminal, measured before the run against an echoing process
//         + behind an adapter (--adapter-latency MS), one timer period per exchange, and
//           one per window of 'R' commands: a reply waits at most that long for the
//           adapter's next tick.
// The bound counts one read per programmed image: 'R' exchanges beyond the words of the
// two images programmed (the EEPROM programmer and the main code), a second read of the
// same words, are left out of it with their bytes, work, hand-over and share of the
// windows. The unit's boot and restart times are not added: each is covered by a longer
// fixed delay of the installer that follows the command. Targets: wall <= 1.05 x bound,
// and under 160 s on a built-in port, 6 min behind a 4 ms adapter, 18 min behind a 16 ms
// one; installer CPU < 3 % of wall.
//
//   bench_update [--adapter-latency MS]   (default 0: a built-in port)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/InstallSequence.h"
#include "app/InstallerSession.h"
#include "app/UpdateTimeEstimate.h"
#include "bench/BenchSupport.h"
#include "flash/FlashPayload.h"
#include "platform/PortList.h"
#include "settings/SettingsJournal.h"
#include "settings/SettingsModel.h"
#include "sim/SampleRecords.h"
#include "sim/SimTiming.h"
#include "testkit/SimProcess.h"

namespace {

using qrdtest::CPauseCountingClock;
using qrdtest::CpuSeconds;

// Sums the line time of every byte at the rate the link has set, and counts the writes
// of 'R' commands (a window of reads, or one alone).
class CLineTimeTrace : public qrd::ILinkTrace {
public:
    void Attach(const qrd::CDeviceLink* link) { m_link = link; }
    void OnBytes(bool sent, qrd::Bytes bytes, const char*) override {
        const uint64_t byteUs =
            qrdsim::ByteTimeUs(qrd::BaudForIndex(m_link ? m_link->Identity().BaudIndex() : 0));
        const bool reads =
            sent && std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b == 'R'; });
        if (reads) {
            ++m_readWrites;
            m_largestWindow = std::max<uint64_t>(m_largestWindow, bytes.size());
            // The window's later reads go out while the earlier replies come back.
            m_overlapUs += (bytes.size() - 1) * byteUs;
        }
        m_lineUs += bytes.size() * byteUs;
        m_bytes += bytes.size();
    }
    uint64_t LineUs() const { return m_lineUs; }
    uint64_t OverlapUs() const { return m_overlapUs; }
    uint64_t Bytes() const { return m_bytes; }
    uint64_t ReadWrites() const { return m_readWrites; }
    uint64_t LargestWindow() const { return m_largestWindow; }

private:
    const qrd::CDeviceLink* m_link = nullptr;
    uint64_t m_lineUs = 0;
    uint64_t m_overlapUs = 0;
    uint64_t m_bytes = 0;
    uint64_t m_readWrites = 0;
    uint64_t m_largestWindow = 0;
};

// Prints each status with the wall time, line time and delays spent since the previous one.
// Passes every port call through and sums the time of the drains' reads that waited
// out their time-out with nothing arriving: reads after a purge and before the next
// command is written (a reply being awaited is line time or unit work instead).
class CTimingPorts : public qrd::IPortProvider {
public:
    explicit CTimingPorts(qrd::IPortProvider& inner) : m_inner(inner) {}
    std::unique_ptr<qrd::ISerialPort> Open(const std::string& name,
                                           qrd::OpenError& error) override {
        auto port = m_inner.Open(name, error);
        if (!port) return port;
        return std::make_unique<CPort>(std::move(port), m_emptyReadUs);
    }
    uint64_t EmptyReadUs() const { return m_emptyReadUs; }

private:
    class CPort : public qrdtest::CForwardingPort {
    public:
        CPort(std::unique_ptr<qrd::ISerialPort> inner, uint64_t& emptyReadUs)
            : CForwardingPort(std::move(inner)), m_emptyReadUs(emptyReadUs) {}
        bool Purge() override {
            m_draining = true;
            return CForwardingPort::Purge();
        }
        bool Write(std::span<const uint8_t> data, size_t& written) override {
            m_draining = false;
            return CForwardingPort::Write(data, written);
        }
        bool Read(std::span<uint8_t> buffer, size_t& received) override {
            const auto t0 = std::chrono::steady_clock::now();
            const bool ok = CForwardingPort::Read(buffer, received);
            if (ok && received == 0 && m_draining) {
                m_emptyReadUs += std::chrono::duration_cast<std::chrono::microseconds>(
                                     std::chrono::steady_clock::now() - t0)
                                     .count();
            }
            return ok;
        }

    private:
        uint64_t& m_emptyReadUs;
        bool m_draining = false;
    };

    qrd::IPortProvider& m_inner;
    uint64_t m_emptyReadUs = 0;
};

class CQuietView : public qrd::ISequenceView {
public:
    CQuietView(CPauseCountingClock& clock, CLineTimeTrace& trace, CTimingPorts& ports)
        : m_clock(clock), m_trace(trace), m_ports(ports) {}
    void ShowState(const std::string& status, const std::string&) override {
        if (status == m_last) return;
        const auto now = std::chrono::steady_clock::now();
        if (!m_last.empty()) {
            const double seconds = std::chrono::duration<double>(now - m_since).count();
            if (m_last == qrd::kStatusSaving) m_settingsWriteSeconds = seconds;
            // The check after the main code runs under the programming's own last line.
            if (status.rfind(qrd::kStatusSettingsChecked, 0) == 0) m_settingsCheckSeconds = seconds;
            std::printf("  | %7.2f s wall %7.2f s line %6.2f s delays %6.2f s drains  %s\n",
                        seconds, (m_trace.LineUs() - m_lineUs) / 1e6,
                        (m_clock.PausedMs() - m_sleptMs) / 1e3,
                        (m_ports.EmptyReadUs() - m_emptyUs) / 1e6, m_last.c_str());
        }
        m_since = now;
        m_lineUs = m_trace.LineUs();
        m_sleptMs = m_clock.PausedMs();
        m_emptyUs = m_ports.EmptyReadUs();
        m_last = status;
    }
    void Finish(const std::string& status, const std::string& serial) override {
        ShowState(status, serial);
    }
    void WaitCursor(bool) override {}
    void StartLongStep(qrd::UpdateStep, std::optional<uint32_t>, bool) override {}
    void LineMeasured(uint32_t latencyMs) override {
        if (!m_measuredLatencyMs) m_measuredLatencyMs = latencyMs;
    }
    // The latency the update's time was told with, once the first long transfer measured it.
    std::optional<uint32_t> MeasuredLatencyMs() const { return m_measuredLatencyMs; }
    void SetRange(int, int) override {}
    void SetPos(int) override {}
    void Show() override {}
    void Hide() override {}
    const std::string& Last() const { return m_last; }
    double SettingsWriteSeconds() const { return m_settingsWriteSeconds; }
    double SettingsCheckSeconds() const { return m_settingsCheckSeconds; }

private:
    CPauseCountingClock& m_clock;
    CLineTimeTrace& m_trace;
    CTimingPorts& m_ports;
    std::string m_last;
    std::chrono::steady_clock::time_point m_since = std::chrono::steady_clock::now();
    uint64_t m_lineUs = 0;
    uint64_t m_sleptMs = 0;
    uint64_t m_emptyUs = 0;
    double m_settingsWriteSeconds = 0;
    double m_settingsCheckSeconds = 0;
    std::optional<uint32_t> m_measuredLatencyMs;
};

}  // namespace

// A settings write that fails half way (one byte never sticks), then a new installer
// process that finishes it: the seconds of the finishing write, or -1 when it did not end
// complete.
double MeasureResumedWrite(int adapterMs) {
    // A byte past the middle of the record that the conversion changes.
    const std::vector<uint8_t> record = qrdsim::MakeLaterGenerationRecord();
    qrd::SettingsRecord oldRecord{}, newRecord{};
    std::copy(record.begin(), record.end(), oldRecord.begin());
    qrd::CSettingsModel model;
    qrd::ConvertSettings(model, oldRecord, newRecord);
    int badAddress = 1800;
    while (badAddress < qrd::kSettingsWriteEnd && (!qrd::IsSettingsWriteAddress(badAddress) ||
                                                   newRecord[static_cast<size_t>(badAddress)] ==
                                                       oldRecord[static_cast<size_t>(badAddress)]))
        ++badAddress;
    qrdtest::CSimProcess sim({"--realistic", "--adapter-latency", std::to_string(adapterMs),
                              "--settings-bad-write", std::to_string(badAddress) + ":7"});
    if (!sim.Running()) return -1;
    const std::filesystem::path journals =
        std::filesystem::temp_directory_path() / ("qrd-bench-resume-" + std::to_string(getpid()));
    std::vector<std::string> paths = {sim.LinkPath()};
    double seconds = -1;
    std::string finalStatus;
    for (int process = 1; process <= 2; ++process) {
        CPauseCountingClock clock;
        CLineTimeTrace trace;
        auto realPorts = qrd::MakePortProvider(paths, qrd::DevelopmentPayload());
        CTimingPorts ports(*realPorts);
        qrd::CDeviceLink link(ports, clock);
        trace.Attach(&link);
        link.SetTrace(&trace);
        CQuietView view(clock, trace, ports);
        qrd::CInstallSequence sequence(link, view);
        sequence.SetBackupFolder(journals);
        std::printf("\n%s\n", process == 1
                                  ? "Settings write that fails at a byte that never sticks:"
                                  : "A new process finishes the settings write:");
        sequence.OnInstallUpgradeNow();
        link.ClosePort();
        seconds = view.SettingsWriteSeconds();
        finalStatus = view.Last();
    }
    sim.Stop();
    std::error_code ec;
    std::filesystem::remove_all(journals, ec);
    std::printf("  resumed settings write %.2f s (the full record read once, then what was left)\n",
                seconds);
    return finalStatus == qrd::kStatusComplete ? seconds : -1;
}

int main(int argc, char** argv) {
    int adapterMs = 0;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--adapter-latency") == 0 && i + 1 < argc)
            adapterMs = std::atoi(argv[++i]);
    }
    const double hostRoundTrip = qrdtest::HostRoundTripSeconds();
    qrdtest::CSimProcess sim({"--realistic", "--adapter-latency", std::to_string(adapterMs)});
    if (!sim.Running()) {
        std::fprintf(stderr, "bench_update: the simulated unit did not start\n");
        return 1;
    }
    CPauseCountingClock clock;
    CLineTimeTrace trace;
    std::vector<std::string> paths = {sim.LinkPath()};
    auto realPorts = qrd::MakePortProvider(paths, qrd::DevelopmentPayload());
    CTimingPorts ports(*realPorts);
    qrd::CDeviceLink link(ports, clock);
    trace.Attach(&link);
    link.SetTrace(&trace);
    CQuietView view(clock, trace, ports);
    qrd::CInstallSequence sequence(link, view);
    const std::filesystem::path backups =
        std::filesystem::temp_directory_path() / ("qrd-bench-" + std::to_string(getpid()));
    sequence.SetBackupFolder(backups);

    std::printf(
        "Full update, older code, realistic unit, transfers at 115200, adapter latency "
        "%d ms:\n",
        adapterMs);
    const double cpu0 = CpuSeconds();
    const auto t0 = std::chrono::steady_clock::now();
    sequence.OnInstallUpgradeNow();
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const double cpu = CpuSeconds() - cpu0;
    link.ClosePort();
    sim.Stop();
    std::error_code ec;
    std::filesystem::remove_all(backups, ec);

    struct Work {
        const char* counter;
        uint32_t us;
    };
    const Work work[] = {
        {"exchanges", qrdsim::kCommandUs},
        {"flash_page_writes", qrdsim::kFlashPageWriteUs},
        {"chip_erases", qrdsim::kChipEraseUs},
        {"settings_byte_writes", qrdsim::kSettingsByteWriteUs},
        {"eeprom_quarter_writes", qrdsim::kEepromWriteUs},
        {"eeprom_page_reads", qrdsim::kEepromPageReadUs},
    };
    double unitSeconds = 0;
    for (const Work& w : work) {
        const uint64_t n = sim.ReadCounter(w.counter);
        std::printf("  unit %-22s %8llu x %6.1f ms = %7.2f s\n", w.counter,
                    static_cast<unsigned long long>(n), w.us / 1000.0, n * w.us / 1e6);
        unitSeconds += n * w.us / 1e6;
    }
    // One read per programmed image: the words of the EEPROM programmer and of the main code.
    const uint64_t reads = sim.ReadCounter("flash_word_reads");
    const auto needed =
        static_cast<uint64_t>(qrd::ProgrammedWords(qrd::SelectFlashImage(
                                  link.Identity(), qrd::FlashImageKind::EepromProgrammer)) +
                              qrd::ProgrammedWords(qrd::SelectFlashImage(
                                  link.Identity(), qrd::FlashImageKind::MainCode)));
    const uint64_t extraReads = reads > needed ? reads - needed : 0;
    const double neededShare = reads > 0 ? static_cast<double>(reads - extraReads) / reads : 1;
    // An extra read: its command byte and the word's two, its handling, and its share of
    // the writes of reads, each of which waits for one reply.
    const double extraLineSeconds =
        extraReads * 3 * qrdsim::ByteTimeUs(qrd::BaudForIndex(qrd::kDefaultFastBaudIndex)) / 1e6;
    unitSeconds -= extraReads * qrdsim::kCommandUs / 1e6;
    const double lineSeconds = (trace.LineUs() - trace.OverlapUs()) / 1e6 - extraLineSeconds;
    const double delaySeconds = clock.PausedMs() / 1e3;
    const uint64_t exchanges = sim.ReadCounter("exchanges") - extraReads;
    const double waits = static_cast<double>(exchanges - (reads - extraReads)) +
                         static_cast<double>(trace.ReadWrites()) * neededShare;
    const double latencySeconds = waits * adapterMs / 1e3;
    // The drains' reads that waited out their time-out are fixed waits of the line
    // dialect, as the delays are.
    const double emptySeconds = ports.EmptyReadUs() / 1e6;
    const double hostSeconds = exchanges * hostRoundTrip;
    const double strictBound = lineSeconds + unitSeconds + delaySeconds + latencySeconds;
    const double bound = strictBound + emptySeconds + hostSeconds;

    std::printf("  final status        %s\n", view.Last().c_str());
    std::printf("  bytes on the wire   %llu (%.2f s of line time)\n",
                static_cast<unsigned long long>(trace.Bytes()), lineSeconds);
    std::printf("  unit work           %.2f s\n", unitSeconds);
    std::printf("  installer delays    %.2f s\n", delaySeconds);
    std::printf("  empty drain reads   %.2f s (drain reads that waited out their time-out)\n",
                emptySeconds);
    std::printf(
        "  host hand-over      %.2f s (%llu exchanges x %.3f ms, a byte's round trip "
        "over a pseudo-terminal)\n",
        hostSeconds, static_cast<unsigned long long>(exchanges), 1e3 * hostRoundTrip);
    std::printf("  adapter latency     %.2f s (%.0f replies waited for x %d ms)\n", latencySeconds,
                waits, adapterMs);
    std::printf(
        "  'R' exchanges       %llu in %llu writes (largest window %llu); one read per image "
        "%llu, %llu more left out of the bound\n",
        static_cast<unsigned long long>(reads), static_cast<unsigned long long>(trace.ReadWrites()),
        static_cast<unsigned long long>(trace.LargestWindow()),
        static_cast<unsigned long long>(needed), static_cast<unsigned long long>(extraReads));
    std::printf("  measured latency    %u ms (reply waits grow by %u ms)\n",
                link.ReplyLatency().EstimateMs(), link.ReplyAllowanceMs());
    std::printf("  bound               %.2f s\n", bound);
    std::printf("  wall time           %.2f s = %.3f x bound (target <= 1.05): %s\n", wall,
                wall / bound, wall <= 1.05 * bound ? "met" : "MISSED");
    // The update's own targets, by the adapter's timer.
    const double wallTarget = adapterMs == 0 ? 160 : adapterMs <= 4 ? 360 : 1080;
    std::printf("  wall target         under %.0f s at %d ms: %s\n", wallTarget, adapterMs,
                wall < wallTarget ? "met" : "MISSED");
    std::printf("  without drains/host %.2f s = %.3f x (line, unit, delays and adapter only)\n",
                strictBound, wall / strictBound);
    if (const auto latencyMs = view.MeasuredLatencyMs()) {
        std::printf(
            "  estimate shown      %u s = %.2f x wall (at %u ms, once the first long transfer "
            "measured it)\n",
            qrd::EstimateUpdateSeconds(*latencyMs), qrd::EstimateUpdateSeconds(*latencyMs) / wall,
            *latencyMs);
    }
    std::printf("  installer CPU       %.2f s = %.2f %% of wall (target < 3 %%): %s\n", cpu,
                100 * cpu / wall, cpu < 0.03 * wall ? "met" : "MISSED");
    std::printf(
        "  settings write      %.2f s (one read of the record, then the bytes that differ)\n",
        view.SettingsWriteSeconds());
    std::printf("  settings end check  %.2f s (shown under the line before it)\n",
                view.SettingsCheckSeconds());
    const bool fullDone = view.Last() == qrd::kStatusComplete;
    const double resumed = MeasureResumedWrite(adapterMs);
    return fullDone && resumed >= 0 ? 0 : 1;
}
