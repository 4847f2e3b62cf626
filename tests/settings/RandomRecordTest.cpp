// Records of random content, with and without readable blocks: the conversion
// stays inside the two records, seals every block it writes, and a converted
// record converts to itself.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "RecordBuilder.h"
#include "SampleRecords.h"
#include "settings/ConvertSettings.h"
#include "settings/SettingsListing.h"
#include "settings/SettingsModel.h"

namespace qrdtest {
namespace {

// Each record is surrounded by 64 guard bytes on both sides in the test that checks for stray
// writes.
constexpr int kSeeds = 400;
constexpr size_t kGuard = 64;

// Body lengths (without checksum) by version, from the record documentation.
size_t MainLength(uint8_t v) {
    if (v == 13) return 344;
    if (v >= 6) return 334;
    if (v >= 4) return v == 5 ? 378 : 377;
    return v >= 2 ? 336 : 335;
}
size_t PresetLength(uint8_t v) { return v <= 5 ? 49 : 43; }
size_t InputProcLength(uint8_t v) { return v <= 9 ? 81 : (v <= 11 ? 121 : 131); }

// Starts from pure noise and overlays version bytes and, most of the time, checksums. The same
// seed always rebuilds the same record.
class CRandomRecord {
public:
    explicit CRandomRecord(unsigned seed) : m_rng(seed) {}

    // Roughly half the records take the oldest layout, whose checksums are written high byte
    // first; the others are written low byte first.
    Record Make() {
        Record r;
        for (uint8_t& b : r) b = Byte();
        const bool oldest = Chance(50);
        const Order order = oldest ? Order::HighFirst : Order::LowFirst;
        // Version(5) still yields 6 to 255 one time in ten. So a record built as "oldest" can
        // carry a newer generation byte at 0x600.
        r[0x600] = oldest ? Version(5) : static_cast<uint8_t>(6 + Pick(8));
        Place(
            r, 0x010, Version(13), [](uint8_t) { return size_t{10}; }, order);
        // n (0 to 8) non-zero name bytes, ended by a zero when n < 8. The sealed length n + 1 or 8
        // matches what IdentificationLength expects.
        const size_t n = Pick(9);
        for (size_t k = 0; k < n; ++k) r[0x40 + k] = static_cast<uint8_t>(1 + Pick(255));
        if (n < 8) r[0x40 + n] = 0;
        if (Chance(80))
            SealBlock(r, 0x40, n < 8 ? n + 1 : 8, Chance(50) ? Order::HighFirst : Order::LowFirst);
        // The oldest layout keeps its other blocks at 0x880 and 0x840; newer layouts keep them at
        // 0x060 and 0x140.
        if (oldest) {
            Place(
                r, 0x880, Version(3), [](uint8_t) { return size_t{81}; }, order);
            Place(
                r, 0x840, Version(5), [](uint8_t v) { return size_t{v >= 4 ? 41u : 21u}; }, order);
        } else {
            Place(
                r, 0x060, Version(3), [](uint8_t) { return size_t{23}; }, order);
            Place(
                r, 0x140, Version(3), [](uint8_t v) { return size_t{v == 3 ? 144u : 132u}; },
                order);
        }
        // The main block at 0x600 is placed last: its version byte is the generation.
        for (size_t main : {0x200, 0x400, 0x600}) {
            // The other two main blocks get independent versions up to 13, so one record can mix
            // generations.
            const uint8_t version = main == 0x600 ? r[0x600] : Version(13);
            Place(r, main, version, MainLength, order);
            Place(r, main + 0x1C0, Version(13), PresetLength, order);
            // An input-processing block is placed only after a main block whose version is above
            // 5.
            if (version > 5) Place(r, main + 0x600, Version(13), InputProcLength, order);
        }
        return r;
    }

private:
    uint8_t Byte() { return static_cast<uint8_t>(m_rng()); }
    size_t Pick(size_t n) { return m_rng() % n; }
    bool Chance(int percent) { return static_cast<int>(m_rng() % 100) < percent; }
    // Mostly an accepted version, sometimes one beyond the last.
    uint8_t Version(int last) {
        // Nine times in ten the result is 0..last. Otherwise it is last + 1 + Pick(255 - last),
        // which lies in last + 1..255.
        return static_cast<uint8_t>(Chance(90) ? Pick(last + 1) : last + 1 + Pick(255 - last));
    }

    template <typename Length>
    void Place(Record& r, size_t offset, uint8_t version, Length length, Order order) {
        r[offset] = version;
        if (Chance(85)) SealBlock(r, offset, length(version), order);
    }

    // Every draw (bytes, choices and versions) comes from this one generator, which makes Make
    // depend only on the seed.
    std::mt19937 m_rng;
};

// Each record is framed by guard bytes. The two buffers use different fill values, so a stray
// write into either one shows up.
struct Guarded {
    std::array<uint8_t, qrd::kSettingsRecordBytes + 2 * kGuard> oldStorage{};
    std::array<uint8_t, qrd::kSettingsRecordBytes + 2 * kGuard> newStorage{};
    std::span<const uint8_t, qrd::kSettingsRecordBytes> Old() const {
        return std::span<const uint8_t, qrd::kSettingsRecordBytes>(oldStorage.data() + kGuard,
                                                                   qrd::kSettingsRecordBytes);
    }
    std::span<uint8_t, qrd::kSettingsRecordBytes> New() {
        return std::span<uint8_t, qrd::kSettingsRecordBytes>(newStorage.data() + kGuard,
                                                             qrd::kSettingsRecordBytes);
    }
    // Checks both ends of both buffers at the same distance k from the edge.
    bool GuardsIntact(uint8_t oldFill, uint8_t newFill) const {
        for (size_t k = 0; k < kGuard; ++k) {
            if (oldStorage[k] != oldFill || oldStorage[oldStorage.size() - 1 - k] != oldFill)
                return false;
            if (newStorage[k] != newFill || newStorage[newStorage.size() - 1 - k] != newFill)
                return false;
        }
        return true;
    }
};

// Uses a new model per call, unlike the shared runModel of the first test.
Record ConvertFresh(const Record& in) {
    qrd::CSettingsModel model;
    Record out{};
    qrd::ConvertSettings(model, in, out);
    return out;
}

TEST(RandomRecords, ConversionStaysInsideTheRecordsAndSealsEveryBlock) {
    qrd::CSettingsModel runModel;  // one model for the whole run, as in the installer
    for (unsigned seed = 1; seed <= kSeeds; ++seed) {
        CRandomRecord random(seed);
        // Every fourth seed skips Make and is overwritten below with unstructured noise.
        const Record input = seed % 4 == 0 ? Record{} : random.Make();
        Guarded g;
        g.oldStorage.fill(0xA5);
        g.newStorage.fill(0x5A);
        std::memcpy(g.oldStorage.data() + kGuard, input.data(), input.size());
        if (seed % 4 == 0) {
            std::mt19937 rng(seed);  // plain noise, no structure at all
            for (size_t k = 0; k < input.size(); ++k)
                g.oldStorage[kGuard + k] = static_cast<uint8_t>(rng());
        }
        // Taken after the noise is written, so it holds exactly the bytes the conversion sees.
        const Record before = [&] {
            Record r;
            std::memcpy(r.data(), g.oldStorage.data() + kGuard, r.size());
            return r;
        }();
        // The spans point past the leading guard, so any write outside the record lands in a
        // guard.
        qrd::ConvertSettings(runModel, g.Old(), g.New());
        Record out;
        std::memcpy(out.data(), g.newStorage.data() + kGuard, out.size());

        ASSERT_TRUE(g.GuardsIntact(0xA5, 0x5A)) << "seed " << seed;
        ASSERT_EQ(0, std::memcmp(before.data(), g.oldStorage.data() + kGuard, before.size()))
            << "old record changed, seed " << seed;
        ASSERT_TRUE(AllBlocksSealed(out)) << "seed " << seed;
        // The new buffer started as 0x5A, so this also proves the conversion wrote zero to every
        // byte outside the blocks, except 0x000-0x00F.
        ASSERT_TRUE(OutsideBlocksZero(out)) << "seed " << seed;
    }
}

// Whatever a record holds (assignments 12-15, size code 3, unprintable names),
// its listing names every block of its generation.
TEST(RandomRecords, ListingCoversEveryBlock) {
    // A hundred seeds, producing the same records as the first hundred seeds of the other tests.
    for (unsigned seed = 1; seed <= kSeeds / 4; ++seed) {
        const Record input = CRandomRecord(seed).Make();
        const std::string text = qrd::DescribeSettings(input);
        // The generation is judged by the main block's version byte at 0x600, the same byte Make
        // sets first.
        const bool oldest = input[0x600] <= 5;
        for (const char* offset :
             {"0x010", "0x040", "0x200", "0x3C0", "0x400", "0x5C0", "0x600", "0x7C0"})
            EXPECT_NE(text.find(offset), std::string::npos) << offset << " seed " << seed;
        EXPECT_NE(text.find(oldest ? "0x880" : "0x060"), std::string::npos) << seed;
        EXPECT_NE(text.find(oldest ? "0x840" : "0x140"), std::string::npos) << seed;
    }
}

// Converting twice and three times must agree for every seed, including records that needed
// repair.
TEST(RandomRecords, ConvertedRecordConvertsToItself) {
    int newLayoutRecords = 0;
    for (unsigned seed = 1; seed <= kSeeds; ++seed) {
        const Record input = CRandomRecord(seed).Make();
        const Record once = ConvertFresh(input);
        const Record twice = ConvertFresh(once);
        const Record thrice = ConvertFresh(twice);
        // Old layouts and repairs settle after one pass through the new layout.
        ASSERT_EQ(twice, thrice) << "seed " << seed;
        // A record whose main blocks all had the new layout is read and written back
        // as it is, identification block apart.
        const bool allNew = input[0x200] >= 6 && input[0x400] >= 6 && input[0x600] >= 6;
        // Only records whose three main versions are all 6 or more are compared byte for byte
        // after the first pass.
        if (!allNew) continue;
        ++newLayoutRecords;
        for (size_t k = 0; k < once.size(); ++k) {
            // Skips 0x40-0x49, the eight identification bytes and their two checksum bytes.
            if (k >= 0x40 && k < 0x4A) continue;
            ASSERT_EQ(once[k], twice[k]) << "seed " << seed << " offset " << k;
        }
    }
    // kSeeds / 10 is 40, so at least 41 seeds must reach the byte comparison.
    EXPECT_GT(newLayoutRecords, kSeeds / 10);
}

}  // namespace
}  // namespace qrdtest
