#include "app/RecordingPortProvider.h"

namespace qrd {

std::unique_ptr<ISerialPort> CRecordingPortProvider::Open(const std::string& comName,
                                                          OpenError& error) {
    error = OpenError::None;
    auto port = m_inner->Open(comName, error);
    if (!port && error == OpenError::NotPseudoTerminal) m_refusedNonPseudoTerminal = true;
    return port;
}

}  // namespace qrd
