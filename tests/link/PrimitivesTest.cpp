// The exchange primitives: sendings, time limits, reply bounds and acknowledgements.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "LinkHarness.h"

namespace qrdtest {
namespace {

using qrd::AsBytes;

class PrimitivesTest : public LinkTest {
protected:
    void SetUp() override { OpenCom1(); }
    // The peer answers every write equal to `command` with the reply of that sending
    // (1-based), or with nothing when the function returns an empty string.
    void Answer(std::string command, std::function<std::string(int)> reply, uint32_t delayMs = 1) {
        com1.onWrite = [=, n = 0](CScriptedLine& line, qrd::Bytes bytes) mutable {
            if (std::string(bytes.begin(), bytes.end()) != command) return;
            const std::string r = reply(++n);
            if (!r.empty()) line.Reply(r, delayMs);
        };
    }
};

// The peer answers "V" with one byte while two are wanted. Each of the four sendings waits its
// full 50 ms, so the call takes at least 200 ms and, with no further wait, less than 300.
TEST_F(PrimitivesTest, SendAndReceiveShortReplyFailsAfterFourSendingsKeepingTheByte) {
    Answer("V", [](int) { return "2"; });
    std::array<uint8_t, 3> reply;
    // 0xEE marks every byte that the link does not write, so the checks below can tell a written
    // zero from an untouched byte.
    reply.fill(0xEE);
    const uint32_t t0 = ports.clock.NowMs();
    EXPECT_EQ(link.SendAndReceive(AsBytes("V"), 50, reply, 2), 0);
    EXPECT_EQ(com1.CountWrites("V"), 4);
    // The byte that did arrive stays in the buffer, and a terminating zero follows it even though
    // the call failed.
    EXPECT_EQ(reply[0], '2');
    EXPECT_EQ(reply[1], 0);
    EXPECT_GE(ports.clock.NowMs() - t0, 200u);
    EXPECT_LT(ports.clock.NowMs() - t0, 300u);
}

TEST_F(PrimitivesTest, SendAndReceiveCutsALongReplyAndCountsLateBytesTowardTheNextSending) {
    // Seven bytes, with a zero byte as the third, answer a request for three.
    Answer("R", [](int) { return std::string("AB\0DEFG", 7); });
    std::array<uint8_t, 4> reply{};
    EXPECT_EQ(link.SendAndReceive(AsBytes("R"), 20, reply, 3), 1);
    EXPECT_EQ(com1.CountWrites("R"), 1);
    // The first three reply bytes are kept as data, including the embedded zero, and the fourth
    // byte is the terminating zero; "DEFG" is dropped.
    EXPECT_EQ(std::string(reply.begin(), reply.end()), std::string("AB\0\0", 4));

    // Answered 30 ms late, once: the second sending collects the first one's reply.
    Answer(
        "Q", [](int n) { return n == 1 ? "xy" : ""; }, 30);
    // The 20 ms limit runs out before the "xy" that is delayed by 30 ms arrives. The second
    // sending gets no answer of its own, so it returns the first sending's late bytes as its
    // reply.
    EXPECT_EQ(link.SendAndReceive(AsBytes("Q"), 20, reply, 2), 1);
    EXPECT_EQ(com1.CountWrites("Q"), 2);
    EXPECT_EQ(reply[0], 'x');
    // Two bytes were wanted, so the terminator lands at index 2.
    EXPECT_EQ(reply[2], 0);
}

TEST_F(PrimitivesTest, ReplyPrimitivesRefuseABufferWithoutRoomForTheTerminatingZero) {
    // Two wanted bytes plus the terminating zero need three bytes, but the buffer holds two.
    std::array<uint8_t, 2> reply = {0xEE, 0xEE};
    EXPECT_EQ(link.SendAndReceive(AsBytes("V"), 50, reply, 2), 0);
    EXPECT_EQ(link.QueryLine(AsBytes("?\n"), 50, reply, 2), 0);
    // An empty buffer with a length of 0 is refused the same way.
    EXPECT_EQ(link.SendAndReceive(AsBytes("V"), 50, std::span<uint8_t>(), 0), 0);
    // A refusal happens before anything is sent.
    EXPECT_TRUE(com1.writes.empty());
    EXPECT_EQ(reply[0], 0);
    // Only the first byte is zeroed; the second keeps its marker.
    EXPECT_EQ(reply[1], 0xEE);
}

TEST_F(PrimitivesTest, SendAndReceiveCollectsRepliesLongerThanTheStagingBuffer) {
    std::string data;
    // The i * 7 values wrap when cast to char, and i = 0 gives a zero byte, so the data mixes all
    // kinds of bytes.
    for (int i = 0; i < 300; ++i) data += static_cast<char>(i * 7);
    Answer("det", [&](int) { return data + "trailing"; });
    std::vector<uint8_t> reply(301, 0xEE);
    // Of the 308 bytes sent, only the 300 wanted are kept; "trailing" is cut off.
    EXPECT_EQ(link.SendAndReceive(AsBytes("det"), 100, reply, 300), 1);
    EXPECT_EQ(std::string(reply.begin(), reply.begin() + 300), data);
    // The vector has 301 bytes, so the terminator fits right after the 300 data bytes.
    EXPECT_EQ(reply[300], 0);
}

TEST_F(PrimitivesTest, SendExpectCrCountsOnlyACarriageReturn) {
    struct Case {
        std::string reply;
        int result;
        int sendings;
    };
    // A CR ends the reply whether it comes alone or after text. A lone LF or silence counts as no
    // answer and leads to all four sendings.
    for (const Case& c : {Case{"\r", 1, 1}, Case{"ok\r", 1, 1}, Case{"\n", 0, 4}, Case{"", 0, 4}}) {
        com1.writes.clear();
        // The lambda holds c by reference, which is sound only because each iteration replaces the
        // script before c changes.
        Answer("y", [&](int) { return c.reply; });
        const uint32_t t0 = ports.clock.NowMs();
        EXPECT_EQ(link.SendExpectCr(AsBytes("y"), 35), c.result) << c.reply;
        EXPECT_EQ(com1.CountWrites("y"), c.sendings) << c.reply;
        if (!c.result) {
            // On failure, four sendings of 35 ms each mean at least 140 ms.
            EXPECT_GE(ports.clock.NowMs() - t0, 4u * 35u);
        }
    }
}

TEST_F(PrimitivesTest, BeforeResendRunsBeforeEverySendingButTheFirst) {
    // Answered at the third sending: the setup ran after the first and the second.
    Answer("D", [](int n) { return n == 3 ? "v" : ""; });
    std::vector<int> sentBeforeSetup;
    std::array<uint8_t, 2> reply{};
    // The setup callback records how many "D" writes it has seen. It runs before the second and
    // third sendings, which gives {1, 2}.
    EXPECT_EQ(link.SendAndReceive(AsBytes("D"), 20, reply, 1,
                                  [&] {
                                      sentBeforeSetup.push_back(com1.CountWrites("D"));
                                      return true;
                                  }),
              1);
    EXPECT_EQ(sentBeforeSetup, (std::vector<int>{1, 2}));
    EXPECT_EQ(reply[0], 'v');

    // A setup that fails leaves its round without a sending.
    Answer("d", [](int) { return ""; });
    int setups = 0;
    // Trace: round 1 sends without a setup; round 2 runs setup 1, which fails, so nothing is sent;
    // round 3 runs setup 2, which succeeds and sends; round 4 runs setup 3, which fails. That
    // gives three setups and two writes.
    EXPECT_EQ(link.SendExpectCr(AsBytes("d"), 20, [&] { return ++setups == 2; }), 0);
    EXPECT_EQ(setups, 3);
    EXPECT_EQ(com1.CountWrites("d"), 2);
}

TEST_F(PrimitivesTest, SendExpectCrOrCloseSucceedsOnAnyOfThreeSendingsThenCloses) {
    for (int answered = 1; answered <= 4; ++answered) {
        // Each round reopens COM1, because a round that fails leaves the port closed.
        OpenCom1();
        com1.writes.clear();
        // "E" answers a sending without a CR, so that sending counts as failed; only the sending
        // numbered `answered` gets "\r".
        Answer("X", [=](int n) { return n == answered ? "\r" : "E"; });
        const int result = link.SendExpectCrOrClose(AsBytes("X"));
        EXPECT_EQ(result, answered <= 3 ? 1 : 0) << answered;
        // Sending stops at the first CR and never goes past three, so answered = 4 costs three
        // writes.
        EXPECT_EQ(com1.CountWrites("X"), std::min(answered, 3)) << answered;
        // The port stays open only when one of the three sendings succeeded.
        EXPECT_EQ(link.IsOpen(), answered <= 3) << answered;
    }
}

TEST_F(PrimitivesTest, QueryLineStopsAtALineFeedThatEndsARead) {
    // Arrives in two pieces; the second ends in LF.
    com1.onWrite = [](CScriptedLine& line, qrd::Bytes bytes) {
        // "CS\n" is the only three-byte write here; the lone "\n" is not answered.
        if (bytes.size() == 3) {
            line.Reply("Chec", 1);
            line.Reply("ksum: 1a2b\n", 8);
        }
    };
    std::array<uint8_t, 65> reply{};
    const uint32_t t0 = ports.clock.NowMs();
    // The limit is 1000 ms, but the LF at the end of the second read ends the wait early.
    EXPECT_EQ(link.QueryLine(AsBytes("CS\n"), 1000, reply, 64), 1);
    EXPECT_LT(ports.clock.NowMs() - t0, 100u);
    // STREQ depends on the terminating zero the link writes after the data.
    EXPECT_STREQ(reinterpret_cast<const char*>(reply.data()), "Checksum: 1a2b\n");
    EXPECT_EQ(com1.CountWrites("CS\n"), 1);
    // A lone line feed goes out on the line before the command itself.
    EXPECT_EQ(com1.writes.front(), "\n");

    // A LF inside a read that ends otherwise does not end the reply; a full buffer does.
    Answer("A\n", [](int) { return "ab\ncd"; });
    // The read ends in "cd", so the LF inside it ends nothing; all four 50 ms sendings fail.
    EXPECT_EQ(link.QueryLine(AsBytes("A\n"), 50, reply, 64), 0);
    EXPECT_EQ(com1.CountWrites("A\n"), 4);
    Answer("B\n", [](int) { return "abcdefgh"; });
    // Only four bytes are wanted, so a full buffer ends the reply with success before any LF
    // arrives.
    EXPECT_EQ(link.QueryLine(AsBytes("B\n"), 50, reply, 4), 1);
    EXPECT_STREQ(reinterpret_cast<const char*>(reply.data()), "abcd");
}

TEST_F(PrimitivesTest, SendExpectNlWantsALoneLineFeedFirst) {
    struct Case {
        std::string reply;
        int result;
        int sendings;
    };
    // A reply counts only when its first byte is LF. "Invalid Command\r\n" does contain an LF, but
    // not first, so it fails like silence.
    for (const Case& c : {Case{"\n", 1, 1}, Case{"\nP1P1\n", 1, 1},
                          Case{"Invalid Command\r\n", 0, 4}, Case{"", 0, 4}}) {
        com1.writes.clear();
        Answer("dx\n", [&](int) { return c.reply; });
        const uint32_t t0 = ports.clock.NowMs();
        EXPECT_EQ(link.SendExpectNl(AsBytes("dx\n"), 500), c.result) << c.reply;
        EXPECT_EQ(com1.CountWrites("dx\n"), c.sendings) << c.reply;
        EXPECT_EQ(com1.writes.front(), "\n");
        if (c.reply.empty()) {
            // Silence costs four limits of 500 ms, at least 2000 ms.
            EXPECT_GE(ports.clock.NowMs() - t0, 4u * 500u);
        }
    }
}

TEST_F(PrimitivesTest, SetFuseByteWritesOnlyUntilTheValueReadsBackRight) {
    constexpr uint8_t kWanted = 0xD1;
    // fixedAfter: the write that makes the value stick (0 = already right, 4 = never).
    for (int fixedAfter = 0; fixedAfter <= 4; ++fixedAfter) {
        OpenCom1();
        com1.writes.clear();
        // 0xFF is a wrong starting value; fixedAfter = 0 starts with the wanted value, so no write
        // is needed.
        uint8_t value = fixedAfter == 0 ? kWanted : 0xFF;
        int writesSeen = 0;
        com1.onWrite = [&](CScriptedLine& line, qrd::Bytes bytes) {
            // A one-byte 'G' reads the fuse, and the peer answers with the current value.
            if (bytes.size() == 1 && bytes[0] == 'G') line.Reply(std::string(1, char(value)));
            if (bytes.size() == 2 && bytes[0] == 'g') {
                // Every 'g' write counts, but the value changes only from write number fixedAfter
                // on, and only if that write carries kWanted.
                if (++writesSeen >= fixedAfter && bytes[1] == kWanted) value = kWanted;
                line.Reply("\r");
            }
        };
        const int result = link.SetFuseByte('G', kWanted);
        EXPECT_EQ(result, fixedAfter <= 3 ? 1 : 0) << fixedAfter;
        // For fixedAfter 1 to 3, that many writes happen. For 4 the link stops after three writes,
        // fails and closes the port.
        EXPECT_EQ(writesSeen, std::min(fixedAfter, 3)) << fixedAfter;
        EXPECT_EQ(link.IsOpen(), fixedAfter <= 3) << fixedAfter;
    }
}

TEST_F(PrimitivesTest, SetFuseByteClosesThePortWhenTheLoaderIsSilent) {
    // Nothing answers the 'F' read, so no 'f' write ever follows.
    EXPECT_EQ(link.SetFuseByte('F', 0xFE), 0);
    EXPECT_FALSE(link.IsOpen());
    EXPECT_GE(com1.CountWrites("F"), 1);
    const std::string fuseWrite = {'f', static_cast<char>(0xFE)};
    EXPECT_EQ(com1.CountWrites(fuseWrite), 0);
}

TEST_F(PrimitivesTest, TimeLimitsWaitWithoutSpinningInNonBlockingModeAndOnAClosedPort) {
    // Non-blocking reads are set before the port opens, so the open applies the non-blocking
    // time-outs.
    link.SetNonBlockingReads(true);
    OpenCom1();
    ASSERT_EQ(com1.timeouts, qrd::TimeoutSet::NonBlocking);
    uint32_t t0 = ports.clock.NowMs();
    EXPECT_EQ(link.SendExpectCr(AsBytes("y"), 100), 0);
    // Four sendings of 100 ms each take at least 400 ms.
    EXPECT_GE(ports.clock.NowMs() - t0, 400u);
    EXPECT_LT(com1.reads, 20);  // each sending sleeps in WaitReadable
    // Each sending waits at least once instead of polling.
    EXPECT_GE(com1.waits, 4);

    // A port that cannot be reopened: the sendings still take their time limits.
    link.ClosePort();
    link.SelectPort("COM9");
    std::array<uint8_t, 3> reply{};
    t0 = ports.clock.NowMs();
    // Even with no usable port, the four sendings each take their 50 ms, and the reply comes back
    // zeroed.
    EXPECT_EQ(link.SendAndReceive(AsBytes("V"), 50, reply, 2), 0);
    EXPECT_GE(ports.clock.NowMs() - t0, 200u);
    EXPECT_EQ(reply[0], 0);
}

}  // namespace
}  // namespace qrdtest
