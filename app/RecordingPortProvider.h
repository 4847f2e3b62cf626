// A port provider that passes every open through and remembers which were
// refused: because a development build only talks to simulated units, and each
// port of the list that could not be opened, with the reason, for the user.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/SerialPort.h"

namespace qrd {

class CRecordingPortProvider : public IPortProvider {
public:
    // paths: the port list behind COM1, COM2, ..., to name the ports in the reasons.
    explicit CRecordingPortProvider(std::unique_ptr<IPortProvider> inner,
                                    std::vector<std::string> paths = {})
        : m_owned(std::move(inner)), m_inner(*m_owned), m_paths(std::move(paths)) {}
    // Passes through to ports the caller keeps.
    explicit CRecordingPortProvider(IPortProvider& inner, std::vector<std::string> paths = {})
        : m_inner(inner), m_paths(std::move(paths)) {}

    std::unique_ptr<ISerialPort> Open(const std::string& comName, OpenError& error) override;

    bool RefusedNonPseudoTerminal() const { return m_refusedNonPseudoTerminal; }
    // One line per listed port whose last open since Clear failed, in COM order:
    // "COM1 (/dev/ttyUSB0) could not be opened: port is in use by another program".
    // COM numbers without a list entry are no ports and are left out.
    std::vector<std::string> PassedOverPorts() const;
    void Clear() {
        m_refusedNonPseudoTerminal = false;
        m_failedOpens.clear();
    }

private:
    std::unique_ptr<IPortProvider> m_owned;
    IPortProvider& m_inner;
    std::vector<std::string> m_paths;
    bool m_refusedNonPseudoTerminal = false;
    std::map<std::string, OpenError> m_failedOpens;  // by COM name
};

}  // namespace qrd
