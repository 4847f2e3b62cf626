// Any bytes as a settings journal file: refused with a reason, or decoded, listed and
// encoded back to the very same bytes.
#include <algorithm>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "settings/SettingsJournal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> bytes(data, size);
    qrd::SettingsJournal journal;
    std::string reason;
    if (!qrd::DecodeJournal(bytes, journal, reason)) {
        if (reason.empty()) std::abort();
        return 0;
    }
    if (qrd::DescribeJournal(journal).empty()) std::abort();
    const std::vector<uint8_t> again = qrd::EncodeJournal(journal);
    if (!std::equal(again.begin(), again.end(), bytes.begin(), bytes.end())) std::abort();
    return 0;
}
