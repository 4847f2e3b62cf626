// The flash read-back over a real pseudo-terminal against the simulated unit program:
// windows of reads while the loader keeps up, and the fall back to one word at a time
// when its one-byte receive buffer drops reads sent behind one another.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "ReadWindows.h"
#include "flash/FlashPayload.h"
#include "flash/FlashProgrammer.h"
#include "flash/FlashReadBack.h"
#include "link/DeviceLink.h"
#include "platform/PortList.h"
#include "testkit/SimProcess.h"
#include "tests/common/NoProgress.h"

namespace {

// The size of every write of 'R' commands (1 for a read alone), in order.
// Every byte each way with its time, which a failure prints (a timing fault shows only
// there).
class CReadWrites final : public qrd::ILinkTrace {
public:
    ~CReadWrites() override {
        if (::testing::Test::HasFailure()) std::fputs(m_log.c_str(), stderr);
    }
    void OnBytes(bool sent, qrd::Bytes bytes, const char* operation) override {
        const auto us = std::chrono::duration_cast<std::chrono::microseconds>(
                            std::chrono::steady_clock::now() - m_start)
                            .count();
        m_log += std::to_string(us) + (sent ? " > " : " < ") + operation + ":";
        for (uint8_t b : bytes) {
            std::array<char, 4> hex{};
            std::snprintf(hex.data(), hex.size(), " %02x", b);
            m_log += hex.data();
        }
        m_log += "\n";
        if (!sent) return;
        const bool reads =
            std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b == 'R'; });
        if (reads) sizes.push_back(bytes.size());
        if (bytes.size() == 3 && bytes[0] == 'a' && !sizes.empty()) ++readdresses;
    }
    std::vector<size_t> sizes;
    int readdresses = 0;  // address commands after the first read

private:
    std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
    std::string m_log;
};

struct PtyCase {
    const char* name;
    std::vector<std::string> simArgs;
    bool windowsToTheEnd;
};
void PrintTo(const PtyCase& c, std::ostream* os) { *os << c.name; }

class ReadBackOverPty : public ::testing::TestWithParam<PtyCase> {};

TEST_P(ReadBackOverPty, EveryWordIsReadBack) {
    const PtyCase& c = GetParam();
    // A unit that runs the EEPROM programmer image the installer carries.
    const qrd::FlashImage image = qrd::GetFlashImage(qrd::FlashImageId::EeprogBt4);
    const std::filesystem::path flashFile =
        std::filesystem::temp_directory_path() / ("qrd-readback-" + std::to_string(getpid()));
    {
        std::ofstream out(flashFile, std::ios::binary);
        out.write(reinterpret_cast<const char*>(image.data()),
                  static_cast<std::streamsize>(image.size()));
    }
    std::vector<std::string> args = {"--scenario", "eeprog-bt4", "--realistic", "--flash-file",
                                     flashFile.string()};
    args.insert(args.end(), c.simArgs.begin(), c.simArgs.end());
    qrdtest::CSimProcess sim(args);
    std::filesystem::remove(flashFile);
    ASSERT_TRUE(sim.Running());
    auto ports = qrd::MakePortProvider({sim.LinkPath()}, true);
    CReadWrites reads;
    qrd::CDeviceLink link(*ports);
    link.SetTrace(&reads);
    qrdtest::CNoProgress progress;
    std::string status;
    ASSERT_EQ(link.FindDevice(status), 1) << status;
    ASSERT_EQ(qrd::CFlashProgrammer(link).VerifyFlash(status, progress,
                                                      qrd::FlashImageKind::EepromProgrammer),
              1)
        << status;
    EXPECT_EQ(status, "Verified OK.");

    const int words = qrd::ProgrammedWords(image);
    if (c.windowsToTheEnd) {
        EXPECT_EQ(reads.sizes, qrdtest::ExpectedReadWindows(words));
        EXPECT_EQ(reads.readdresses, 0);
        return;
    }
    // The first window of two is answered whole; of the next, the reads sent while the
    // loader replied are lost: the address goes back to that window's first word and
    // every word after it is read alone.
    std::vector<size_t> expected = {2, 4};
    expected.insert(expected.end(), static_cast<size_t>(words - 2), 1);
    EXPECT_EQ(reads.sizes, expected);
    EXPECT_EQ(reads.readdresses, 1);
    sim.Stop();
    // Of the second window the loader answered the first two reads (a third only if the
    // host's write reached it in two parts).
    const uint64_t answered = sim.ReadCounter("flash_word_reads");
    EXPECT_GE(answered, static_cast<uint64_t>(2 + 2 + words - 2));
    EXPECT_LE(answered, static_cast<uint64_t>(2 + 3 + words - 2));
}

INSTANTIATE_TEST_SUITE_P(
    Loaders, ReadBackOverPty,
    ::testing::Values(PtyCase{"Buffered", {}, true},
                      PtyCase{"BufferedBehindAdapter", {"--adapter-latency", "16"}, true},
                      PtyCase{"OneByteReceive", {"--one-byte-receive"}, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
