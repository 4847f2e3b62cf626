// Any 4096-byte settings record, converted and then converted again with the same
// model (as a unit whose settings were already converted would be), and both listed.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "settings/ConvertSettings.h"
#include "settings/SettingsListing.h"
#include "settings/SettingsModel.h"

namespace {
using Record = std::array<uint8_t, qrd::kSettingsRecordBytes>;
constexpr uint8_t kErased = 0xFF;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Record record;
    record.fill(kErased);  // a short input reads as an erased rest
    std::copy_n(data, std::min(size, record.size()), record.begin());
    qrd::CSettingsModel model;
    Record once{};
    Record twice{};
    qrd::ConvertSettings(model, record, once);
    qrd::ConvertSettings(model, once, twice);
    const std::string before = qrd::DescribeSettings(record);
    const std::string after = qrd::DescribeSettings(twice);
    return before.empty() || after.empty() ? -1 : 0;
}
