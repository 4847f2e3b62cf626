// Core of the simulated unit: rate mismatch, exchanges, faults and what starts when.
#include "sim/SimUnit.h"

#include <algorithm>
#include <cstdio>

#include "sim/SimTiming.h"

namespace qrdsim {

namespace {

// Simulates the unit's end of a serial line. FeedTimed hands each host byte to the loader or to
// the line handler of whatever code runs, and collects the replies as timed chunks. When sender
// and receiver rates differ, the byte is replaced by Garble's output in either direction, and
// Start sets the rate each kind of code uses. BeginExchange counts each completed command and
// decides its injected fault. Handlers output through Emit and Busy into m_exchange, and
// EndExchange applies the fault and moves the chunks to m_out.
constexpr uint32_t kLoaderBaud = 19200;
constexpr uint32_t kEepromProgBaud = 19200;

// A byte sampled at the wrong rate: never plain text, never CR or LF.
uint8_t Garble(uint8_t b) { return static_cast<uint8_t>(0x80 | ((b * 0x5B + 0x3D) & 0x7F)); }

}  // namespace

// Init has already booted. In Debug the settings marker is valid, so Boot left the application's
// rate in place and the monitor keeps it.
CSimUnit::CSimUnit(const SimOptions& options) : CSimUnit(options, MakeScenarioMemories(options)) {
    if (!m_options.startState && m_options.scenario == Scenario::Debug) {
        Start(RunState::DebugMonitor);  // entered from the application, at its rate
    }
}

CSimUnit::CSimUnit(const SimOptions& options, SimMemories memories)
    : m_options(options), m_mem(std::move(memories)), m_rng(options.faults.seed) {
    Init();
}

void CSimUnit::Init() {
    m_model = ResolveModel(m_options);
    m_dsp = ResolveDsp(m_options);
    // resize pads short images with 0xFF and truncates long ones, so later indexing at the fixed
    // sizes stays in range.
    m_mem.flash.resize(kFlashBytes, 0xFF);
    m_mem.settings.resize(kSettingsBytes, 0xFF);
    m_mem.eeprom.resize(kEepromBytes, 0xFF);
    m_pageBuffer.fill(0xFFFF);
    if (m_options.startState) {
        // Must come before Start, because Start leaves the rate unchanged for DebugMonitor. Every
        // other state overwrites it.
        m_baud = m_options.appBaud;  // a debug monitor at start was entered from the application
        Start(*m_options.startState);
    } else {
        // The unit starts in the loader at 19200, and Boot may then switch to other code and its
        // rate.
        Start(RunState::Loader);
        Boot();
    }
}

uint64_t CSimUnit::Counter(const std::string& name) const {
    auto it = m_counters.find(name);
    return it == m_counters.end() ? 0 : it->second;
}

int CSimUnit::LoaderVersionNumber() const {
    const std::string& v = m_options.loaderVersion;
    // A two-digit version maps as 100*first + second: "21" gives 201 and "30" gives 300. A leading
    // '0' or any other form gives 0.
    if (v.size() != 2 || v[0] < '1' || v[0] > '9' || v[1] < '0' || v[1] > '9') return 0;
    return 100 * (v[0] - '0') + (v[1] - '0');
}

// The byte sum is kept mod 65536. Fully erased flash, 131072 bytes of 0xFF, sums to 33423360 = 510
// * 65536, which gives 0.
uint16_t CSimUnit::FlashChecksum() const {
    uint32_t sum = 0;
    for (uint8_t b : m_mem.flash) sum += b;
    return static_cast<uint16_t>(sum);
}

void CSimUnit::Start(RunState state) {
    m_state = state;
    // Partial lines and loader commands are dropped, so bytes received under the old code never
    // complete a command under the new one. The EEPROM is re-locked on every start.
    m_line.clear();
    m_loaderCmd.clear();
    m_eepromLocked = true;
    switch (state) {
        case RunState::Loader:
            SwitchBaud(kLoaderBaud);
            break;
        case RunState::Application:
            SwitchBaud(m_options.appBaud);
            break;
        case RunState::EepromProgrammer:
            SwitchBaud(kEepromProgBaud);
            break;
        case RunState::DebugMonitor:
            break;  // keeps the rate it was entered at
    }
}

void CSimUnit::Boot() {
    // A banner takes precedence over the marker. Both marker bytes must match before the
    // application starts.
    if (!ReadBanner(m_mem.flash).empty()) {
        Start(RunState::EepromProgrammer);
    } else if (m_mem.settings[0] == kCodeValidMarker && m_mem.settings[1] == kCodeValidMarker) {
        Start(RunState::Application);
    }
    // Otherwise the loader keeps running at its rate: there is no valid code.
}

void CSimUnit::CutPower() {
    // Discards the page buffer and the reply in progress. Chunks already moved to m_out still
    // reach the host.
    m_pageBuffer.fill(0xFFFF);
    m_exchange.clear();
    Count("power_cuts");
    Start(RunState::Loader);
}

// Concatenates the chunks' bytes and drops their delays and rates.
std::vector<uint8_t> CSimUnit::Feed(std::span<const uint8_t> in, uint32_t hostBaud) {
    std::vector<uint8_t> out;
    for (const SimChunk& chunk : FeedTimed(in, hostBaud)) {
        out.insert(out.end(), chunk.bytes.begin(), chunk.bytes.end());
    }
    return out;
}

std::vector<SimChunk> CSimUnit::FeedTimed(std::span<const uint8_t> in, uint32_t hostBaud) {
    // Clearing m_out makes each call return only its own replies. m_hostBaud must be set before
    // any byte is processed, because EmitByte garbles against it.
    m_out.clear();
    m_hostBaud = hostBaud;
    // Each byte is taken as is at matching rates, else garbled; for example, 'A' (0x41) arrives as
    // 0xD8.
    for (uint8_t b : in) {
        // A byte sent at another rate arrives as junk.
        ProcessByte(hostBaud == m_baud ? b : Garble(b));
    }
    std::vector<SimChunk> out;
    out.swap(m_out);
    return out;
}

void CSimUnit::ProcessByte(uint8_t b) {
    // The loader takes raw bytes, while every other state goes through the line handler.
    if (m_state == RunState::Loader) {
        LoaderByte(b);
    } else {
        LineByte(b);
    }
}

void CSimUnit::Emit(std::string_view text) {
    for (char c : text) EmitByte(static_cast<uint8_t>(c));
}

void CSimUnit::Emit(std::span<const uint8_t> bytes) {
    for (uint8_t b : bytes) EmitByte(b);
}

void CSimUnit::EmitByte(uint8_t b) {
    // Each chunk carries one rate. If the last chunk is still empty, for example holding a delay
    // from Busy, it takes the new rate and keeps its delay.
    if (m_exchange.empty() || m_exchange.back().baud != m_baud) {
        if (!m_exchange.empty() && m_exchange.back().bytes.empty()) {
            m_exchange.back().baud = m_baud;
        } else {
            m_exchange.push_back({0, m_baud, {}});
        }
    }
    // The host samples at its own rate: a mismatch turns every byte into junk.
    m_exchange.back().bytes.push_back(m_baud == m_hostBaud ? b : Garble(b));
}

// A delay added to an empty last chunk accumulates, so 100 then 4500 µs makes one 4600 µs wait.
// After output, a new chunk starts, so the wait follows the bytes already sent.
void CSimUnit::Busy(uint32_t us) {
    if (us == 0) return;
    if (!m_exchange.empty() && m_exchange.back().bytes.empty()) {
        m_exchange.back().delayUs += us;
    } else {
        m_exchange.push_back({us, m_baud, {}});
    }
}

// Decides the fate of the exchange that has just arrived complete. Returns false
// when the unit does not carry it out at all (silence, power cut).
bool CSimUnit::BeginExchange() {
    // Exchanges count from 1. With after = 2, count = 3 and no probability, exchanges 3, 4 and 5
    // are hit.
    ++m_exchanges;
    Count("exchanges");
    m_exchange.clear();
    m_exchangeFault = FaultKind::None;
    const SimFaults& f = m_options.faults;
    // The cut happens at most once per unit. It is checked before silence, so it strikes even a
    // silent unit.
    if (f.powerCutAfter > 0 && !m_powerCutDone && m_exchanges == f.powerCutAfter + 1) {
        m_powerCutDone = true;
        CutPower();
        return false;
    }
    // Once silence is permanent, every later exchange is neither carried out nor answered.
    if (m_silent) return false;
    if (f.kind != FaultKind::None && m_exchanges > f.after) {
        bool hit;
        if (f.probability > 0.0) {
            // When probability is set, count is ignored and each exchange after `after` draws on
            // its own.
            hit = std::uniform_real_distribution<double>(0.0, 1.0)(m_rng) < f.probability;
        } else {
            hit = f.count == 0 || m_exchanges <= f.after + f.count;
        }
        if (hit) {
            Count("faults");
            if (f.kind == FaultKind::Silence) {
                // Silence is permanent only with count 0 and no probability. Otherwise only this
                // exchange goes without execution or reply.
                m_silent = f.count == 0 && f.probability == 0.0;
                return false;
            }
            m_exchangeFault = f.kind;
        }
    }
    // The command's decode cost is queued ahead of any reply byte.
    Busy(Latency(kCommandUs));
    return true;
}

void CSimUnit::EndExchange() {
    switch (m_exchangeFault) {
        case FaultKind::Drop:
            // The command was carried out; only its reply is discarded.
            m_exchange.clear();
            break;
        case FaultKind::Corrupt: {
            size_t total = 0;
            for (const SimChunk& c : m_exchange) total += c.bytes.size();
            if (total > 0) {
                // One byte is picked evenly across all chunks and bit 0x20 is flipped, so 'a'
                // becomes 'A'. An empty reply stays empty.
                size_t pick = std::uniform_int_distribution<size_t>(0, total - 1)(m_rng);
                for (SimChunk& c : m_exchange) {
                    if (pick < c.bytes.size()) {
                        c.bytes[pick] ^= 0x20;
                        break;
                    }
                    pick -= c.bytes.size();
                }
            }
            break;
        }
        case FaultKind::Delay:
            // Even an empty reply gets a chunk, so the delay still reaches the host.
            if (m_exchange.empty()) m_exchange.push_back({0, m_baud, {}});
            m_exchange.front().delayUs += m_options.faults.delayMs * 1000;
            break;
        default:
            break;
    }
    // Chunks are moved in order, so their delays and rates stay as emitted.
    for (SimChunk& c : m_exchange) m_out.push_back(std::move(c));
    m_exchange.clear();
}

// Takes the first entry for the address that still has strikes left. Entries at 0 never match. The
// count is decremented inside the options, so a fault strikes exactly `times` times.
bool CSimUnit::TakeRepeatFault(std::vector<SimFaults::Repeat>& list, uint32_t where) {
    for (SimFaults::Repeat& r : list) {
        if (r.where == where && r.times > 0) {
            --r.times;
            Count("faults");
            return true;
        }
    }
    return false;
}

bool CSimUnit::TakeIgnoredLine(std::string_view line) {
    for (SimFaults::IgnoredLine& ignored : m_options.faults.ignoredLines) {
        // Only a whole line equal to the entry matches; a prefix or substring does not.
        if (ignored.line == line && ignored.times > 0) {
            --ignored.times;
            Count("faults");
            return true;
        }
    }
    return false;
}

}  // namespace qrdsim
