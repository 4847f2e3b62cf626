// qrd20-sim: a simulated QRD 20 behind a pseudo-terminal. The link path becomes a
// symlink to the terminal's slave side, which the installer opens like a serial port.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#if defined(__linux__)
#include <sys/prctl.h>
#endif
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "sim/SimLine.h"
#include "sim/SimState.h"
#include "sim/SimUnit.h"

namespace {

using qrdsim::SimOptions;

// Printed to standard output by --help, after which main exits with status 0. The parser reads
// flags without a value first; every other option takes the next argument, and options that add a
// fault (stray-erase, eeprom-stuck, lose-reply, ...) add one entry for each time they are given.
constexpr const char* kUsage =
    "usage: qrd20-sim --link PATH [options]\n"
    "  --link PATH              symlink to create for the unit's serial port\n"
    "  --model M                qrd20 | qrd2 | qrd30 | d1\n"
    "  --state S                start in: loader | app | eeprog | debug\n"
    "  --app-baud N             application rate (default 19200)\n"
    "  --loader-version VV      two digits (21 -> 201, 30 -> 300) or none\n"
    "  --loader-ident TEXT      loader's answer to \"S\" (default by model)\n"
    "  --signature HEX          the chip signature the loader sends, six hex digits in\n"
    "                           the order sent (default by loader: 01971e, 02971e)\n"
    "  --eeprom-ident TEXT      the content EEPROM's answer to \"dei\" (default\n"
    "                           \"EE ID d51f\")\n"
    "  --dsp D                  367-bt4 | 367-bt3 | 366 | none\n"
    "  --clock 12|24            the unit's clock format\n"
    "  --scenario NAME          old-gen | later-gen | later-gen-current | current |\n"
    "                           loader | eeprog-bt3 | eeprog-bt4 | debug |\n"
    "                           other-model | unsupported-dsp\n"
    "  --state-dir DIR          keep memories and counters here between runs\n"
    "  --flash-file FILE        131072-byte flash for a fresh unit\n"
    "  --settings-file FILE     4096-byte settings memory for a fresh unit\n"
    "  --eeprom-file FILE       65536-byte content EEPROM for a fresh unit\n"
    "  --realistic              line-rate pacing and device latencies\n"
    "  --adapter-latency MS     replies reach the host only at ticks of an MS timer,\n"
    "                           as through a USB-serial adapter (default 0: at once)\n"
    "  --one-byte-receive       the loader holds one byte that arrives while it works\n"
    "                           on a command or replies, and drops any more (with\n"
    "                           --realistic)\n"
    "  --fault KIND             drop | corrupt | delay | silence (per exchange)\n"
    "  --fault-after N          first N exchanges are spared\n"
    "  --fault-count N          exchanges hit from there (0 = all)\n"
    "  --fault-prob P           hit each later exchange with probability P\n"
    "  --fault-seed S           seed of the probability draws\n"
    "  --fault-delay-ms D       hold-back of the delay fault\n"
    "  --power-cut-after N      power fails as exchange N + 1 arrives\n"
    "  --power-cut-at L:K       power fails as loader command L arrives the Kth time\n"
    "  --stray-erase PAGE:N     the chip is erased before the first N writes of a flash\n"
    "                           page, as if a garbled byte read 'e'\n"
    "  --eeprom-stuck PAGE:N    the first N writes of an EEPROM page do not stick\n"
    "  --settings-bad-read A:N  the first N reads of a settings byte are wrong\n"
    "  --settings-bad-write A:N the first N writes of a settings byte do not stick\n"
    "  --flash-stuck PAGE:N     the first N writes of a flash page do not stick\n"
    "  --fuse-stuck N           the first N fuse writes do not stick\n"
    "  --start-fails N          the first N loader exits are acknowledged but start\n"
    "                           nothing: the loader keeps running\n"
    "  --eeprom-short-read PAGE:N\n"
    "                           the first N reads of an EEPROM page break off after\n"
    "                           100 of its 128 bytes\n"
    "  --ignore-line TEXT:N     the command line TEXT is acknowledged with a lone LF\n"
    "                           but not carried out, the first N times\n"
    "  --lose-command L:N       loader command L never reaches the unit, the first N\n"
    "                           times\n"
    "  --lose-reply L:A[:N]     loader command L at address A is carried out but its\n"
    "                           reply is lost, the first N times (default 1); A is the\n"
    "                           argument of 'a' and 'm', else the unit's current address\n"
    "  --help\n";

// Self-pipe: OnSignal writes one byte to the write end, and the main loop polls the read end next
// to the terminal, so SIGTERM or SIGINT ends the loop at a point where the memories can still be
// saved.
int g_signalPipe[2] = {-1, -1};

// Does nothing but a one-byte write(), which may be called from a signal handler; a full pipe or a
// failed write is ignored because one byte already waiting is enough.
void OnSignal(int) {
    const char c = 1;
    [[maybe_unused]] ssize_t n = write(g_signalPipe[1], &c, 1);
}

// Monotonic microseconds, so wall-clock changes cannot disturb byte pacing or the idle-save timer.
uint64_t NowUs() {
    using namespace std::chrono;
    return static_cast<uint64_t>(
        duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count());
}

// Pairs a termios speed code with its rate in bits per second.
struct SpeedEntry {
    speed_t code;
    uint32_t baud;
};
// Only these rates are recognised; any other code on the terminal makes HostBaud return 0.
constexpr SpeedEntry kSpeeds[] = {{B300, 300},       {B600, 600},      {B1200, 1200},
                                  {B2400, 2400},     {B4800, 4800},    {B9600, 9600},
                                  {B19200, 19200},   {B38400, 38400},  {B57600, 57600},
                                  {B115200, 115200}, {B230400, 230400}};

// The rate the host set on the terminal (termios belongs to the terminal, so our
// own slave descriptor sees what the installer set on its own).
uint32_t HostBaud(int fd) {
    // Reads the output speed only; a failed tcgetattr or an unlisted code gives 0.
    termios t{};
    if (tcgetattr(fd, &t) != 0) return 0;
    const speed_t code = cfgetospeed(&t);
    for (const SpeedEntry& e : kSpeeds) {
        if (e.code == code) return e.baud;
    }
    return 0;
}

// Reads the whole file, however long; an empty but readable file still succeeds with no bytes.
bool ReadBinary(const std::string& path, std::vector<uint8_t>& data) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

// "WHERE:TIMES" with strtoul base 0, so "0x10:3" gives where 16, times 3, and "16:3" gives the
// same. A missing colon, or text before the colon that strtoul does not consume up to it, is
// rejected.
bool ParseRepeat(const std::string& text, qrdsim::SimFaults::Repeat& r) {
    const size_t colon = text.find(':');
    if (colon == std::string::npos) return false;
    char* end = nullptr;
    r.where = static_cast<uint32_t>(std::strtoul(text.c_str(), &end, 0));
    if (end != text.c_str() + colon) return false;
    r.times = static_cast<uint32_t>(std::strtoul(text.c_str() + colon + 1, &end, 0));
    return *end == 0;
}

// "L:A" or "L:A:N": a command letter, the address it acts on and how many times.
bool ParseLostReply(const std::string& text, qrdsim::SimFaults::LostReply& lost) {
    if (text.size() < 3 || text[1] != ':') return false;
    lost.letter = static_cast<uint8_t>(text[0]);
    lost.times = 1;
    const std::string rest = text.substr(2);
    const size_t colon = rest.find(':');
    char* end = nullptr;
    lost.where = static_cast<uint32_t>(std::strtoul(rest.c_str(), &end, 0));
    // Rejects an address with no digits, such as "w:x".
    if (end == rest.c_str()) return false;
    if (colon == std::string::npos) return *end == 0;
    if (end != rest.c_str() + colon) return false;
    lost.times = static_cast<uint32_t>(std::strtoul(rest.c_str() + colon + 1, &end, 0));
    // The last check rejects a trailing colon such as "w:64:", which strtoul would otherwise read
    // as 0 times.
    return *end == 0 && colon + 1 < rest.size();
}

// "TEXT:N": the line (which may hold colons itself) and how many times.
bool ParseIgnoredLine(const std::string& text, qrdsim::SimFaults::IgnoredLine& ignored) {
    const size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 == text.size()) return false;
    ignored.line = text.substr(0, colon);
    char* end = nullptr;
    ignored.times = static_cast<uint32_t>(std::strtoul(text.c_str() + colon + 1, &end, 0));
    return *end == 0;
}

// Pairs of hexadecimal digits, one byte each.
bool ParseHexBytes(const std::string& text, std::vector<uint8_t>& bytes) {
    bytes.clear();
    if (text.size() % 2 != 0) return false;
    for (size_t i = 0; i < text.size(); i += 2) {
        char* end = nullptr;
        const std::string pair = text.substr(i, 2);
        bytes.push_back(static_cast<uint8_t>(std::strtoul(pair.c_str(), &end, 16)));
        // strtoul would accept a leading space or sign such as "+f". Checking the first character
        // rejects those, and a bad second character leaves *end non-zero.
        if (*end != 0 || !std::isxdigit(static_cast<unsigned char>(pair[0]))) return false;
    }
    return true;
}

// Base 0 allows decimal, 0x hex or a leading-zero octal. The explicit empty check matters because
// strtoull on "" leaves *end at the terminator.
bool ParseNumber(const std::string& text, uint64_t& value) {
    char* end = nullptr;
    value = std::strtoull(text.c_str(), &end, 0);
    return !text.empty() && *end == 0;
}

// Everything ParseArgs collects: the link path, the optional state folder and the options passed
// to the unit.
struct Settings {
    std::string link;
    std::string stateDir;
    SimOptions options;
};

// One line for a bad command line, pointing at the full list of options; returns 2.
int BadUsage(const std::string& message) {
    std::fprintf(stderr, "qrd20-sim: %s (see 'qrd20-sim --help')\n", message.c_str());
    return 2;
}

// Returns 0 to run, otherwise the exit status.
int ParseArgs(int argc, char** argv, Settings& s) {
    SimOptions& o = s.options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help") {
            std::fputs(kUsage, stdout);
            return 1;
        }
        if (arg == "--realistic") {
            o.realistic = true;
            continue;
        }
        if (arg == "--one-byte-receive") {
            o.oneByteReceive = true;
            continue;
        }
        // Reached only by options that take a value, because --help and the two flags were handled
        // above.
        if (i + 1 >= argc) {
            return BadUsage(arg + " needs a value");
        }
        const std::string v = argv[++i];
        bool ok = true;
        uint64_t n = 0;
        // A fresh Repeat for each argument, so one fault option never carries values from another.
        qrdsim::SimFaults::Repeat repeat{};
        if (arg == "--link") {
            s.link = v;
        } else if (arg == "--state-dir") {
            s.stateDir = v;
        } else if (arg == "--model") {
            // The parse result is stored directly in the optional field, and whether it holds a
            // value decides ok.
            ok = (o.model = qrdsim::ParseModel(v)).has_value();
        } else if (arg == "--state") {
            ok = (o.startState = qrdsim::ParseRunState(v)).has_value();
        } else if (arg == "--dsp") {
            ok = (o.dsp = qrdsim::ParseDsp(v)).has_value();
        } else if (arg == "--scenario") {
            auto sc = qrdsim::ParseScenario(v);
            ok = sc.has_value();
            if (ok) o.scenario = *sc;
        } else if (arg == "--app-baud") {
            ok = ParseNumber(v, n);
            o.appBaud = static_cast<uint32_t>(n);
        } else if (arg == "--adapter-latency") {
            // Bounded by kMaxAdapterLatencyMs; the value is stored before the check, but a failure
            // ends parsing with status 2.
            ok = ParseNumber(v, n) && n <= qrdsim::kMaxAdapterLatencyMs;
            o.adapterLatencyMs = static_cast<uint32_t>(n);
        } else if (arg == "--loader-version") {
            // "none" becomes empty text; any other value is stored as given, and CheckOptions
            // below decides whether it is acceptable.
            o.loaderVersion = v == "none" ? "" : v;
        } else if (arg == "--loader-ident") {
            o.loaderIdent = v;
        } else if (arg == "--signature") {
            ok = ParseHexBytes(v, o.signature) && o.signature.size() == 3;
        } else if (arg == "--eeprom-ident") {
            o.eepromIdent = v;
        } else if (arg == "--clock") {
            // Only "12" and "24" pass; clock24 is true only for "24".
            ok = v == "12" || v == "24";
            o.clock24 = v == "24";
        } else if (arg == "--flash-file") {
            ok = ReadBinary(v, o.flashImage);
        } else if (arg == "--settings-file") {
            ok = ReadBinary(v, o.settingsImage);
        } else if (arg == "--eeprom-file") {
            ok = ReadBinary(v, o.eepromImage);
        } else if (arg == "--fault") {
            auto kind = qrdsim::ParseFaultKind(v);
            ok = kind.has_value();
            if (ok) o.faults.kind = *kind;
        } else if (arg == "--fault-after") {
            ok = ParseNumber(v, o.faults.after);
        } else if (arg == "--fault-count") {
            ok = ParseNumber(v, o.faults.count);
        } else if (arg == "--fault-prob") {
            char* end = nullptr;
            o.faults.probability = std::strtod(v.c_str(), &end);
            ok = *end == 0;
        } else if (arg == "--fault-seed") {
            ok = ParseNumber(v, n);
            o.faults.seed = static_cast<uint32_t>(n);
        } else if (arg == "--fault-delay-ms") {
            ok = ParseNumber(v, n);
            o.faults.delayMs = static_cast<uint32_t>(n);
        } else if (arg == "--power-cut-after") {
            ok = ParseNumber(v, o.faults.powerCutAfter);
        } else if (arg == "--power-cut-at") {
            // "L:K" with a single letter and K of at least 1, for example "w:3" for the third 'w'.
            ok = v.size() > 2 && v[1] == ':' && ParseNumber(v.substr(2), n) && n > 0;
            o.faults.powerCutAt = {static_cast<uint8_t>(v[0]), n};
        } else if (arg == "--stray-erase") {
            ok = ParseRepeat(v, repeat);
            // The entry is added before ok is checked. A failed parse returns 2 right after, so
            // the added entry is never used.
            o.faults.strayErasePages.push_back(repeat);
        } else if (arg == "--eeprom-stuck") {
            ok = ParseRepeat(v, repeat);
            o.faults.eepromStuckPages.push_back(repeat);
        } else if (arg == "--settings-bad-read") {
            ok = ParseRepeat(v, repeat);
            o.faults.settingsBadReads.push_back(repeat);
        } else if (arg == "--settings-bad-write") {
            ok = ParseRepeat(v, repeat);
            o.faults.settingsBadWrites.push_back(repeat);
        } else if (arg == "--flash-stuck") {
            ok = ParseRepeat(v, repeat);
            o.faults.flashStuckPages.push_back(repeat);
        } else if (arg == "--fuse-stuck") {
            ok = ParseNumber(v, n);
            o.faults.stuckFuseWrites = static_cast<uint32_t>(n);
        } else if (arg == "--start-fails") {
            ok = ParseNumber(v, n);
            o.faults.failedStarts = static_cast<uint32_t>(n);
        } else if (arg == "--eeprom-short-read") {
            ok = ParseRepeat(v, repeat);
            o.faults.eepromShortReads.push_back(repeat);
        } else if (arg == "--ignore-line") {
            qrdsim::SimFaults::IgnoredLine ignored{};
            ok = ParseIgnoredLine(v, ignored);
            o.faults.ignoredLines.push_back(ignored);
        } else if (arg == "--lose-command") {
            ok = v.size() > 2 && v[1] == ':' && ParseNumber(v.substr(2), n);
            o.faults.lostCommands.push_back({static_cast<uint8_t>(v[0]), static_cast<uint32_t>(n)});
        } else if (arg == "--lose-reply") {
            qrdsim::SimFaults::LostReply lost{};
            ok = ParseLostReply(v, lost);
            o.faults.lostReplies.push_back(lost);
        } else {
            return BadUsage("unknown option " + arg);
        }
        if (!ok) {
            return BadUsage("bad value for " + arg + ": " + v);
        }
    }
    // Checked after the loop, so --link may appear anywhere on the command line.
    if (s.link.empty()) {
        return BadUsage("--link is required");
    }
    // Checks across options; empty text means the options are usable.
    const std::string problem = qrdsim::CheckOptions(o);
    if (!problem.empty()) {
        return BadUsage(problem);
    }
    return 0;
}

// cfmakeraw turns off echo, line editing and CR/LF translation. The starting rate is 19200, the
// rate the unit's loader starts at. If tcgetattr fails, the descriptor is left as it is.
void MakeRaw(int fd) {
    termios t{};
    if (tcgetattr(fd, &t) != 0) return;
    cfmakeraw(&t);
    cfsetispeed(&t, B19200);
    cfsetospeed(&t, B19200);
    tcsetattr(fd, TCSANOW, &t);
}

// Owns the master, the slave descriptor and the symlink. The destructor removes the link before
// closing either side, so the path never points at a terminal this process has already closed.
class CPseudoTerminal {
public:
    ~CPseudoTerminal() {
        if (!m_link.empty()) unlink(m_link.c_str());
        if (m_slave >= 0) close(m_slave);
        if (m_master >= 0) close(m_master);
    }
    bool Create(const std::string& link) {
        // grantpt and unlockpt must succeed before the slave named by ptsname_r can be opened.
        m_master = posix_openpt(O_RDWR | O_NOCTTY);
        if (m_master < 0 || grantpt(m_master) != 0 || unlockpt(m_master) != 0) return false;
        char name[128];
        if (ptsname_r(m_master, name, sizeof name) != 0) return false;
        // Our own slave descriptor keeps the terminal from hanging up between the
        // installer's opens; both sides go raw before anyone can write (no echo, no CR->LF).
        m_slave = open(name, O_RDWR | O_NOCTTY);
        if (m_slave < 0) return false;
        MakeRaw(m_slave);
        MakeRaw(m_master);
        // Non-blocking master: writes while the slave's input queue is full fail instead of
        // stalling the loop.
        fcntl(m_master, F_SETFL, fcntl(m_master, F_GETFL) | O_NONBLOCK);
        std::error_code ec;
        // Only a leftover symlink is replaced; a regular file at the path makes symlink fail, and
        // Create returns false.
        if (std::filesystem::is_symlink(link, ec)) unlink(link.c_str());
        if (symlink(name, link.c_str()) != 0) return false;
        m_link = link;
        return true;
    }
    int Master() const { return m_master; }
    int Slave() const { return m_slave; }

private:
    int m_master = -1;
    int m_slave = -1;
    std::string m_link;
};

}  // namespace

// Returns 0 on a clean stop or --help, 2 for a bad command line, and 1 when the pipe or terminal
// cannot be set up.
int main(int argc, char** argv) {
    Settings settings;
    if (int status = ParseArgs(argc, argv, settings); status != 0) return status == 1 ? 0 : status;

    std::unique_ptr<qrdsim::CSimUnit> unit;
    // A state folder with saved memories resumes that unit and its counters. If LoadMemories finds
    // nothing, the unit is built fresh from the options below, and the counters start empty.
    if (!settings.stateDir.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(settings.stateDir, ec);
        if (auto memories = qrdsim::LoadMemories(settings.stateDir)) {
            unit = std::make_unique<qrdsim::CSimUnit>(settings.options, std::move(*memories));
            unit->SetCounters(qrdsim::LoadCounters(settings.stateDir));
        }
    }
    if (!unit) unit = std::make_unique<qrdsim::CSimUnit>(settings.options);
    // The line sits between the terminal and the unit: it takes host bytes with their rate and
    // hands back the unit's reply bytes when they are due.
    qrdsim::CSimLine line(*unit);

    // A unit answers within a fraction of a millisecond and some exchanges allow only a
    // few; on a loaded machine that needs a better share of the CPU (if permitted; the
    // simulator sleeps in poll between bytes, so it takes little).
    constexpr int kNiceness = -10;
    // Needs privilege to lower the niceness; without it the call fails and the simulator runs at
    // normal priority.
    setpriority(PRIO_PROCESS, 0, kNiceness);
#ifdef PR_SET_TIMERSLACK
    // Timed wake-ups pace the bytes: the default 50 us slack would add up over tens of
    // thousands of exchanges.
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
#endif

    // Created before the handlers are installed, so OnSignal always has a valid write end.
    if (pipe(g_signalPipe) != 0) return 1;
    // Handler with flags zero; SIGTERM and SIGINT both go through the pipe.
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    // A host that closes its side, or a hangup, must not kill the process before the final save.
    signal(SIGPIPE, SIG_IGN);
    signal(SIGHUP, SIG_IGN);

    CPseudoTerminal pty;
    if (!pty.Create(settings.link)) {
        std::fprintf(stderr, "qrd20-sim: cannot create the terminal at %s: %s\n",
                     settings.link.c_str(), std::strerror(errno));
        return 1;
    }

    // Does nothing without a state folder. Otherwise it writes the memories and counters together,
    // so both reflect the same moment.
    auto save = [&] {
        if (settings.stateDir.empty()) return;
        qrdsim::SaveMemories(settings.stateDir, unit->Memories());
        qrdsim::SaveCounters(settings.stateDir, unit->Counters());
    };
    save();  // a fresh state folder holds the scenario's unit at once

    // Caps how far ahead the loop waits: the timed wait targets the end of the next run of at most
    // this many bytes.
    constexpr size_t kMaxRunBytes = 64;       // longer replies reach the host in runs this long
    constexpr uint64_t kSaveIdleUs = 200000;  // save once the line has been quiet this long
    uint64_t lastActivity = NowUs();
    // Set by host input and cleared by a save, so an idle unit is not saved again and again.
    bool dirty = false;
    std::vector<uint8_t> buffer(4096);
    // Timed wake-ups come late by a host-dependent amount (about 0.1 ms on a virtual
    // machine), which would add to every exchange. Waking that much early, by a running
    // estimate, makes replies reach the host on average at their modelled time.
    uint64_t lateUs = 0;
    // Caps the early-wake estimate so one very late wake-up cannot pull replies far ahead of their
    // modelled time.
    constexpr uint64_t kMaxLateUs = 500;
    for (;;) {
        uint64_t now = NowUs();
        size_t n;
        // Drains every byte due by now plus the early-wake margin before deciding how long to
        // sleep.
        while ((n = line.Take(now + lateUs, buffer)) > 0) {
            // Nobody listening with a full input queue: the bytes are lost, as on a wire.
            [[maybe_unused]] ssize_t w = write(pty.Master(), buffer.data(), n);
        }
        int64_t waitUs = -1;
        // Remembers whether this sleep is paced by a pending reply; only such sleeps feed the
        // lateness estimate.
        const bool timedWait = line.RunEndUs(kMaxRunBytes).has_value();
        if (auto next = line.RunEndUs(kMaxRunBytes)) {
            // Sleeps until the next run ends, minus the margin, clamped at 0. With nothing pending
            // but unsaved state, it sleeps the save idle time; otherwise it waits for input with
            // no time limit.
            waitUs = static_cast<int64_t>(*next > now + lateUs ? *next - now - lateUs : 0);
        } else if (dirty) {
            waitUs = static_cast<int64_t>(kSaveIdleUs);
        }
        pollfd fds[2] = {{pty.Master(), POLLIN, 0}, {g_signalPipe[0], POLLIN, 0}};
        timespec ts{};
        timespec* timeout = nullptr;
        if (waitUs >= 0) {
            // Microseconds to timespec, for example 1,250,000 gives 1 s and 250,000,000 ns.
            ts.tv_sec = waitUs / 1000000;
            ts.tv_nsec = (waitUs % 1000000) * 1000;
            timeout = &ts;
        }
        const uint64_t wakeAt = now + static_cast<uint64_t>(waitUs > 0 ? waitUs : 0);
        const int ready = ppoll(fds, 2, timeout, nullptr);
        // EINTR comes from a signal; the loop carries on, and the pipe byte that signal wrote is
        // seen by the next ppoll.
        if (ready < 0 && errno != EINTR) break;
        // A signal ends the loop; the final save follows, and the terminal's destructor removes
        // the link.
        if (fds[1].revents & POLLIN) break;
        now = NowUs();
        // Only a timed wait that ran out updates the estimate, as an average weighted 7/8 old and
        // 1/8 new. For example lateUs 80 and late 160 gives (560 + 160) / 8 = 90, never above 500.
        if (ready == 0 && timedWait && waitUs > 0) {
            const uint64_t late = now > wakeAt ? now - wakeAt : 0;
            lateUs = std::min(kMaxLateUs, (lateUs * 7 + late) / 8);
        }
        if (fds[0].revents & POLLIN) {
            const ssize_t got = read(pty.Master(), buffer.data(), buffer.size());
            if (got > 0) {
                // The host rate is read again on every write, so a rate change made by the
                // installer applies from its next bytes.
                line.Write(now, std::span<const uint8_t>(buffer.data(), static_cast<size_t>(got)),
                           HostBaud(pty.Slave()));
                dirty = true;
                lastActivity = now;
            }
        } else if (fds[0].revents & (POLLHUP | POLLERR)) {
            // Cannot happen while we hold the slave open; do not spin if it does.
            usleep(10000);
        }
        // Saves once no host byte has arrived for 200 ms; the timed wait above makes sure the loop
        // wakes for this.
        if (dirty && now - lastActivity >= kSaveIdleUs) {
            save();
            dirty = false;
        }
    }
    // Also reached after a ppoll error, so the state folder still gets the latest memories.
    save();
    return 0;
}
