// Sample settings records built block by block from the record layouts: a version
// byte, the fields, and a 16-bit sum of the block in the generation's byte order.
#include "sim/SampleRecords.h"

#include <array>
#include <string>
#include <string_view>

namespace qrdsim {

namespace {

// A main block sits at each of the three offsets. Its preset block lies 0x1C0 after it and its
// input processing block 0x600 after it, so the main block at 0x600 has presets at 0x7C0 and input
// processing at 0xC00.
constexpr size_t kRecordBytes = 4096;
constexpr size_t kMainOffsets[] = {0x200, 0x400, 0x600};
constexpr size_t kPresetFromMain = 0x1C0;
constexpr size_t kInputProcFromMain = 0x600;

// Each name fits a 7-byte text field, leaving at least one zero byte after it.
constexpr std::array<std::string_view, 10> kInputNames = {"DVD", "CD",  "TAPE", "FM/AM", "TV",
                                                          "SAT", "VCR", "AUX",  "2-Ch",  "6-Ch"};
constexpr std::array<std::string_view, 5> kOutputNames = {"MAIN", "ZONE2", "ZONE3", "HPHONE",
                                                          "RECORD"};

// Writes one block into the record and closes it with its checksum.
class CBlockWriter {
public:
    // The writer keeps a reference, so the record must outlive it. Writes go through at(), which
    // throws std::out_of_range past the record's end.
    CBlockWriter(std::vector<uint8_t>& record, size_t offset, bool highFirst)
        : m_record(record), m_start(offset), m_pos(offset), m_highFirst(highFirst) {}

    // Only the low 8 bits of v are stored.
    void U8(unsigned v) { m_record.at(m_pos++) = static_cast<uint8_t>(v); }
    void U16(unsigned v) {
        if (m_highFirst) {
            U8(v >> 8);
            U8(v & 0xFF);
        } else {
            U8(v & 0xFF);
            U8(v >> 8);
        }
    }
    // The value is stored in 16-bit two's complement. For example, -6 is written as 0xFFFA.
    void S16(int v) { U16(static_cast<unsigned>(v) & 0xFFFF); }
    void U32(uint32_t v) {  // 32-bit fields are low byte first in every generation
        for (int i = 0; i < 4; ++i) U8((v >> (8 * i)) & 0xFF);
    }
    void Zeros(size_t n) {
        for (size_t i = 0; i < n; ++i) U8(0);
    }
    // Shorter text is padded with zeros up to width and longer text is cut off. Text that fills
    // width gets no terminator.
    void Text(std::string_view text, size_t width) {
        for (size_t i = 0; i < width; ++i) U8(i < text.size() ? text[i] : 0);
    }
    size_t Written() const { return m_pos - m_start; }
    void Finish() {
        unsigned sum = 0;
        // The sum covers every byte from the block start, version byte included, up to the
        // checksum itself. For example, bytes 0x05 and 0x02 give the checksum 0x0007.
        for (size_t i = m_start; i < m_pos; ++i) sum += m_record[i];
        U16(sum & 0xFFFF);
    }

private:
    std::vector<uint8_t>& m_record;
    size_t m_start;
    size_t m_pos;
    bool m_highFirst;
};

// The lock block at 0x010 holds a version, a flags byte and two 4-byte passwords, the second one
// empty.
void WriteLock(std::vector<uint8_t>& r, unsigned version, bool highFirst) {
    CBlockWriter w(r, 0x010, highFirst);
    w.U8(version);
    w.U8(0x02);  // lock flags
    w.Text("1234", 4);
    w.Text("", 4);
    w.Finish();
}

// The identification block has no version byte: three characters and a zero byte, then the
// checksum.
void WriteIdentification(std::vector<uint8_t>& r, bool highFirst) {
    CBlockWriter w(r, 0x040, highFirst);
    w.Text("DEN", 3);
    w.U8(0);
    w.Finish();
}

// --- oldest generation ------------------------------------------------------------

void WriteOldMain(std::vector<uint8_t>& r, size_t offset, unsigned variant) {
    // The oldest generation puts the high byte first in every block, and each old main block
    // carries version 5.
    CBlockWriter w(r, offset, true);
    w.U8(5);
    w.U8(0x1B);  // 2-bit input values of inputs 0, 1, 2, 4
    w.U8(0x26);  // inputs 5, 6, 7, 8, 9
    // The packed value comes to 0x152B and is written as 0x15 then 0x2B.
    w.U16((1 << 12) | (2 << 9) | (4 << 6) | (5 << 3) | 3);  // digital input codes
    w.U8((6 << 3) | 7);
    // The second byte of each pair is shifted by variant, so the three main blocks differ.
    for (int k = 0; k < 11; ++k) {
        w.U8(10 + k);
        w.U8(40 + k + variant);
    }
    w.U8(0x11);                                          // input_misc_b
    for (int i = 0; i < 10; ++i) w.S16(i - 4);           // input offsets
    w.U8(0x21);                                          // speaker codes 0 and 2
    w.U8(0x23);                                          // 1 and 3
    w.U8(0x02);                                          // 4
    for (int p = 0; p < 4; ++p) w.U8(8 + p);             // crossover codes, set 1
    w.U8(0x20 | 6);                                      // position 4, value_flags bit 0
    for (int i = 0; i < 8; ++i) w.S16(100 * i + 15);     // speaker values (limit 320 applies)
    for (int i = 0; i < 10; ++i) w.U8(20 + i);           // input values
    for (int i = 0; i < 8; ++i) w.S16(i % 2 ? 3 : 250);  // speaker_extra 0..7
    w.S16(-6);                                           // speaker_extra 9
    w.S16(0x33);                                         // speaker_byte
    // Here all on volumes come first, then six zero bytes, then all max volumes. The new layout
    // interleaves the two values per output instead.
    for (int o = 0; o < 4; ++o) w.S16(-300 + 10 * o);    // on volumes
    w.Zeros(6);
    for (int o = 0; o < 4; ++o) w.S16(-50 + 5 * o);  // max volumes
    w.U8(0x44);                                      // sound_byte
    w.U8(0x21);
    w.U8(0x43);
    for (int i = 0; i < 12; ++i) w.S16(i * 3 - 10);  // sound values
    const unsigned options[] = {0x0F, 0x33, 0x7F, 0x7F, 0x33, 0x00, 0x3F, 0x3F, 0x3F, 0x03, 0x55};
    for (unsigned o : options) w.U8(o);  // offsets 152..162
    for (std::string_view name : kInputNames) w.Text(name, 7);
    for (std::string_view name : kOutputNames) w.Text(name, 7);
    w.U8(0x03);
    for (int t = 0; t < 3; ++t) {
        w.U8(0x09);
        w.U8(0x05);
        w.U8(0x11);
        // Four 32-bit values per timer, low byte first. For example, timer 1, k = 0 gives 14400 ×
        // 6 + 1200 = 87600.
        for (int k = 0; k < 4; ++k) w.U32(14400u * (6 + k) + 240u * (5 * t));
    }
    for (int t = 0; t < 3; ++t) {
        for (int k = 0; k < 4; ++k) w.U32(14400u * (18 + k) + 240u * 30);
    }
    w.U8(0);
    w.U8(0x05);
    w.U8(0x4A);
    w.U8(0x01);  // version 5's input_misc bits
    w.Finish();  // checksum at offset 378
}

void WriteOldPreset(std::vector<uint8_t>& r, size_t offset) {
    CBlockWriter w(r, offset, true);
    w.U8(5);
    // These are raw values rather than offsets. They are the same frequencies WritePreset encodes
    // as offsets: 54 kHz-units for entry 0 and 941 for entry 6.
    for (int i = 0; i < 6; ++i) w.U16(54 + 20 * i);    // AM, 10 kHz units
    for (int i = 6; i < 24; ++i) w.U16(881 + 10 * i);  // FM, 0.1 MHz units
    w.Finish();
}

void WriteOldInputProc(std::vector<uint8_t>& r) {
    // The single old input processing block at 0x840 holds four bytes per input.
    CBlockWriter w(r, 0x840, true);
    w.U8(5);
    for (int i = 0; i < 10; ++i) {
        // For example, input 5 gives 1 | (5 << 2) = 0x15.
        w.U8((i % 4) | ((i % 16) << 2));
        w.U8(0);
        w.U8(0x10 + i);
        w.U8(i % 8);
    }
    w.Finish();
}

void WriteOldSystem(std::vector<uint8_t>& r) {
    // The old system block at 0x880 holds version 3. It carries the system values, selections,
    // option and banks, followed by 14 trims, 36 zero bytes, 9 tones and two bytes of flags.
    CBlockWriter w(r, 0x880, true);
    w.U8(3);
    w.U32(0x00012345);
    w.U8(2);
    for (int z = 0; z < 5; ++z) w.U8(z);
    w.U8(0x21);
    w.U16(100);  // AM bank
    for (int b = 1; b < 4; ++b) w.U16(900 + 40 * b);
    // The trims run from -7 to 6, stored as bytes, so -7 is written as 0xF9.
    for (int t = 0; t < 14; ++t) w.U8(static_cast<uint8_t>(t - 7));
    w.Zeros(36);
    for (int t = 0; t < 9; ++t) w.U8(static_cast<uint8_t>(t % 3 - 1));
    w.U8(0x05);
    w.U8(0x0A);
    w.Finish();
}

// --- later generation and current layout ------------------------------------------

void WriteSystem(std::vector<uint8_t>& r, unsigned version) {
    // The later system block at 0x060 puts the low byte first.
    CBlockWriter w(r, 0x060, false);
    w.U8(version);
    w.U32(0x00012345);
    w.U8(2);
    // Both nibbles hold z, so the reader, which keeps only the low nibble, still gets z.
    for (int z = 0; z < 5; ++z) w.U8((z << 4) | z);
    w.U8(0x10);
    w.U16(100);
    for (int b = 1; b < 4; ++b) w.U16(900 + 40 * b);
    // The reader keeps only the low nibble, so this comes back as 0x01.
    w.U8(0x81);
    w.U8(0x07);
    // This unpacks to band modes 0, 1, 2 and 3 for banks 0 to 3.
    w.U8(0x1B);
    w.Finish();
}

void WriteLevel(std::vector<uint8_t>& r, unsigned version) {
    CBlockWriter w(r, 0x140, false);
    w.U8(version);
    for (int t = 0; t < 14; ++t) w.U8(static_cast<uint8_t>(t - 7));
    // From version 3 on, each group B run has 14 entries; before that it has 12.
    const int groupB = version >= 3 ? 14 : 12;
    for (int g = 0; g < 6; ++g) {
        for (int k = 0; k < 6; ++k) w.U8(static_cast<uint8_t>(k - g));
        for (int k = 0; k < groupB; ++k) w.U8(static_cast<uint8_t>(g - k / 2));
    }
    for (int t = 0; t < 9; ++t) w.U8(static_cast<uint8_t>(t % 3 - 1));
    w.Finish();
}

void WriteMain(std::vector<uint8_t>& r, size_t offset, unsigned version, unsigned variant) {
    CBlockWriter w(r, offset, false);
    w.U8(version);
    for (int i = 0; i < 10; ++i) {
        // The high nibble is the assignment (i + 1) % 12 and the low bits are i % 4. For example,
        // input 0 gives 0x10 and input 9 gives 0xA1.
        w.U8(((i + 1) % 12) << 4 | (i % 4));
        w.U8(static_cast<uint8_t>(i - 3));
    }
    w.U8(0x12);
    w.U8(0x34);
    for (int k = 0; k < 11; ++k) {
        w.U8(10 + k);
        w.U8(40 + k + variant);
    }
    for (int p = 0; p < 5; ++p) {
        w.U8(80);
        w.U8(100);
    }
    // A byte of 0x11 makes both sets small at every position: bits 5-4 and 1-0 are each 01.
    for (int p = 0; p < 5; ++p) w.U8(0x11);
    // 0xFA is -6 as a signed byte, written to the signed, never-positive entry 9.
    for (int i = 0; i < 10; ++i) w.U8(i == 9 ? 0xFA : i);
    w.U8(0x05);
    w.U8(0x06);
    w.U8(0x48);
    w.U8(0x33);
    w.U8(0x02);
    for (int i = 0; i < 8; ++i) w.S16(100 * i + 15);
    for (int i = 0; i < 10; ++i) {
        // From version 13 on, input values are 16-bit; before that they are single bytes.
        if (version >= 13) {
            w.U16(20 + i);
        } else {
            w.U8(20 + i);
        }
    }
    for (int o = 0; o < 4; ++o) {
        w.S16(-50 + 5 * o);
        w.S16(-300 + 10 * o);
    }
    for (int t = 0; t < 3; ++t) {
        w.U8(0x55);
        // Each time holds the hour in the high byte and the minute in the low byte: hour 6 + k and
        // minute 5t.
        for (int k = 0; k < 8; ++k) w.U16(((6 + k) << 8) | (5 * t));
        for (int k = 0; k < 6; ++k) w.U8(k);
    }
    w.U8(0x44);
    w.U8(0x21);
    w.U8(0x43);
    for (int i = 0; i < 12; ++i) w.S16(i * 3 - 10);
    for (int i = 0; i < 10; ++i) w.U8(i);
    for (int i = 0; i < 5; ++i) w.U8(i + 1);
    w.U8(0x07);
    for (std::string_view name : kInputNames) w.Text(name, 7);
    for (std::string_view name : kOutputNames) w.Text(name, 7);
    w.Finish();
}

void WritePreset(std::vector<uint8_t>& r, size_t offset, unsigned version) {
    CBlockWriter w(r, offset, false);
    w.U8(version);
    // The presets are offsets from each band's minimum. Entry 0 gives 53 + 1 = 54, and entry 6
    // (written at 960) gives 875 + 66 = 941.
    for (int i = 0; i < 6; ++i) w.U8(1 + 20 * i);
    for (int i = 6; i < 24; ++i) {
        w.U8(6 + 10 * i);
        w.U8(i % 4);
    }
    w.Finish();
}

void WriteInputProc(std::vector<uint8_t>& r, size_t offset, unsigned version) {
    CBlockWriter w(r, offset, false);
    w.U8(version);
    // From version 12 on, each input has 13 bytes; before that it has 12.
    const int perInput = version >= 12 ? 13 : 12;
    for (int i = 0; i < 10; ++i) {
        // Byte 2 keeps only its low nibble. For example, input 3, k = 2 gives 50 & 0x0F = 2.
        for (int k = 0; k < perInput; ++k) w.U8((i * 16 + k) & (k == 2 ? 0x0F : 0xFF));
    }
    w.Finish();
}

// The caller picks each block's version. Every preset block takes the main block's version.
std::vector<uint8_t> NewLayoutRecord(unsigned lock, unsigned system, unsigned level, unsigned main,
                                     unsigned inputProc) {
    std::vector<uint8_t> r(kRecordBytes, 0);
    WriteLock(r, lock, false);
    WriteIdentification(r, false);
    WriteSystem(r, system);
    WriteLevel(r, level);
    for (size_t k = 0; k < 3; ++k) {
        WriteMain(r, kMainOffsets[k], main, static_cast<unsigned>(k));
        WritePreset(r, kMainOffsets[k] + kPresetFromMain, main);
        WriteInputProc(r, kMainOffsets[k] + kInputProcFromMain, inputProc);
    }
    return r;
}

}  // namespace

// Every block is written high byte first. The one old input processing block and the old system
// block follow the three main blocks.
std::vector<uint8_t> MakeOldestGenerationRecord() {
    std::vector<uint8_t> r(kRecordBytes, 0);
    WriteLock(r, 5, true);
    WriteIdentification(r, true);
    for (size_t k = 0; k < 3; ++k) {
        WriteOldMain(r, kMainOffsets[k], static_cast<unsigned>(k));
        WriteOldPreset(r, kMainOffsets[k] + kPresetFromMain);
    }
    WriteOldInputProc(r);
    WriteOldSystem(r);
    return r;
}

// The versions are lock 12, system 2, level 2, main 12 and input processing 11.
std::vector<uint8_t> MakeLaterGenerationRecord() { return NewLayoutRecord(12, 2, 2, 12, 11); }

// All blocks use the highest versions these writers produce.
std::vector<uint8_t> MakeCurrentRecord() { return NewLayoutRecord(13, 3, 3, 13, 13); }

}  // namespace qrdsim
