// A progress bar nobody looks at, for tests and benchmarks that drive long operations.
#pragma once

#include "link/Progress.h"

namespace qrdtest {

class CNoProgress : public qrd::IProgress {
public:
    void SetRange(int, int) override {}
    void SetPos(int) override {}
    void Show() override {}
    void Hide() override {}
};

}  // namespace qrdtest
