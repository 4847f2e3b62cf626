// The trace file: the bytes each way and, between them, the status lines as shown.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/ConsoleFrontEnd.h"
#include "app/TraceFile.h"
#include "testkit/VirtualClock.h"

namespace {

// The lines come back without their newlines. An unreadable file gives an empty vector.
std::vector<std::string> Lines(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The name joins the process id and the running test's name, so parallel runs and the two tests
// each write their own file.
std::filesystem::path TracePath() {
    return std::filesystem::path(::testing::TempDir()) /
           ("qrd-trace-" + std::to_string(getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
}

// lines[0] is not checked. Each later line has the clock's time right-aligned in nine columns,
// then '>' for bytes sent and '<' for bytes received. The label follows, then the bytes in hex,
// and after '|' the same bytes with nonprintables shown as '.'. For example, '?', '\n' becomes "3f
// 0a | ?.".
TEST(TraceFile, StatusLinesGoBetweenTheBytesWithTheirTime) {
    qrdtest::CVirtualClock clock;
    const std::filesystem::path path = TracePath();
    std::string error;
    qrd::CTraceFile trace(clock);
    // Open must return 1 here, and the error text is printed if it does not.
    ASSERT_EQ(trace.Open(path.string(), error), 1) << error;
    const std::array<uint8_t, 2> probe = {'?', '\n'};
    trace.OnBytes(true, probe, "Identify");
    clock.Advance(300);  // past the clock's wrap
    trace.OnStatus("Programming Flash with EE Loader...Please Wait - about 4 min left");
    clock.Advance(1);
    trace.OnBytes(false, std::array<uint8_t, 1>{'\r'}, "ProgramFlash");
    trace.OnNote("The update takes about 4 min.");

    const std::vector<std::string> lines = Lines(path);
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[1], "        0 > Identify: 3f 0a | ?.");
    EXPECT_EQ(
        lines[2],
        "      300 status: Programming Flash with EE Loader...Please Wait - about 4 min left");
    EXPECT_EQ(lines[3], "      301 < ProgramFlash: 0d | .");
    EXPECT_EQ(lines[4], "      301 note: The update takes about 4 min.");
    std::filesystem::remove(path);
}

TEST(TraceFile, TheConsoleRecordsEachStatusItPrintsOnce) {
    qrdtest::CVirtualClock clock;
    const std::filesystem::path path = TracePath();
    std::string error;
    qrd::CTraceFile trace(clock);
    ASSERT_EQ(trace.Open(path.string(), error), 1) << error;
    std::FILE* out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    // Both of the view's streams go to a scratch file, and SetTrace makes the view copy what it
    // shows into the trace.
    qrd::CConsoleView view(out, out, false, clock);
    view.SetTrace(&trace);
    view.ShowState("Searching for QRD 20...", "");
    // The repeated state is recorded once, since only one Searching line is expected.
    view.ShowState("Searching for QRD 20...", "");
    view.OnUpdateTime("The update takes about 3 min.");
    view.Finish("QRD 20 code update complete.", "");
    std::fclose(out);

    const std::vector<std::string> lines = Lines(path);
    // lines[0] is copied into the expectation, so the first line is never compared.
    EXPECT_EQ(lines, (std::vector<std::string>{
                         lines.empty() ? "" : lines[0],
                         "        0 status: Searching for QRD 20...",
                         "        0 note: The update takes about 3 min.",
                         "        0 status: QRD 20 code update complete.",
                     }));
    std::filesystem::remove(path);
}

}  // namespace
