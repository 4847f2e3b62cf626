// The progress bar as the long device operations drive it; each front end implements it.
#pragma once

#include <cstdio>
#include <string>

namespace qrd {

// What a long operation's range counts, so that a front end can name its rate.
enum class ProgressUnit { Bytes, Pages };

class IProgress {
public:
    virtual ~IProgress() = default;
    // Every long operation names its unit before it sets its range.
    virtual void SetUnit(ProgressUnit /*unit*/) {}
    virtual void SetRange(int low, int high) = 0;
    virtual void SetPos(int pos) = 0;
    virtual void Show() = 0;
    virtual void Hide() = 0;
    // A diagnostic line of its own between progress updates (the packer's memory line);
    // a front end without a terminal line of its own leaves it on standard output.
    virtual void ShowLine(const std::string& line) {
        std::printf("%s\n", line.c_str());
        std::fflush(stdout);
    }
};

// A bar nobody looks at: an operation run inside another's session, tests, benchmarks.
class CNoProgress final : public IProgress {
public:
    void SetRange(int, int) override {}
    void SetPos(int) override {}
    void Show() override {}
    void Hide() override {}
};

}  // namespace qrd
