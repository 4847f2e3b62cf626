/*
 * Keeps one settings transfer in a fixed-size binary file and reads it back. EncodeJournal places
 * the signature, format version, state, board code, read time and both records at fixed offsets,
 * then appends a CRC-32 of every byte before it. DecodeJournal checks signature, size, CRC, format
 * version and state in that order, and fills the journal only when all of them pass.
 * LoadJournalFile adds file reading and a refusal message naming the file. JournalMatchesUnit
 * tests a unit's memory against both records, and DescribeJournal renders the journal as text.
 */
#include "settings/SettingsJournal.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iterator>

#include "settings/SettingsListing.h"

namespace qrd {

namespace {

// These eight bytes open every journal. HasJournalSignature tests them first, so an unrelated file
// is refused as "not a settings journal" rather than as a torn one.
constexpr std::array<uint8_t, 8> kMagic = {'Q', 'R', 'D', '2', '0', 'S', 'J', 0x1A};
constexpr uint16_t kFormatVersion = 1;

// Offsets of the fields in the file, all numbers little-endian.
constexpr size_t kVersionAt = 8;
// File layout: signature at 0-7, format version at 8-9, state at 10, board at 11, read time at
// 12-19, old record from 20, new record right after it, and the CRC in the last four bytes.
constexpr size_t kStateAt = 10;
constexpr size_t kBoardAt = 11;
constexpr size_t kTimeAt = 12;
constexpr size_t kOldAt = 20;
constexpr size_t kNewAt = kOldAt + kSettingsRecordBytes;
constexpr size_t kCrcAt = kNewAt + kSettingsRecordBytes;
static_assert(kCrcAt + 4 == kJournalFileBytes);

// Builds the byte table at compile time. Entry n is n passed through eight reflected shift-and-xor
// steps with polynomial 0xEDB88320, so Crc32 needs one lookup per byte.
constexpr std::array<uint32_t, 256> MakeCrcTable() {
    std::array<uint32_t, 256> table{};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}
constexpr std::array<uint32_t, 256> kCrcTable = MakeCrcTable();

// Writes the low byte first. For example, 0x0102 over 2 bytes gives out[at] = 0x02 and out[at+1] =
// 0x01. The caller keeps at + bytes within out.
void PutLe(std::vector<uint8_t>& out, size_t at, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out[at + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
}

// The inverse of PutLe: byte i is shifted left by 8*i, so the byte at `at` is the least
// significant.
uint64_t GetLe(std::span<const uint8_t> in, size_t at, int bytes) {
    uint64_t value = 0;
    for (int i = 0; i < bytes; ++i) value |= uint64_t{in[at + static_cast<size_t>(i)]} << (8 * i);
    return value;
}

const char* StateName(JournalState state) {
    switch (state) {
        case JournalState::Read: return "read, not yet written";
        case JournalState::Written: return "written, end check pending";
        case JournalState::Done: return "done";
    }
    // Reached only for a value outside the three enumerators. DecodeJournal refuses such states,
    // so a decoded journal never reaches it.
    return "?";
}

}  // namespace

uint32_t Crc32(std::span<const uint8_t> bytes) {
    // Starts from all ones and inverts at the end, so an empty span gives 0.
    uint32_t c = 0xFFFFFFFFu;
    for (uint8_t b : bytes) c = kCrcTable[(c ^ b) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

std::vector<uint8_t> EncodeJournal(const SettingsJournal& journal) {
    std::vector<uint8_t> out(kJournalFileBytes, 0);
    std::copy(kMagic.begin(), kMagic.end(), out.begin());
    PutLe(out, kVersionAt, kFormatVersion, 2);
    out[kStateAt] = static_cast<uint8_t>(journal.state);
    out[kBoardAt] = journal.dspBoard;
    PutLe(out, kTimeAt, static_cast<uint64_t>(journal.readTimeMs), 8);
    std::copy(journal.oldRecord.begin(), journal.oldRecord.end(), out.begin() + kOldAt);
    std::copy(journal.newRecord.begin(), journal.newRecord.end(), out.begin() + kNewAt);
    // The CRC is computed last, over bytes 0 to kCrcAt - 1, so it covers every field and both
    // records.
    PutLe(out, kCrcAt, Crc32(std::span(out).first(kCrcAt)), 4);
    return out;
}

bool HasJournalSignature(std::span<const uint8_t> bytes) {
    return bytes.size() >= kMagic.size() && std::equal(kMagic.begin(), kMagic.end(), bytes.begin());
}

bool DecodeJournal(std::span<const uint8_t> bytes, SettingsJournal& journal, std::string& reason) {
    if (!HasJournalSignature(bytes)) {
        reason = "not a settings journal";
        return false;
    }
    if (bytes.size() != kJournalFileBytes) {
        reason = bytes.size() < kJournalFileBytes ? "truncated" : "longer than a journal";
        return false;
    }
    // The CRC is compared before the format version and the state, so a torn or edited file is
    // reported as such rather than by a field it happened to corrupt.
    if (GetLe(bytes, kCrcAt, 4) != Crc32(bytes.first(kCrcAt))) {
        reason = "its check value does not match its content (torn or edited)";
        return false;
    }
    if (GetLe(bytes, kVersionAt, 2) != kFormatVersion) {
        reason = "written in another format version";
        return false;
    }
    const uint8_t state = bytes[kStateAt];
    // Only 1 to 3 are accepted, so a zero state byte is refused. The journal is assigned only
    // after this last check, and a refused file leaves it untouched.
    if (state < static_cast<uint8_t>(JournalState::Read) ||
        state > static_cast<uint8_t>(JournalState::Done)) {
        reason = "unknown transfer state";
        return false;
    }
    journal.state = static_cast<JournalState>(state);
    journal.dspBoard = bytes[kBoardAt];
    journal.readTimeMs = static_cast<int64_t>(GetLe(bytes, kTimeAt, 8));
    std::copy_n(bytes.begin() + kOldAt, kSettingsRecordBytes, journal.oldRecord.begin());
    std::copy_n(bytes.begin() + kNewAt, kSettingsRecordBytes, journal.newRecord.begin());
    return true;
}

bool LoadJournalFile(const std::filesystem::path& path, SettingsJournal& journal,
                     std::string& message) {
    std::string reason;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        reason = "it cannot be read";
    } else {
        // One byte more than a journal is enough to tell a longer file.
        std::vector<uint8_t> bytes(kJournalFileBytes + 1);
        // A short file sets eof and fail but not bad, so it falls through to gcount. A file one
        // byte too long yields kJournalFileBytes + 1 bytes, which DecodeJournal reports as longer.
        in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (in.bad()) {
            reason = "it cannot be read";
        } else {
            bytes.resize(static_cast<size_t>(in.gcount()));
            if (DecodeJournal(bytes, journal, reason)) return true;
        }
    }
    // Every failure path ends here, either with the open or read failure or with DecodeJournal's
    // reason.
    message = "Settings journal " + path.string() + " refused: " + reason +
              "; nothing from it is written to a unit";
    return false;
}

bool JournalMatchesUnit(const SettingsJournal& journal, std::span<const uint8_t> unit, int known) {
    // known is clipped to the unit's size. Bytes 0 and 1 are skipped because programming changes
    // the marker.
    const int end = std::min<int>(known, static_cast<int>(unit.size()));
    for (int i = kCodeValidMarkerBytes; i < end; ++i) {
        const auto at = static_cast<size_t>(i);
        const uint8_t now = unit[at];
        if (now == journal.oldRecord[at]) continue;
        // A byte may equal its new value only at a write address. Anywhere else, any difference
        // from the old record fails the match.
        if (IsSettingsWriteAddress(i) && now == journal.newRecord[at]) continue;
        return false;
    }
    // When end is 2 or less, nothing was compared, so the result is false rather than a match.
    return end > kCodeValidMarkerBytes;
}

std::string DescribeJournal(const SettingsJournal& journal) {
    char when[40] = "?";
    // Milliseconds are truncated to whole seconds. If conversion fails, when keeps "?".
    const std::time_t t = static_cast<std::time_t>(journal.readTimeMs / 1000);
    std::tm utc{};
#ifdef _WIN32
    const bool haveTime = gmtime_s(&utc, &t) == 0;
#else
    const bool haveTime = gmtime_r(&t, &utc) != nullptr;
#endif
    if (haveTime) std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S UTC", &utc);
    int differing = 0;
    // Counts only write addresses where the two records differ, so changes elsewhere never count.
    for (int i = 0; i < kSettingsRecordBytes; ++i)
        if (IsSettingsWriteAddress(i) && journal.oldRecord[static_cast<size_t>(i)] !=
                                             journal.newRecord[static_cast<size_t>(i)])
            ++differing;
    std::string text = "Settings journal\n";
    text += "state: " + std::string(StateName(journal.state)) + "\n";
    text += "read: " + std::string(when) + "\n";
    text += "DSP board code: " + std::to_string(journal.dspBoard) + "\n";
    text += "bytes the conversion changes: " + std::to_string(differing) + "\n";
    text += "\n== Record as read from the unit ==\n";
    text += DescribeSettings(journal.oldRecord);
    text += "\n== Converted record ==\n";
    text += DescribeSettings(journal.newRecord);
    return text;
}

}  // namespace qrd
