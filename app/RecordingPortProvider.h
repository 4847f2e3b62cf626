// A port provider that passes every open through and remembers which were
// refused because a development build only talks to simulated units.
#pragma once

#include <memory>
#include <string>

#include "platform/SerialPort.h"

namespace qrd {

class CRecordingPortProvider : public IPortProvider {
public:
    explicit CRecordingPortProvider(std::unique_ptr<IPortProvider> inner)
        : m_inner(std::move(inner)) {}

    std::unique_ptr<ISerialPort> Open(const std::string& comName, OpenError& error) override;

    bool RefusedNonPseudoTerminal() const { return m_refusedNonPseudoTerminal; }
    void Clear() { m_refusedNonPseudoTerminal = false; }

private:
    std::unique_ptr<IPortProvider> m_inner;
    bool m_refusedNonPseudoTerminal = false;
};

}  // namespace qrd
