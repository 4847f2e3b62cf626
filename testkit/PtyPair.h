// A pseudo-terminal pair for exercising the real serial port: the test plays the
// unit on the master side while the port under test opens the slave by path.
#pragma once

#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace qrdtest {

class CPtyPair {
public:
    CPtyPair() {
        if (::openpty(&m_master, &m_slave, nullptr, nullptr, nullptr) != 0) return;
        // A fresh pty echoes and maps CR to LF; the unit side wants raw bytes.
        termios tio{};
        ::tcgetattr(m_master, &tio);
        ::cfmakeraw(&tio);
        ::tcsetattr(m_master, TCSANOW, &tio);
        m_slavePath = ::ttyname(m_slave);
    }
    ~CPtyPair() {
        CloseMaster();
        CloseSlave();
    }
    CPtyPair(const CPtyPair&) = delete;
    CPtyPair& operator=(const CPtyPair&) = delete;

    bool IsOpen() const { return m_master >= 0 && !m_slavePath.empty(); }
    const std::string& SlavePath() const { return m_slavePath; }
    int Master() const { return m_master; }
    // The slave descriptor the test itself holds, which keeps the pty from hanging up.
    int Slave() const { return m_slave; }

    void WriteMaster(const std::vector<uint8_t>& bytes) const {
        size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(m_master, bytes.data() + done, bytes.size() - done);
            if (n <= 0) return;
            done += static_cast<size_t>(n);
        }
    }

    // Collects up to count bytes arriving on the master side within timeoutMs.
    std::vector<uint8_t> ReadMaster(size_t count, int timeoutMs) const {
        std::vector<uint8_t> bytes;
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (bytes.size() < count) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                until - std::chrono::steady_clock::now());
            pollfd p{m_master, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
            uint8_t chunk[256];
            const ssize_t n = ::read(m_master, chunk, std::min(sizeof chunk, count - bytes.size()));
            if (n <= 0) break;
            bytes.insert(bytes.end(), chunk, chunk + n);
        }
        return bytes;
    }

    // The rate the slave side was set to, as seen from the master.
    speed_t MasterSeenSpeed() const {
        termios tio{};
        ::tcgetattr(m_master, &tio);
        return ::cfgetospeed(&tio);
    }

    void CloseMaster() {
        if (m_master >= 0) ::close(m_master);
        m_master = -1;
    }
    void CloseSlave() {
        if (m_slave >= 0) ::close(m_slave);
        m_slave = -1;
    }

private:
    int m_master = -1;
    int m_slave = -1;
    std::string m_slavePath;
};

// Wall time and CPU time of the process since construction, in milliseconds.
class CStopwatch {
public:
    CStopwatch() : m_start(std::chrono::steady_clock::now()), m_cpuStart(CpuMs()) {}
    double ElapsedMs() const {
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - m_start)
            .count();
    }
    double CpuUsedMs() const { return CpuMs() - m_cpuStart; }

private:
    static double CpuMs() {
        timespec ts{};
        ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
        return static_cast<double>(ts.tv_sec) * 1000.0 + static_cast<double>(ts.tv_nsec) / 1e6;
    }
    std::chrono::steady_clock::time_point m_start;
    double m_cpuStart;
};

}  // namespace qrdtest
