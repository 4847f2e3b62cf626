// Runs build/qrd20-sim on a pseudo-terminal for tests that use the real serial layer.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace qrdtest {

class CSimProcess {
public:
    // Starts the simulator with a link and a state folder in a fresh temporary folder
    // (or the given state folder, which then outlives this object) plus extraArgs.
    explicit CSimProcess(std::vector<std::string> extraArgs = {}, std::string stateDir = {});
    ~CSimProcess();
    CSimProcess(const CSimProcess&) = delete;
    CSimProcess& operator=(const CSimProcess&) = delete;

    // Starts it again (after Stop) on the same link and state folder.
    bool Start(std::vector<std::string> extraArgs = {});
    // SIGTERM and wait: the unit saves its memories and counters and removes the link.
    void Stop();
    bool Running() const { return m_pid > 0; }

    const std::string& LinkPath() const { return m_link; }
    const std::string& StateDir() const { return m_stateDir; }
    // A counter from the state folder (0 when absent). Current after Stop(), or once
    // the line has been quiet for 200 ms while running.
    uint64_t ReadCounter(const std::string& name) const;

private:
    std::string m_tempDir;
    std::string m_link;
    std::string m_stateDir;
    pid_t m_pid = -1;
};

}  // namespace qrdtest
