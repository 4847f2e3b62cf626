// Defaults of the per-input processing records and the old-to-new translation.
#include "settings/InputProcConversion.h"

#include <iterator>

#include "settings/BitFields.h"

namespace qrd {
namespace {

// One 13-byte default record per input index. DefaultInputProc returns these rows, and
// ApplyInputProcDefaults loads them. ConvertOldInputRecord never writes byte 12, so that byte of a
// converted record always keeps the value already in input_proc. That value is either this default
// or whatever was there before.
constexpr InputProcRecord kDefaultInputProc[kInputCount] = {
    {0x1B, 0x62, 0x05, 0x32, 0x00, 0x51, 0x02, 0x04, 0x01, 0x0A, 0x01, 0x0C, 0x00},
    {0x1B, 0x22, 0x01, 0x32, 0x00, 0x51, 0x01, 0x04, 0x01, 0x0A, 0x01, 0x0C, 0x09},
    {0x1B, 0x22, 0x01, 0x32, 0x00, 0x51, 0x01, 0x04, 0x01, 0x0A, 0x01, 0x0C, 0x12},
    {0x1B, 0x22, 0x01, 0x32, 0x00, 0x51, 0x01, 0x04, 0x01, 0x0A, 0x01, 0x0C, 0x1B},
    {0x1B, 0x22, 0x05, 0x32, 0x00, 0x51, 0x02, 0x04, 0x01, 0x0A, 0x01, 0x0C, 0x24},
    {0x1B, 0xA2, 0x05, 0x32, 0x00, 0x51, 0x02, 0x04, 0x01, 0x0A, 0x01, 0x0C, 0x2D},
    {0x1B, 0x22, 0x05, 0x32, 0x00, 0x51, 0x02, 0x04, 0x01, 0x0A, 0x01, 0x0C, 0x36},
    {0x1B, 0x22, 0x05, 0x32, 0x00, 0x51, 0x02, 0x04, 0x01, 0x0A, 0x01, 0x0C, 0x3F},
    {0x1B, 0x22, 0x01, 0x32, 0x00, 0x51, 0x00, 0x04, 0x01, 0x0A, 0x01, 0x0C, 0x1B},
    {0x1B, 0x62, 0x01, 0x32, 0x00, 0x51, 0x02, 0x04, 0x03, 0x0A, 0x01, 0x0C, 0x00},
};

// Default old 8-byte records, loaded next to the new defaults. ReadOldInputProcBlock only
// overwrites some bit fields of each old record, so the other bits come from these rows before
// conversion.
constexpr OldInputProcRecord kDefaultOldInputProc[kInputCount] = {
    {0x1B, 0x62, 0x22, 0x00, 0xB4, 0xD2, 0xD2, 0x25},  // 0
    {0x1B, 0x62, 0x12, 0x00, 0xB4, 0xD2, 0xD2, 0x21},  // 1
    {0x1B, 0x22, 0x12, 0x00, 0xB4, 0xD2, 0xD2, 0x21},  // 2
    {0x1B, 0x22, 0x12, 0x00, 0xB4, 0xD2, 0xD2, 0x21},  // 3
    {0x1B, 0x22, 0x22, 0x00, 0xB4, 0xD2, 0xD2, 0x25},  // 4
    {0x1B, 0xA2, 0x22, 0x00, 0xB4, 0xD2, 0xD2, 0x25},  // 5
    {0x1B, 0x22, 0x22, 0x00, 0xB4, 0xD2, 0xD2, 0x25},  // 6
    {0x1B, 0x22, 0x22, 0x00, 0xB4, 0xD2, 0xD2, 0x25},  // 7
    {0x1B, 0x22, 0x02, 0x00, 0xB4, 0xD2, 0xD2, 0x21},  // 8
    {0x1B, 0x62, 0x02, 0x00, 0xAC, 0xD2, 0xD2, 0x21},  // 9
};

// A pair's index in this table is the 5-bit value written. Callers search for the pair (widened
// code, one flag bit). With Usable codes of 0-4 and 7-14, the pair (7, 1) gives 10 and (4, 1)
// gives 5. A miss returns 20, which is above lastAB (19), so the field stays unchanged.
constexpr RemapPair kRemapAB[] = {
    {0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0},  {4, 1},  {5, 0},  {6, 0},  {6, 2},  {7, 0},
    {7, 1}, {8, 0}, {9, 0}, {9, 1}, {10, 0}, {11, 0}, {12, 0}, {13, 0}, {14, 0}, {15, 0},
};

// Looked up with a limit of kLastUsableCdIndex. Because of that limit, a match on the last two
// entries (indices 17 and 18), or a miss (19), leaves the target field unchanged. For example, (4,
// 3) gives 11 and (0, 5) gives 8.
constexpr RemapPair kRemapCD[] = {
    {0, 0}, {1, 0}, {1, 3}, {2, 0}, {3, 0}, {3, 7}, {0, 3}, {0, 4}, {0, 5}, {0, 6},
    {4, 0}, {4, 3}, {5, 0}, {5, 3}, {6, 0}, {6, 3}, {9, 0}, {7, 0}, {8, 0},
};

// Old 4-bit codes 13-15 widen to 15-17 and fail this test, so the field they feed keeps its
// previous value.
constexpr unsigned kLastUsableCode = 14;
constexpr int kLastUsableCdIndex = 16;
// MapThreeBit turns old values 0-7 into 0, 3, 4, 5, 7, 8, 9, 10. Only old 0-4 give 7 or less and
// fit a 3-bit field. Old 5-7 map to 8-10 and are skipped.
constexpr unsigned kLastThreeBitValue = 7;

// Widens an old 4-bit code to the new numbering.
constexpr unsigned Widen(unsigned x) { return x < 5 ? x : x + 2; }
constexpr bool Usable(unsigned code) { return code <= kLastUsableCode; }
// Maps an old 3-bit code to the new numbering (0, 3-5, 7-10).
constexpr unsigned MapThreeBit(unsigned x) { return x == 0 ? 0 : (x <= 3 ? x + 2 : x + 3); }

// A 3-bit field in bits 7-5 and a 5-bit field in bits 4-0 of a new-record byte.
void SetHigh3(uint8_t& byte, unsigned value) { SetBits(byte, 5, 3, value); }
void SetLow5(uint8_t& byte, unsigned value) { SetBits(byte, 0, 5, value); }
void SetLowNibble(uint8_t& byte, unsigned value) { SetBits(byte, 0, 4, value); }
void SetHighNibble(uint8_t& byte, unsigned value) { SetBits(byte, 4, 4, value); }

// Writes the pair's table index into bits 4-0 only when the pair is found at or before lastIndex.
// Otherwise the byte is left untouched.
void SetLow5FromTable(uint8_t& byte, std::span<const RemapPair> table, unsigned a, unsigned b,
                      int lastIndex) {
    const int index = LookUpPair(table, a, b);
    if (index <= lastIndex) SetLow5(byte, static_cast<unsigned>(index));
}

}  // namespace

// The input index is not checked, so it must lie in 0..kInputCount-1.
const InputProcRecord& DefaultInputProc(int input) { return kDefaultInputProc[input]; }
const OldInputProcRecord& DefaultOldInputProc(int input) { return kDefaultOldInputProc[input]; }

std::span<const RemapPair> RemapTableAB() { return kRemapAB; }
std::span<const RemapPair> RemapTableCD() { return kRemapCD; }

// Linear scan in which the first matching pair wins. The not-found result equals the table length,
// which is larger than every valid index, so callers reject it with a last-index comparison.
int LookUpPair(std::span<const RemapPair> table, unsigned a, unsigned b) {
    for (size_t k = 0; k < table.size(); ++k) {
        if (table[k].first == a && table[k].second == b) return static_cast<int>(k);
    }
    return static_cast<int>(table.size());
}

// Resets both the new and the old form for every input, so partial old blocks and later
// conversions start from known bytes.
void ApplyInputProcDefaults(CSettingsModel& m) {
    for (int i = 0; i < kInputCount; ++i) {
        m.input_proc[i] = kDefaultInputProc[i];
        m.old_input_proc[i] = kDefaultOldInputProc[i];
    }
}

void ConvertOldInputRecords(CSettingsModel& m) {
    for (int i = 0; i < kInputCount; ++i)
        ConvertOldInputRecord(m.old_input_proc[i], m.input_proc[i]);
}

// Converts in place into n. Many fields are written only when the mapped code is usable or found
// in a table, so the rest of n keeps its earlier contents.
void ConvertOldInputRecord(const OldInputProcRecord& o, InputProcRecord& n) {
    const int lastAB = static_cast<int>(std::size(kRemapAB)) - 1;

    n[0] = o[0];
    n[1] = o[1];

    // Example: an old low nibble of 6 widens to 8 and goes into the low nibble of n[3]. An old 13
    // widens to 15 and leaves that nibble as it was.
    const unsigned low2 = Widen(GetBits(o[2], 0, 4));
    if (Usable(low2)) SetLowNibble(n[3], low2);

    SetHigh3(n[6], GetBits(o[3], 0, 1));
    const unsigned k = Widen(GetBits(o[2], 4, 4));
    // Example: a high nibble of 5 in o[2] with bit 0 of o[4] set widens to 7. The pair (7, 1) is
    // at index 10, so bits 4-0 of n[6] become 10.
    if (Usable(k)) SetLow5FromTable(n[6], kRemapAB, k, GetBits(o[4], 0, 1), lastAB);

    // c, the widened high nibble of o[7], feeds both n[3] and n[7], but only in their default
    // cases.
    const unsigned c = Widen(GetBits(o[7], 4, 4));
    // Bits 7-6 of o[5] choose the high nibble of n[3]: 3 gives 14, 1 or 2 gives 4, and 0 falls
    // back to c when it is usable.
    switch (GetBits(o[5], 6, 2)) {
        case 3:
            SetHighNibble(n[3], 14);
            break;
        case 1:
        case 2:
            SetHighNibble(n[3], 4);
            break;
        default:
            if (Usable(c)) SetHighNibble(n[3], c);
            break;
    }

    SetHigh3(n[7], GetBits(o[3], 1, 1));
    const unsigned f = GetBits(o[4], 1, 1);
    // Bits 7-6 of o[6] choose bits 4-0 of n[7]. The value 3 gives 18 or 19 depending on f. The
    // values 1 and 2 look up (4, f), which gives index 4 or 5. The value 0 looks up (c, f).
    switch (GetBits(o[6], 6, 2)) {
        case 3:
            SetLow5(n[7], f ? 19 : 18);
            break;
        case 1:
        case 2:
            SetLow5FromTable(n[7], kRemapAB, 4, f, lastAB);
            break;
        default:
            if (Usable(c)) SetLow5FromTable(n[7], kRemapAB, c, f, lastAB);
            break;
    }

    // Example: old bits 7-5 of 3 map to 5 and land in bits 7-5 of n[9]. An old 5 maps to 8 and
    // leaves n[9] unchanged.
    const unsigned q = MapThreeBit(GetBits(o[3], 5, 3));
    if (q <= kLastThreeBitValue) SetHigh3(n[9], q);

    // The low nibble of n[4] and the high nibble of n[5] are overwritten on every call, whatever
    // their defaults were.
    const unsigned s = GetBits(o[5], 3, 3);
    SetLowNibble(n[4], (s & 3) == 1 ? 4 : 0);
    SetHighNibble(n[5], 5);
    SetHigh3(n[11], (s & 4) ? 3 : 0);

    const unsigned r = MapThreeBit(GetBits(o[4], 5, 3));
    const unsigned t = GetBits(o[6], 3, 3);
    // When bits 4-3 of o[6] equal 3, fixed values are used. Otherwise the pair (4 or 0, r) is
    // looked up. Example: t & 3 == 1 with an old 2 in bits 7-5 of o[4] (r = 4) gives (4, 4), which
    // is absent, so n[9] keeps its bits. With r = 3 the pair (4, 3) gives 11.
    switch (t & 3) {
        case 3:
            SetLow5(n[9], 16);
            SetLow5(n[11], 18);
            break;
        default:
            SetLow5FromTable(n[9], kRemapCD, (t & 3) == 1 ? 4 : 0, r, kLastUsableCdIndex);
            SetLow5(n[11], (t & 4) ? 13 : 12);
            break;
    }

    // v is also the second half of the lookup pair for n[8]. A v of 8-10 matches no pair and
    // leaves bits 4-0 of n[8] alone.
    const unsigned v = MapThreeBit(GetBits(o[3], 2, 3));
    if (v <= kLastThreeBitValue) SetHigh3(n[8], v);

    const unsigned u = GetBits(o[5], 0, 3);
    // Bits 1-0 of o[5] pick the two nibbles: 0 gives 0 and 0, 1 gives 1 and 1, and 2 or 3 give 0
    // and 1.
    switch (u & 3) {
        case 0:
            SetHighNibble(n[4], 0);
            SetLowNibble(n[5], 0);
            break;
        case 1:
            SetHighNibble(n[4], 1);
            SetLowNibble(n[5], 1);
            break;
        default:
            SetHighNibble(n[4], 0);
            SetLowNibble(n[5], 1);
            break;
    }
    SetHigh3(n[10], (u & 4) ? 3 : 0);

    // F is 3 only when v is 7 (old value 4), which makes (3, 7) at index 5 reachable. Otherwise d
    // & 3 of 0 or 2 looks up (0, v). Example: v = 3 gives index 6, and v = 0 gives index 0.
    const unsigned F = v == 7 ? 3 : 0;
    const unsigned d = GetBits(o[6], 0, 3);
    const bool d4 = (d & 4) != 0;
    switch (d & 3) {
        case 0:
            SetLow5FromTable(n[8], kRemapCD, F, v, kLastUsableCdIndex);
            SetLow5(n[10], d4 ? 6 : 0);
            break;
        case 1:
            SetLow5FromTable(n[8], kRemapCD, 1, v, kLastUsableCdIndex);
            SetLow5(n[10], d4 ? 2 : 1);
            break;
        case 2:
            SetLow5FromTable(n[8], kRemapCD, F, v, kLastUsableCdIndex);
            SetLow5(n[10], d4 ? 2 : 1);
            break;
        default:
            SetLow5(n[8], 16);
            SetLow5(n[10], 17);
            break;
    }

    // Only the low nibble of o[7] goes into n[2]; its high nibble went into c.
    n[2] = o[7] & 0x0F;
}

}  // namespace qrd
