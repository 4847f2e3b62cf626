// Settings models with values in every field, and new-layout records written from them.
#pragma once

#include <array>
#include <cstdio>
#include <cstring>

#include "RecordBuilder.h"
#include "settings/BlockCursor.h"
#include "settings/InputProcConversion.h"
#include "settings/SettingsBlocks.h"
#include "settings/SettingsDefaults.h"

namespace qrdtest {

// Values that survive a read: inside their ranges and masks, and already repaired.
inline qrd::CSettingsModel SampleModel(int variant) {
    // Starting from the main defaults keeps every field not set below at its default value.
    qrd::CSettingsModel m;
    qrd::ApplyMainDefaults(m);
    m.lock_flags = 0x05;
    std::memcpy(m.password_1.data(), "Kq7v", 4);
    std::memcpy(m.unit_id.data(), "UNIT42", 6);
    // The variant changes this and several other fields, so the three main blocks built from
    // variants 0, 1 and 2 differ.
    m.system_value = 0x12345678u + static_cast<uint32_t>(variant);
    m.system_mode = 5;
    for (int z = 0; z < qrd::kOutputCount; ++z) {
        m.output_select_a[z] = static_cast<uint8_t>(z + 1);
        m.output_select_b[z] = static_cast<uint8_t>(z + 1);
    }
    m.tuner_option = 2;
    const int banks[] = {100, 900, 1000, 1079};
    // kTunerBanks must not exceed the four entries of banks.
    for (int b = 0; b < qrd::kTunerBanks; ++b)
        m.tuner_bank[b].m_value = static_cast<int16_t>(banks[b]);
    m.band_mode = {1, 2, 3, 0};
    m.system_flags = 0x0A;
    m.system_byte = 0x77;
    // Trims cycle through -2, -1, 0, 1, 2.
    for (int t = 0; t < qrd::kTrimCount; ++t) m.trim[t].m_value = static_cast<int16_t>(t % 5 - 2);
    for (int g = 0; g < qrd::kLevelGroups; ++g) {
        for (int k = 0; k < qrd::kGroupACount; ++k) m.group_a[g][k] = static_cast<int8_t>(-(k % 3));
        for (int k = 0; k < qrd::kGroupBCount; ++k) m.group_b[g][k] = static_cast<int8_t>(-(k % 4));
    }
    for (int k = 0; k < qrd::kToneCount; ++k) m.tone[k].m_value = static_cast<int16_t>(k - 4);
    for (int i = 0; i < qrd::kInputCount; ++i) {
        // Keeps the high nibble of the default config and puts (i + variant) & 0x0F in the low
        // nibble. For example, input 3 of variant 2 gets low nibble 5.
        m.input_config[i] =
            static_cast<uint8_t>((m.input_config[i] & 0xF0) | ((i + variant) & 0x0F));
        m.input_offset[i] = static_cast<int8_t>(i - 5);
        m.input_value[i] = static_cast<uint8_t>(200 + i);
        // snprintf stops at kNameBytes and ends the name with a zero; input 3 of variant 1 becomes
        // "In1-03".
        std::snprintf(reinterpret_cast<char*>(m.input_name[i].data()), qrd::kNameBytes, "In%d-%02d",
                      variant, i);
    }
    for (int o = 0; o < qrd::kOutputCount; ++o) {
        // Seven bytes with a zero after "OUTn" and a non-zero byte after it, so a name carries
        // data past its terminator.
        m.output_name[o] = {'O', 'U', 'T', static_cast<uint8_t>('0' + o), 0, 'a', 0};
    }
    for (int k = 0; k < qrd::kPairCount; ++k) {
        m.pair_a[k] = static_cast<uint8_t>(k * 3);
        m.pair_b[k] = static_cast<uint8_t>(k * 5 + variant);
    }
    for (int s = 0; s < qrd::kSpeakerSets; ++s) {
        for (int p = 0; p < qrd::kSpeakerPositions; ++p)
            m.crossover[s][p] = static_cast<uint8_t>(60 + 10 * p + 10 * s);
    }
    m.speaker_config[1] |= 0x40;
    for (int k = 0; k < qrd::kSpeakerExtraCount; ++k) m.speaker_extra[k] = static_cast<uint8_t>(k);
    m.speaker_extra[9] = 0xF0;
    m.speaker_set = {0x05, 0x0A};
    m.speaker_options = 0x5A;
    m.speaker_byte = 0x33;
    m.value_flags = 0x05;
    for (int k = 0; k < qrd::kSpeakerValueCount; ++k)
        m.speaker_value[k] = static_cast<int16_t>(100 * k - 50);
    for (int o = 0; o < qrd::kVolumeOutputCount; ++o) {
        m.on_volume[o] = static_cast<int16_t>(-60 + o);
        m.max_volume[o] = static_cast<int16_t>(10 + o);
    }
    for (int r = 0; r < qrd::kTimerCount; ++r) {
        m.timer[r].mode = static_cast<uint8_t>(0x55 ^ r);
        for (int t = 0; t < qrd::kTimerTimes; ++t)
            m.timer[r].time[t] = static_cast<uint16_t>((t + 8) << 8 | (r * 10 + t));
        for (int p = 0; p < qrd::kTimerParams; ++p)
            m.timer[r].param[p] = static_cast<uint8_t>(p + r);
    }
    m.sound_byte = static_cast<uint8_t>(0x40 + variant);
    m.sound_sel = {1, 2, 3, 4};
    for (int k = 0; k < qrd::kSoundValueCount; ++k)
        m.sound_value[k] = static_cast<int16_t>(k * 100 - 600);
    m.option_a = {0x05, 0x31, 0x22, 0x13, 0x1F, 0x02, 0x0A, 0xFF, 0x0A, 0x05};
    m.option_b = {1, 2, 3, 4, 5};
    m.option_c = 0x81;
    for (int i = 0; i < qrd::kPresetCount; ++i) {
        // The modulo keeps AM presets below 119 and the others below 205. For example, i = 3 in
        // variant 2 gives (21 + 22) % 205 = 43.
        m.preset[i] =
            static_cast<uint8_t>((i * 7 + variant * 11) % (qrd::IsAmPreset(i) ? 119 : 205));
        // AM presets always get mode 0; the others cycle through 0 to 3.
        m.preset_mode[i] = static_cast<uint8_t>(qrd::IsAmPreset(i) ? 0 : i % 4);
    }
    for (int i = 0; i < qrd::kInputCount; ++i) {
        for (int k = 0; k < qrd::kInputProcBytes; ++k)
            m.input_proc[i][k] = static_cast<uint8_t>(i * 16 + k + variant);
    }
    return m;
}

// A record in the new layout: main blocks (with presets and input processing)
// from the three models, the other blocks from the last one.
inline Record WriteNewRecord(const std::array<qrd::CSettingsModel, 3>& mains) {
    // Both the scratch and the output records start zeroed, so bytes no writer touches stay 0.
    Record scratch{};
    Record record{};
    qrd::CBlockCursor cursor(scratch, record, false);
    // The lock, identification, system and level blocks all come from the third model.
    qrd::CSettingsModel current = mains[2];
    qrd::WriteLockBlock(cursor, current);
    qrd::WriteIdentificationBlock(cursor, current);
    qrd::WriteSystemBlock(cursor, current);
    qrd::WriteLevelBlock(cursor, current);
    // Each main block is written with its preset and input-processing blocks at their fixed
    // distances from it.
    for (int k = 0; k < 3; ++k) {
        const size_t offset = qrd::kMainBlockOffsets[k];
        qrd::WriteMainBlockFields(cursor, mains[k], offset);
        qrd::WritePresetBlock(cursor, mains[k], offset + qrd::kPresetBlockDistance);
        qrd::WriteInputProcBlock(cursor, mains[k], offset + qrd::kInputProcBlockDistance);
    }
    return record;
}

// Variants 0, 1 and 2 fill the main blocks at 0x200, 0x400 and 0x600 in that order.
inline Record SampleNewRecord() {
    return WriteNewRecord({SampleModel(0), SampleModel(1), SampleModel(2)});
}

// Length of the identification block written at 0x40, checksum included.
inline size_t IdentificationLength(const Record& record) {
    // Worked example: "AB" then a zero gives n = 2 and a length of 3 + 2 = 5, while eight non-zero
    // bytes give 8 + 2 = 10.
    size_t n = 0;
    while (n < 8 && record[0x40 + n] != 0) ++n;
    return (n < 8 ? n + 1 : n) + 2;
}

// Every byte of a converted record that belongs to no block is 0.
inline bool OutsideBlocksZero(const Record& record) {
    // Marks each byte covered by a block body or its two-byte checksum.
    std::array<bool, qrd::kSettingsRecordBytes> inBlock{};
    auto mark = [&](size_t offset, size_t length) {
        for (size_t k = 0; k < length; ++k) inBlock[offset + k] = true;
    };
    mark(0x000, 0x10);  // not written by the conversion; 0 as well
    mark(newlayout::kLock, newlayout::kLockLength + 2);
    mark(newlayout::kIdent, IdentificationLength(record));
    mark(newlayout::kSystem, newlayout::kSystemLength + 2);
    mark(newlayout::kLevel, newlayout::kLevelLength + 2);
    for (size_t main : newlayout::kMain) {
        mark(main, newlayout::kMainLength + 2);
        mark(main + newlayout::kPresetDistance, newlayout::kPresetLength + 2);
        mark(main + newlayout::kInputProcDistance, newlayout::kInputProcLength + 2);
    }
    // Returns false on the first non-zero byte that no block covers.
    for (size_t k = 0; k < record.size(); ++k) {
        if (!inBlock[k] && record[k] != 0) return false;
    }
    return true;
}

// Every block of a converted record carries its version and a matching checksum.
inline bool AllBlocksSealed(const Record& record) {
    using namespace newlayout;
    // The lock block must carry version 13 and the system and level blocks version 3, each with a
    // low-byte-first checksum.
    bool ok = record[kLock] == 13 && NewBlockSealed(record, kLock, kLockLength) &&
              record[kSystem] == 3 && NewBlockSealed(record, kSystem, kSystemLength) &&
              record[kLevel] == 3 && NewBlockSealed(record, kLevel, kLevelLength);
    const size_t ident = IdentificationLength(record);
    // When the first three identification bytes are zero, the block is accepted without a checksum
    // check.
    const bool identZero = record[0x40] == 0 && record[0x41] == 0 && record[0x42] == 0;
    ok = ok && (identZero || NewBlockSealed(record, kIdent, ident - 2));
    for (size_t main : kMain) {
        // Every main, preset and input-processing block must carry version 13 and a matching
        // checksum.
        ok = ok && record[main] == 13 && NewBlockSealed(record, main, kMainLength);
        ok = ok && record[main + kPresetDistance] == 13 &&
             NewBlockSealed(record, main + kPresetDistance, kPresetLength);
        ok = ok && record[main + kInputProcDistance] == 13 &&
             NewBlockSealed(record, main + kInputProcDistance, kInputProcLength);
    }
    return ok;
}

}  // namespace qrdtest
