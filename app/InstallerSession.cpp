/*
 * Builds one installer run behind any front end: the port paths and provider, a stop layer over
 * it, the device link with its optional trace, the press recorder and the install sequence. Both
 * constructors end in Assemble, which creates these so that each exists before whatever is given
 * it, and the destructor releases them in reverse.
 */
#include "app/InstallerSession.h"

#include <cstdlib>
#include <vector>

#include "eeprom/EepromContent.h"
#include "flash/FlashPayload.h"
#include "platform/PortList.h"

namespace qrd {

bool DevelopmentPayload() { return FlashPayloadIsStandIn() || EepromContentIsStandIn(); }

CInstallerSession::CInstallerSession(const InstallerOptions& options, ISequenceView& view,
                                     ISequenceNotes* notes) {
    // Only the paths are kept, in list order, so COMk maps to m_paths[k-1].
    for (const PortInfo& port : BuildPortList(options.portPaths)) m_paths.push_back(port.path);
    m_ports = std::make_unique<CRecordingPortProvider>(
        MakePortProvider(m_paths, DevelopmentPayload()), m_paths);
    Assemble(*m_ports, SystemClock(), options, view, notes);
}

CInstallerSession::CInstallerSession(IPortProvider& ports, IClock& clock,
                                     const InstallerOptions& options, ISequenceView& view,
                                     ISequenceNotes* notes) {
    // The caller's ports get the same recording layer; m_paths stays empty here, so PortDevice
    // returns empty for every name and DescribePort gives the bare name.
    m_ports = std::make_unique<CRecordingPortProvider>(ports);
    Assemble(*m_ports, clock, options, view, notes);
}

void CInstallerSession::Assemble(IPortProvider& ports, IClock& clock,
                                 const InstallerOptions& options, ISequenceView& view,
                                 ISequenceNotes* notes) {
    // The stop layer sits between the link and the provider, so StopPorts reaches each port the
    // link opens.
    m_stoppable = std::make_unique<CStoppablePortProvider>(ports);
    m_link = std::make_unique<CDeviceLink>(*m_stoppable, clock);
    // When the file cannot be opened, m_traceError keeps the reason and the link runs without a
    // trace.
    if (!options.traceFile.empty() && m_trace.Open(options.traceFile, m_traceError))
        m_link->SetTrace(&m_trace);
    // The folder lambda reads m_sequence only when called, and it is still null until the sequence
    // is made just below.
    m_recorder = std::make_unique<CPressRecorder>(
        view, notes,
        CPressRecorder::Sources{*m_link, clock, [this] { return m_sequence->DataFolder(); },
                                [this](const std::string& name) { return PortDevice(name); }});
    m_sequence = std::make_unique<CInstallSequence>(*m_link, *m_recorder);
    m_sequence->SetPortRefusals(m_ports.get());
    m_sequence->SetNotes(m_recorder.get());
    if (!options.backupFolder.empty()) m_sequence->SetBackupFolder(options.backupFolder);
    if (!options.journalFile.empty()) m_sequence->SetVouchedJournal(options.journalFile);
}

std::string CInstallerSession::PortDevice(const std::string& comName) const {
    // "COMk" names the k-th path of the list.
    if (comName.size() > 3 && comName.rfind("COM", 0) == 0) {
        // With paths {"/dev/ttyUSB0", "/dev/ttyUSB1"}, "COM2" gives 2 and so "/dev/ttyUSB1";
        // "COM3", or "COMx" where atoi gives 0, falls through to empty.
        const int k = std::atoi(comName.c_str() + 3);
        if (k >= 1 && k <= static_cast<int>(m_paths.size()) && m_paths[k - 1] != comName)
            return m_paths[k - 1];
    }
    return {};
}

std::string CInstallerSession::DescribePort(const std::string& comName) const {
    const std::string device = PortDevice(comName);
    return device.empty() ? comName : comName + " (" + device + ")";
}

CInstallerSession::~CInstallerSession() {
    // The sequence and link go first: they use the ports and the trace.
    m_sequence.reset();
    // The recorder was given the link, so it goes before the link.
    m_recorder.reset();
    m_link.reset();
}

}  // namespace qrd
