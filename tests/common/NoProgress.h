// A progress bar nobody looks at, for tests and benchmarks that drive long operations.
#pragma once

#include "link/Progress.h"

namespace qrdtest {

using CNoProgress = qrd::CNoProgress;

}  // namespace qrdtest
