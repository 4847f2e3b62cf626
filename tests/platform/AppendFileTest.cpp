// Lines appended by several processes at once, as installers on two ports append to
// the one history file: every line arrives whole, and a writer waits for another's lock.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "platform/AppendFile.h"

namespace {

namespace fs = std::filesystem;

class AppendFile : public ::testing::Test {
protected:
    void SetUp() override {
        m_folder = fs::path(::testing::TempDir()) /
                   ("qrd-append-" + std::to_string(getpid()) + "-" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_folder);
        fs::create_directories(m_folder);
        m_path = m_folder / "history.jsonl";
    }
    void TearDown() override { fs::remove_all(m_folder); }
    std::string Contents() const {
        std::ifstream in(m_path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    // Runs body in a child process; its exit status is 0 when body returned true.
    static pid_t Spawn(const std::function<bool()>& body) {
        const pid_t pid = ::fork();
        if (pid == 0) ::_exit(body() ? 0 : 1);
        return pid;
    }
    static bool Exited0(pid_t pid) {
        int status = 0;
        return ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

    fs::path m_folder;
    fs::path m_path;
};

// Line i of writer k: its numbers, then a run of the writer's letter longer than a pipe
// buffer, so that no smaller unit of atomicity could keep it whole by chance.
std::string LineOf(int k, int i) {
    return "W" + std::to_string(k) + " " + std::to_string(i) + " " +
           std::string(4096 + 997 * static_cast<size_t>(k), static_cast<char>('a' + k));
}

TEST_F(AppendFile, ProcessesAppendingAtOnceKeepEveryLineWholeAndInTheirOrder) {
    constexpr int kWriters = 4;
    constexpr int kLines = 250;
    // The writers start together when the pipe is closed.
    int gate[2];
    ASSERT_EQ(::pipe(gate), 0);
    std::vector<pid_t> writers;
    for (int k = 0; k < kWriters; ++k) {
        writers.push_back(Spawn([&, k] {
            ::close(gate[1]);
            char byte;
            (void)::read(gate[0], &byte, 1);
            for (int i = 0; i < kLines; ++i) {
                std::string error;
                if (!qrd::AppendLineToFile(m_path, LineOf(k, i), error)) return false;
            }
            return true;
        }));
        ASSERT_GT(writers.back(), 0);
    }
    ::close(gate[0]);
    ::close(gate[1]);
    for (pid_t pid : writers) EXPECT_TRUE(Exited0(pid));

    std::istringstream lines(Contents());
    std::vector<int> next(kWriters, 0);
    std::string line;
    int count = 0;
    while (std::getline(lines, line)) {
        ++count;
        ASSERT_GE(line.size(), 2u);
        const int k = line[1] - '0';
        ASSERT_TRUE(k >= 0 && k < kWriters) << "line " << count;
        ASSERT_EQ(line, LineOf(k, next[k])) << "line " << count;
        ++next[k];
    }
    EXPECT_EQ(count, kWriters * kLines);
}

TEST_F(AppendFile, AWriterWaitsForTheLockAndKeepsAnUnfinishedLineApart) {
    // Another installer holds the lock and has written part of a line.
    const int holder = ::open(m_path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    const pid_t writer = Spawn([&] {
        ::close(holder);  // the lock stays with the holder's descriptor only
        std::string error;
        return qrd::AppendLineToFile(m_path, "{\"second\":2}", error) == 1;
    });
    ASSERT_GT(writer, 0);
    // Time for a writer that ignored the lock to have written.
    ::usleep(200 * 1000);
    EXPECT_EQ(Contents(), "");
    const std::string piece = "{\"first\":";
    ASSERT_EQ(::write(holder, piece.data(), piece.size()), static_cast<ssize_t>(piece.size()));
    ::close(holder);  // stops part-way, as a process killed mid-line would
    EXPECT_TRUE(Exited0(writer));
    EXPECT_EQ(Contents(), "{\"first\":\n{\"second\":2}\n");
}

TEST_F(AppendFile, AFileThatCannotBeOpenedIsNamed) {
    const fs::path missing = m_folder / "no-such-folder" / "history.jsonl";
    std::string error;
    EXPECT_EQ(qrd::AppendLineToFile(missing, "{}", error), 0);
    EXPECT_NE(error.find(missing.string()), std::string::npos) << error;
    EXPECT_FALSE(fs::exists(missing));
}

}  // namespace
