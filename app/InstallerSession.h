// Everything one run of the installer needs behind either front end: the port
// list and provider, the optional byte trace, the device link and the sequence.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/InstallSequence.h"
#include "app/InstallerOptions.h"
#include "app/RecordingPortProvider.h"
#include "app/TraceFile.h"
#include "link/DeviceLink.h"

namespace qrd {

// True when the carried images are generated stand-ins: such a build only talks to
// simulated units (pseudo-terminals).
bool DevelopmentPayload();

class CInstallerSession {
public:
    CInstallerSession(const InstallerOptions& options, ISequenceView& view,
                      ISequenceNotes* notes = nullptr);
    ~CInstallerSession();
    CInstallerSession(const CInstallerSession&) = delete;
    CInstallerSession& operator=(const CInstallerSession&) = delete;

    CDeviceLink& Link() { return *m_link; }
    CInstallSequence& Sequence() { return *m_sequence; }
    // "COM1 (/dev/ttyUSB0)": a port name of the link with the device path behind it.
    std::string DescribePort(const std::string& comName) const;
    // The ports of the last search that could not be opened, one line each with the reason.
    std::vector<std::string> PassedOverPorts() const { return m_ports->PassedOverPorts(); }
    // Non-empty when a trace was asked for but its file could not be created.
    const std::string& TraceError() const { return m_traceError; }

private:
    std::vector<std::string> m_paths;  // COM1, COM2, ... in order
    std::unique_ptr<CRecordingPortProvider> m_ports;
    CTraceFile m_trace;
    std::string m_traceError;
    std::unique_ptr<CDeviceLink> m_link;
    std::unique_ptr<CInstallSequence> m_sequence;
};

}  // namespace qrd
