// A port provider that can be told to stop: from then on no port opens and every
// call on a port already open fails, so that a running install sequence ends at
// its next port call (used when the user closes the window mid-update).
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "platform/SerialPort.h"

namespace qrd {

class CStoppablePortProvider : public IPortProvider {
public:
    explicit CStoppablePortProvider(IPortProvider& inner);

    std::unique_ptr<ISerialPort> Open(const std::string& comName, OpenError& error) override;

    // Safe to call from any thread; cannot be undone.
    void Stop() { m_stopped->store(true); }
    bool IsStopped() const { return m_stopped->load(); }

private:
    IPortProvider& m_inner;
    // Shared with the ports handed out, which may outlive a provider being torn down.
    std::shared_ptr<std::atomic<bool>> m_stopped = std::make_shared<std::atomic<bool>>(false);
};

}  // namespace qrd
