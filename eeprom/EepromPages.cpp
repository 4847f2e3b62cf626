// Page commands and verified page runs: every page is read back before and after
// it is written, and written only while it differs.
#include <algorithm>
#include <array>
#include <cstdio>

#include "eeprom/EepromCommands.h"
#include "eeprom/EepromDirectory.h"
#include "eeprom/EepromProgrammer.h"
#include "link/DeviceLink.h"

namespace qrd {

namespace {

constexpr int kWritesPerPage = 3;

using Page = std::array<uint8_t, kEepromPageBytes>;
using ReadBuffer = std::array<uint8_t, kEepromPageBytes + 1>;

bool PageInRange(int page) { return page >= 0 && page < kEepromPages; }

// Page k of source; bytes beyond the source are zero. With swap, the two bytes of
// every 16-bit word trade places.
Page BuildPage(Bytes source, size_t k, bool swap) {
    Page page{};
    const size_t base = k * kEepromPageBytes;
    for (size_t j = 0; j < page.size(); ++j) {
        const size_t from = (base + j) ^ (swap ? 1u : 0u);
        page[j] = from < source.size() ? source[from] : 0;
    }
    return page;
}

// Index of the first byte that differs; 0 when the read failed.
size_t FirstDifference(bool readOk, const ReadBuffer& readBack, const Page& page) {
    if (!readOk) return 0;
    const auto mismatch = std::mismatch(page.begin(), page.end(), readBack.begin());
    return static_cast<size_t>(mismatch.first - page.begin());
}

int WriteVerifiedPages(CEepromProgrammer& programmer, int& pageCounter, Bytes source, bool swap) {
    const size_t pages = (source.size() + kEepromPageBytes - 1) / kEepromPageBytes;
    if (pages == 0) return 0;
    for (size_t k = 0; k < pages; ++k) {
        const Page page = BuildPage(source, k, swap);
        ReadBuffer readBack{};
        size_t d =
            FirstDifference(programmer.ReadEepromPage(pageCounter, readBack) != 0, readBack, page);
        for (int writes = 0; d < page.size(); ++writes) {
            if (writes == kWritesPerPage) return 0;
            programmer.WriteEepromPage(pageCounter, page);  // the read-back decides
            readBack.fill(0);
            d = FirstDifference(programmer.ReadEepromPage(pageCounter, readBack) != 0, readBack,
                                page);
        }
        ++pageCounter;
    }
    return 1;
}

}  // namespace

int CEepromProgrammer::WriteEepromPage(int page, std::span<const uint8_t, kEepromPageBytes> data) {
    const CDeviceLink::OperationScope scope(m_link, "WriteEepromPage");
    // Each quarter's write cycle, not the line, holds its acknowledgement back.
    const CDeviceLink::UnitWorkScope work(m_link);
    if (!PageInRange(page)) return 0;  // the page field has four digits
    m_link.SetReadMode(true);
    int acknowledged = 0;
    for (int q = 0; q < kPageQuarters; ++q) {
        std::array<char, kPageWriteCommandBytes + 1> command{};
        int len = std::snprintf(command.data(), command.size(), "%.*s%d%4.4x",
                                static_cast<int>(kCmdPageWrite.size()), kCmdPageWrite.data(), q,
                                static_cast<unsigned>(page));
        for (int i = 0; i < kQuarterBytes; ++i) {
            len += std::snprintf(command.data() + len, command.size() - static_cast<size_t>(len),
                                 "%2.2x", data[static_cast<size_t>(q * kQuarterBytes + i)]);
        }
        command[static_cast<size_t>(len)] = '\n';
        if (!m_link.SendExpectNl(AsBytes({command.data(), kPageWriteCommandBytes}),
                                 kPageWriteLimitMs)) {
            break;
        }
        ++acknowledged;
    }
    m_link.SetReadMode(false);
    return acknowledged == kPageQuarters ? 1 : 0;
}

int CEepromProgrammer::ReadEepromPage(int page, std::span<uint8_t, kEepromPageBytes + 1> buffer) {
    const CDeviceLink::OperationScope scope(m_link, "ReadEepromPage");
    // The page's transfer over the EEPROM's own bus comes before the reply.
    const CDeviceLink::UnitWorkScope work(m_link);
    if (!PageInRange(page)) return 0;
    std::array<char, kPageReadCommandBytes + 1> command{};
    std::snprintf(command.data(), command.size(), "%.*s%4.4x\n",
                  static_cast<int>(kCmdPageRead.size()), kCmdPageRead.data(),
                  static_cast<unsigned>(page));
    const int ok = m_link.SendAndReceive(AsBytes({command.data(), kPageReadCommandBytes}),
                                         kPageReadLimitMs, buffer, kEepromPageBytes);
    m_link.Drain();
    return ok;
}

int CEepromProgrammer::WritePages(int& pageCounter, Bytes source) {
    const CDeviceLink::OperationScope scope(m_link, "WritePages");
    return WriteVerifiedPages(*this, pageCounter, source, false);
}

int CEepromProgrammer::WritePagesSwapped(int& pageCounter, Bytes source) {
    const CDeviceLink::OperationScope scope(m_link, "WritePagesSwapped");
    return WriteVerifiedPages(*this, pageCounter, source, true);
}

}  // namespace qrd
