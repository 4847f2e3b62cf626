// Image writers: each records its directory entry, then writes its pages.
#include <algorithm>
#include <vector>

#include "eeprom/BlockPacker.h"
#include "eeprom/EepromDirectory.h"
#include "eeprom/EepromProgrammer.h"
#include "link/DeviceLink.h"

namespace qrd {

namespace {
// What the packer's caller has always provided; MaxPackedBytes covers the rest.
constexpr size_t kPackSlackBytes = 12;
}  // namespace

int CEepromProgrammer::WriteImage(int& pageCounter, Bytes source) {
    const CDeviceLink::OperationScope scope(m_link, "WriteImage");
    if (!PutDirectoryEntry(m_directory, m_directoryPos, pageCounter,
                           static_cast<int>(source.size()))) {
        return 0;
    }
    return WritePages(pageCounter, source);
}

int CEepromProgrammer::WritePackedImage(int& pageCounter, Bytes source, IProgress& progress) {
    const CDeviceLink::OperationScope scope(m_link, "WritePackedImage");
    // Sized by the worst case, so a block that does not shrink cannot overrun it.
    std::vector<uint8_t> output(
        std::max(source.size() + kPackSlackBytes, BlockPacker::MaxPackedBytes(source.size())));
    int packedLength = 0;
    int peakMem = 0;
    // A refused block leaves packedLength at 0, and the page run below fails on it.
    const int packed = BlockPacker::PackQuiet(source, output, source.size(), packedLength,
                                              BlockPacker::kInstallerLevel, peakMem);
    // The packer's memory line goes between bar updates, never into the bar's line.
    if (packed == BlockPacker::kPacked) progress.ShowLine(BlockPacker::MemoryLine(peakMem));
    if (!PutDirectoryEntry(m_directory, m_directoryPos, pageCounter, packedLength)) return 0;
    return WritePages(pageCounter, Bytes(output).first(static_cast<size_t>(packedLength)));
}

}  // namespace qrd
