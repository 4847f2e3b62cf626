// Any replies from the unit. The input is the unit's side of the line: after every command
// the installer sends, the next chunk of it arrives as the reply. One operation runs per
// input, so every parser of replies is reached where it reads them: identification and
// state probe, loader version, checksum, hardware check (version text and DSP identity),
// settings reads, flash read-back and EEPROM page reads. The text parsers also run on the
// whole input directly.
#include <fuzzer/FuzzedDataProvider.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "eeprom/EepromProgrammer.h"
#include "flash/FlashChecksum.h"
#include "flash/FlashProgrammer.h"
#include "flash/SettingsMemory.h"
#include "link/DeviceLink.h"
#include "link/Progress.h"
#include "link/ReplyText.h"
#include "testkit/FakePort.h"
#include "testkit/VirtualClock.h"

namespace {

// Each reply is between 0 and 200 bytes of the input.
constexpr size_t kLongestReply = 200;
// All ports start at this rate and share one baud value through SharedBaud.
constexpr uint32_t kStartBaud = 19200;

// COM1 is the unit; the other ports do not open.
class CFuzzedUnitPorts : public qrd::IPortProvider {
public:
    // Only COM1 opens. Each send through it runs Reply, which queues the next chunk of input in
    // m_incoming for the port to read, so the replies follow the order of the commands.
    CFuzzedUnitPorts(FuzzedDataProvider& input, qrdtest::CVirtualClock& clock)
        : m_input(input), m_clock(clock) {}

    std::unique_ptr<qrd::ISerialPort> Open(const std::string& name,
                                           qrd::OpenError& error) override {
        if (name != "COM1") {
            error = qrd::OpenError::Other;
            return nullptr;
        }
        error = qrd::OpenError::None;
        return std::make_unique<qrdtest::CQueuedPort>(
            m_clock, m_incoming, qrdtest::CFakePortBase::SharedBaud{m_baud},
            [this](std::span<const uint8_t>, uint32_t) { Reply(); });
    }

private:
    void Reply() {
        // Once the input runs out, FuzzedDataProvider yields a length of 0 and no bytes. Every
        // later reply is then empty, and the operation runs into its time limits.
        const size_t length = m_input.ConsumeIntegralInRange<size_t>(0, kLongestReply);
        for (uint8_t b : m_input.ConsumeBytes<uint8_t>(length)) m_incoming.push_back(b);
    }

    FuzzedDataProvider& m_input;
    qrdtest::CVirtualClock& m_clock;
    std::deque<uint8_t> m_incoming;
    uint32_t m_baud = kStartBaud;
};

// ConsumeEnum needs kMaxValue to name the last operation.
enum class Operation {
    FindDevice,
    ProbeState,
    EnterLoaderFast,
    CheckFlashChecksum,
    CheckHardware,
    ReadSettings,
    VerifyFlash,
    ProgramEeprom,
    ReadEepromPage,
    kMaxValue = ReadEepromPage,
};

// Runs on the whole input before the provider takes any of it, so these parsers see every byte.
void ParseTexts(const uint8_t* data, size_t size) {
    const qrd::Bytes reply(data, size);
    (void)qrd::ModelFromReply(reply, qrd::ModelRule::Identify);
    (void)qrd::ModelFromReply(reply, qrd::ModelRule::Probe);
    (void)qrd::ParseChecksumReply(std::string_view(reinterpret_cast<const char*>(data), size));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ParseTexts(data, size);

    FuzzedDataProvider input(data, size);
    // The input is taken in a fixed order: the operation, then the four identity values, then the
    // image kind. After that, reply chunks and operation-specific numbers come in whatever order
    // the operation asks for them.
    const Operation operation = input.ConsumeEnum<Operation>();
    qrdtest::CVirtualClock clock;
    CFuzzedUnitPorts ports(input, clock);
    qrd::CDeviceLink link(ports, clock);
    link.SelectPort("COM1");
    // The identity is set through Assume without any exchange, so the operation starts from
    // whatever state, model, DSP board and loader version the input picked.
    link.Assume(link.Identity().SetState(
        input.ConsumeIntegralInRange<int>(qrd::kStateLoader, qrd::kStateUnknown)));
    link.Assume(link.Identity().SetModel(
        input.ConsumeIntegralInRange<int>(qrd::kModelQrd2, qrd::kModelUnknown)));
    link.Assume(link.Identity().SetDspBoard(input.ConsumeIntegralInRange<int>(0, 7)));
    // The range includes 0, which takes VerifyFlash through its round trip into the loader before
    // the read-back.
    link.Assume(link.Identity().SetLoaderVersion(input.ConsumeIntegralInRange<int>(0, 999)));
    const qrd::FlashImageKind flag =
        input.ConsumeBool() ? qrd::FlashImageKind::EepromProgrammer : qrd::FlashImageKind::MainCode;

    std::string status;
    qrd::CNoProgress progress;
    switch (operation) {
        case Operation::FindDevice:
            link.FindDevice(status);
            break;
        case Operation::ProbeState:
            // The baud index covers every entry from 0 to kBaudCount - 1.
            link.ProbeState(input.ConsumeIntegralInRange<int>(0, qrd::kBaudCount - 1));
            break;
        case Operation::EnterLoaderFast:
            link.EnterLoaderFast(status);
            break;
        case Operation::CheckFlashChecksum:
            // These operations need the port open first; when opening fails, nothing else runs.
            // FindDevice, ProbeState, EnterLoaderFast and ProgramEeprom are called without it.
            if (link.OpenPort(status)) qrd::CFlashProgrammer(link).CheckFlashChecksum(status, flag);
            break;
        case Operation::CheckHardware:
            if (link.OpenPort(status)) qrd::CFlashProgrammer(link).CheckHardware(status);
            break;
        case Operation::ReadSettings: {
            qrd::SettingsBuffer settings{};
            if (link.OpenPort(status))
                qrd::CSettingsMemory(link).ReadSettings(status, progress, settings);
            break;
        }
        case Operation::VerifyFlash:
            if (link.OpenPort(status))
                qrd::CFlashProgrammer(link).VerifyFlash(status, progress, flag);
            break;
        case Operation::ProgramEeprom:
            qrd::CEepromProgrammer(link).ProgramEeprom(status, progress);
            break;
        case Operation::ReadEepromPage: {
            std::array<uint8_t, qrd::kEepromPageBytes + 1> page{};
            if (link.OpenPort(status)) {
                qrd::CEepromProgrammer(link).ReadEepromPage(
                    input.ConsumeIntegralInRange<int>(-1, 512), page);
                int counter = 0;
                const std::vector<uint8_t> source = input.ConsumeBytes<uint8_t>(300);
                // WritePages runs on the same link after the page read, with up to 300 source
                // bytes taken from the input.
                qrd::CEepromProgrammer(link).WritePages(counter, source);
            }
            break;
        }
    }
    // Always 0: a finding shows up only as a fault or a sanitizer report during the operation.
    return 0;
}
