/*
 * Wraps another port provider and records, per COM name, the reason its latest open failed,
 * clearing that entry when an open succeeds. PassedOverPorts then reports the listed ports that
 * were refused, in COM order, and Clear starts the record afresh.
 */
#include "app/RecordingPortProvider.h"

#include "platform/PortList.h"

namespace qrd {

std::unique_ptr<ISerialPort> CRecordingPortProvider::Open(const std::string& comName,
                                                          OpenError& error) {
    error = OpenError::None;
    auto port = m_inner.Open(comName, error);
    if (!port && error == OpenError::NotPseudoTerminal) m_refusedNonPseudoTerminal = true;
    if (port) {
        m_failedOpens.erase(comName);
    } else {
        // A failed open that left no reason is recorded as Other, so every entry has a reason to
        // describe.
        m_failedOpens[comName] = error == OpenError::None ? OpenError::Other : error;
    }
    return port;
}

std::vector<std::string> CRecordingPortProvider::PassedOverPorts() const {
    std::vector<std::string> lines;
    for (int number = 1; number <= kMaxComPorts; ++number) {
        const std::string comName = "COM" + std::to_string(number);
        const auto failed = m_failedOpens.find(comName);
        if (failed == m_failedOpens.end()) continue;
        const size_t index = static_cast<size_t>(number) - 1;
        // COM numbers map to list entries from zero, so COM1 is m_paths[0].
        if (index >= m_paths.size() || m_paths[index].empty()) continue;
        const std::string& path = m_paths[index];
        // A fixed COM list (Windows) names ports that may never have existed.
        if (path == comName && failed->second == OpenError::NoSuchPort) continue;
        const std::string name = path == comName ? comName : comName + " (" + path + ")";
        lines.push_back(name + " could not be opened: " + DescribeOpenError(failed->second));
    }
    return lines;
}

}  // namespace qrd
