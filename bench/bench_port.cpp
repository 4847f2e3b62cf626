// bench_port: how promptly the clock's sleeps and the serial port's waits end, over a real
// pseudo-terminal. For each wait it prints the median and worst wall time of several runs
// and the CPU time spent, against the target; the tests check only what must hold
// however loaded the machine is.
//
//   bench_port [RUNS]   (default 20)
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

#include "platform/Clock.h"
#include "platform/SerialDevice.h"
#include "testkit/PtyPair.h"

namespace {

using qrdtest::CPtyPair;
using qrdtest::CStopwatch;

// Results of one Measure call, in milliseconds. The median and worst are wall times of single
// runs, and cpu is averaged over the runs.
struct Figures {
    double medianMs;
    double worstMs;
    double cpuMs;  // per run
};

// Each run gets a fresh stopwatch. After sorting, index size/2 is the median (with 20 runs, index
// 10, the upper of the two middle values) and the last element is the worst. The caller must pass
// at least one run.
Figures Measure(int runs, const std::function<void()>& wait) {
    std::vector<double> walls;
    double cpu = 0.0;
    for (int run = 0; run < runs; ++run) {
        CStopwatch watch;
        wait();
        walls.push_back(watch.ElapsedMs());
        cpu += watch.CpuUsedMs();
    }
    std::sort(walls.begin(), walls.end());
    return {walls[walls.size() / 2], walls.back(), cpu / runs};
}

void Print(const char* what, const Figures& f, double targetMs) {
    // OVER is judged on the median alone, so one slow worst run does not flag a line.
    std::printf("%-44s median %7.2f ms  worst %7.2f ms  cpu %5.2f ms  (target < %.0f ms)%s\n", what,
                f.medianMs, f.worstMs, f.cpuMs, targetMs, f.medianMs < targetMs ? "" : "  OVER");
}

}  // namespace

int main(int argc, char** argv) {
    // A non-numeric or negative argument parses to 0 or less and is raised to one run.
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    qrd::IClock& clock = qrd::SystemClock();
    Print("SleepMs(80)", Measure(runs, [&] { clock.SleepMs(80); }), 80 + 20);
    Print("DelayMs(80)", Measure(runs, [] { qrd::DelayMs(80); }), 80 + 20);
    Print("SleepMs(0)", Measure(runs, [&] { clock.SleepMs(0); }), 5);

    CPtyPair pty;
    qrd::OpenError error = qrd::OpenError::None;
    std::unique_ptr<qrd::ISerialPort> port =
        pty.IsOpen() ? qrd::OpenSerialDevice(pty.SlavePath(), false, error) : nullptr;
    if (!port || !port->SetLineSettings(19200) || !port->SetTimeouts(qrd::TimeoutSet::Normal)) {
        std::fprintf(stderr, "bench_port: cannot open a pseudo-terminal\n");
        return 1;
    }
    std::vector<uint8_t> buffer(1000);
    size_t received = 0;
    // Reads into the first count bytes of a shared 1000-byte buffer. The return value is ignored;
    // only the time taken is measured.
    const auto read = [&](size_t count) { port->Read(std::span(buffer).first(count), received); };
    // Targets here are 50 ms plus one ms per byte asked for.
    Print("normal read of 1, nothing coming (5 + 1 ms)", Measure(runs, [&] { read(1); }), 50 + 1);
    Print("normal read of 20, nothing coming (5 + 20 ms)", Measure(runs, [&] { read(20); }),
          50 + 20);
    Print("normal read of 1000 after 3 bytes came",
          Measure(runs,
                  [&] {
                      // Three bytes arrive each run and the wait lets them land, so the 1000-byte
                      // read measures how fast a read returns with fewer bytes than asked.
                      pty.WriteMaster({'a', 'b', 'c'});
                      port->WaitReadable(1000);
                      read(1000);
                  }),
          50);
    Print("WaitReadable(100), nothing coming", Measure(runs, [&] { port->WaitReadable(100); }),
          100 + 20);
    // From here reads must return at once, against a 5 ms target.
    port->SetTimeouts(qrd::TimeoutSet::NonBlocking);
    Print("non-blocking read of 64, nothing there", Measure(runs, [&] { read(64); }), 5);

    // Closing both ends hangs up the line. The timeouts go back to Normal so that the last read
    // times a normal read against a hang-up.
    pty.CloseSlave();
    pty.CloseMaster();
    port->SetTimeouts(qrd::TimeoutSet::Normal);
    Print("normal read of 8 on a hung-up line", Measure(runs, [&] { read(8); }), 50);
    return 0;
}
