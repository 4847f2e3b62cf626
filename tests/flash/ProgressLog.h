// A progress bar for the flash tests that records what the operations did with it.
#pragma once

#include <string>
#include <vector>

#include "link/Progress.h"

namespace qrdtest {

class CProgressLog : public qrd::IProgress {
public:
    void SetRange(int low, int high) override {
        calls.push_back("range " + std::to_string(low) + " " + std::to_string(high));
    }
    void SetPos(int pos) override {
        lastPos = pos;
        ++positions;
    }
    void Show() override {
        visible = true;
        calls.push_back("show");
    }
    void Hide() override {
        visible = false;
        calls.push_back("hide");
    }
    std::vector<std::string> calls;
    int lastPos = -1;
    int positions = 0;
    bool visible = false;
};

}  // namespace qrdtest
