// Everything one run of the installer needs behind any front end: the port list
// and provider, the optional byte trace, the device link, the sequence and the
// recorder that adds each press to the history. A new option or a new front end
// touches this one place.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/InstallSequence.h"
#include "app/InstallerOptions.h"
#include "app/PressRecorder.h"
#include "app/RecordingPortProvider.h"
#include "app/StoppablePorts.h"
#include "app/TraceFile.h"
#include "link/DeviceLink.h"
#include "platform/Clock.h"

namespace qrd {

// True when the carried images are generated stand-ins: such a build only talks to
// simulated units (pseudo-terminals).
bool DevelopmentPayload();

class CInstallerSession {
public:
    // The ports searched are the list the options and the system give.
    CInstallerSession(const InstallerOptions& options, ISequenceView& view,
                      ISequenceNotes* notes = nullptr);
    // The ports are the caller's (simulated units, test ports); the rest as above.
    CInstallerSession(IPortProvider& ports, IClock& clock, const InstallerOptions& options,
                      ISequenceView& view, ISequenceNotes* notes = nullptr);
    ~CInstallerSession();
    CInstallerSession(const CInstallerSession&) = delete;
    CInstallerSession& operator=(const CInstallerSession&) = delete;

    CDeviceLink& Link() { return *m_link; }
    CInstallSequence& Sequence() { return *m_sequence; }
    // The view the sequence reports to (the history's recorder in front of the front end's).
    ISequenceView& View() { return *m_recorder; }
    // "COM1 (/dev/ttyUSB0)": a port name of the link with the device path behind it.
    std::string DescribePort(const std::string& comName) const;
    // The device path behind a port name of the link; empty when it is the name itself.
    std::string PortDevice(const std::string& comName) const;
    // Each press's history record, and whether it reached the history file.
    const CPressRecorder& History() const { return *m_recorder; }
    // The ports of the last search that could not be opened, one line each with the reason.
    std::vector<std::string> PassedOverPorts() const { return m_ports->PassedOverPorts(); }
    // Non-empty when a trace was asked for but its file could not be created.
    const std::string& TraceError() const { return m_traceError; }
    // The trace the front end records its status lines in; null without one.
    CTraceFile* Trace() { return m_trace.IsOpen() ? &m_trace : nullptr; }
    // From any thread: no port opens any more and every open port fails its next
    // call, so that a sequence running on another thread ends soon. Cannot be undone.
    void StopPorts() { m_stoppable->Stop(); }

private:
    void Assemble(IPortProvider& ports, IClock& clock, const InstallerOptions& options,
                  ISequenceView& view, ISequenceNotes* notes);

    std::vector<std::string> m_paths;  // COM1, COM2, ... in order
    std::unique_ptr<CRecordingPortProvider> m_ports;
    std::unique_ptr<CStoppablePortProvider> m_stoppable;
    CTraceFile m_trace;
    std::string m_traceError;
    std::unique_ptr<CDeviceLink> m_link;
    std::unique_ptr<CPressRecorder> m_recorder;  // the sequence's view and notes
    std::unique_ptr<CInstallSequence> m_sequence;
};

}  // namespace qrd
