#include "app/InstallerSession.h"

#include <vector>

#include "eeprom/EepromContent.h"
#include "flash/FlashPayload.h"
#include "platform/PortList.h"

namespace qrd {

bool DevelopmentPayload() { return FlashPayloadIsStandIn() || EepromContentIsStandIn(); }

CInstallerSession::CInstallerSession(const InstallerOptions& options, ISequenceView& view,
                                     ISequenceNotes* notes) {
    std::vector<std::string> paths;
    for (const PortInfo& port : BuildPortList(options.portPaths)) paths.push_back(port.path);
    m_ports = std::make_unique<CRecordingPortProvider>(
        MakePortProvider(std::move(paths), DevelopmentPayload()));
    m_link = std::make_unique<CDeviceLink>(*m_ports);
    if (!options.traceFile.empty() && m_trace.Open(options.traceFile, m_traceError))
        m_link->SetTrace(&m_trace);
    m_sequence = std::make_unique<CInstallSequence>(*m_link, view);
    m_sequence->SetPortRefusals(m_ports.get());
    m_sequence->SetNotes(notes);
    if (!options.backupFolder.empty()) m_sequence->SetBackupFolder(options.backupFolder);
}

CInstallerSession::~CInstallerSession() {
    // The sequence and link go first: they use the ports and the trace.
    m_sequence.reset();
    m_link.reset();
}

}  // namespace qrd
