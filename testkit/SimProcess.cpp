// Starting and stopping the simulator program; it reports readiness by creating the link.
#include "testkit/SimProcess.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#ifndef QRD_SIM_PROGRAM
#error "QRD_SIM_PROGRAM must name the simulator program"
#endif

namespace qrdtest {

namespace {

constexpr auto kPollStep = std::chrono::milliseconds(10);
constexpr int kStartSteps = 500;  // 5 s for the link to appear
constexpr int kStopSteps = 500;   // 5 s for a clean exit before SIGKILL

// This polls without blocking every 10 ms, up to steps times. It returns true only once this pid
// has been reaped, so false means the child may still be running.
bool Reap(pid_t pid, int steps) {
    for (int i = 0; i < steps; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) return true;
        std::this_thread::sleep_for(kPollStep);
    }
    return false;
}

}  // namespace

CSimProcess::CSimProcess(std::vector<std::string> extraArgs, std::string stateDir) {
    // mkdtemp fills in the X's in place. On failure m_tempDir stays empty, and Start then refuses
    // to run.
    char pattern[] = "/tmp/qrdsim-XXXXXX";
    if (mkdtemp(pattern) != nullptr) m_tempDir = pattern;
    m_link = m_tempDir + "/ttyQRD";
    // A state folder supplied by the caller lies outside m_tempDir, so the destructor's remove_all
    // leaves it in place.
    m_stateDir = stateDir.empty() ? m_tempDir + "/state" : std::move(stateDir);
    Start(std::move(extraArgs));
}

CSimProcess::~CSimProcess() {
    Stop();
    std::error_code ec;
    if (!m_tempDir.empty()) std::filesystem::remove_all(m_tempDir, ec);
}

bool CSimProcess::Start(std::vector<std::string> extraArgs) {
    if (m_pid > 0 || m_tempDir.empty()) return false;
    // A link left by a killed run must not pass for the new one's.
    unlink(m_link.c_str());
    std::vector<std::string> args = {QRD_SIM_PROGRAM, "--link", m_link, "--state-dir", m_stateDir};
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());
    std::vector<char*> argv;
    // argv points into the strings in args, so args must stay alive and unchanged until execv.
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        execv(argv[0], argv.data());
        // _exit skips the atexit handlers and stream flushing that the child shares with the
        // parent. Status 127 marks a failed exec.
        _exit(127);
    }
    if (pid < 0) return false;
    m_pid = pid;
    // This waits up to 500 × 10 ms for the link. A child that exits first ends the wait with
    // failure at once, and on timeout the child is stopped.
    for (int i = 0; i < kStartSteps; ++i) {
        std::error_code ec;
        if (std::filesystem::exists(m_link, ec)) return true;
        if (waitpid(m_pid, nullptr, WNOHANG) == m_pid) {  // it gave up
            m_pid = -1;
            return false;
        }
        std::this_thread::sleep_for(kPollStep);
    }
    Stop();
    return false;
}

void CSimProcess::Stop() {
    if (m_pid <= 0) return;
    kill(m_pid, SIGTERM);
    // If the child is not reaped within kStopSteps polls, SIGKILL and a blocking waitpid follow,
    // so after Stop the pid is always reaped.
    if (!Reap(m_pid, kStopSteps)) {
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
    }
    m_pid = -1;
}

uint64_t CSimProcess::ReadCounter(const std::string& name) const {
    std::ifstream in(m_stateDir + "/counters.txt");
    std::string key;
    uint64_t value = 0;
    // The file is read as whitespace-separated name and value pairs. The first matching name wins,
    // and a missing file or a parse stop yields 0.
    while (in >> key >> value) {
        if (key == name) return value;
    }
    return 0;
}

}  // namespace qrdtest
