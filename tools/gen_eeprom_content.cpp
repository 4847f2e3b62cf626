// qrd20-gen-eeprom CONTENT_DIR OUT_CPP
// Writes the content EEPROM items into a C++ source file. The nine files in
// CONTENT_DIR (text-a.bin ... words.bin) are used when supplied; with none there,
// deterministic stand-ins are generated, the board-5 data images tuned so that
// the packer yields the packed sizes the directory page of the unit expects.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "eeprom/BlockPacker.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct ItemShape {
    const char* name;    // file name without ".bin" and item name of qrd20-tool
    const char* symbol;  // array name in the generated source
    size_t size;
    int packedSize;  // board-5 data: what the packer must yield; 0 = written as stored
};

constexpr std::array<ItemShape, 9> kItems = {{
    {"text-a", "kTextA", 18090, 0},
    {"text-b", "kTextB", 18090, 0},
    {"data1-bt4", "kData1Bt4", 11340, 0},
    {"data2-bt4", "kData2Bt4", 12843, 0},
    {"data3-bt4", "kData3Bt4", 14700, 0},
    {"data1-bt3", "kData1Bt3", 24189, 18365},
    {"data2-bt3", "kData2Bt3", 12690, 10189},
    {"data3-bt3", "kData3Bt3", 14592, 11663},
    {"words", "kWords", 2432, 0},
}};

// A small generator with a fixed algorithm, so every host makes the same bytes.
class CRandom {
public:
    explicit CRandom(uint64_t seed) : m_state(seed) {}
    uint32_t Next() {
        uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return static_cast<uint32_t>((z ^ (z >> 31)) >> 16);
    }
    uint32_t Below(uint32_t bound) { return Next() % bound; }

private:
    uint64_t m_state;
};

// ---- Text image ----

// The identity block at the start of the text image: offset, then the string.
struct IdentityField {
    size_t offset;
    std::string_view text;  // written with its terminating zero
};

constexpr std::string_view kNotice =
    "Copyright (c) 2005 Tolven Electronics. All rights reserved. Display texts of the QRD 20 "
    "preamp, processor and tuner.";
static_assert(kNotice.size() == 116);

Bytes MakeTextImage(std::string_view buildTime) {
    const std::array<IdentityField, 13> identity = {{
        {0, kNotice},
        {117, "Aug 29 2005"},
        {129, buildTime},
        {138, "QRD 20 Version 2.21 "},
        {159, "d0.11"},
        {165, ""},
        {166, "0000"},
        {171, "KESL"},
        {176, "QRD 20 Serial Number"},
        {197, "01234567"},
        {206, "TOLVEN QRD 20"},
        {220, "PREAMP / SSP / TUNER"},
        {241, ""},  // end of the block
    }};
    Bytes image;
    for (size_t i = 0; i + 1 < identity.size(); ++i) {
        if (image.size() != identity[i].offset) return {};
        image.insert(image.end(), identity[i].text.begin(), identity[i].text.end());
        image.push_back(0);
    }
    if (image.size() != identity.back().offset) return {};

    // Menu texts of the unit, NUL-terminated, until the image is full.
    constexpr std::array<std::string_view, 24> kWords = {
        "Input",   "Volume", "Bass",     "Treble", "Balance", "Tuner", "Preset", "Zone",
        "Mode",    "Stereo", "Surround", "Center", "Rear",    "Sub",   "Delay",  "Level",
        "Speaker", "Setup",  "Display",  "Dim",    "Bright",  "Mute",  "Record", "Trigger"};
    constexpr std::array<std::string_view, 6> kValues = {"On",    "Off",   "Auto",
                                                         "Large", "Small", "None"};
    CRandom rng(0x7e47);
    const size_t size = kItems[0].size;
    for (int line = 0; image.size() < size; ++line) {
        std::string text = std::string(kWords[rng.Below(kWords.size())]);
        switch (rng.Below(4)) {
            case 0:
                text += " " + std::to_string(1 + rng.Below(8));
                break;
            case 1:
                text += ": " + std::string(kValues[rng.Below(kValues.size())]);
                break;
            case 2:
                text += " " + std::string(kWords[rng.Below(kWords.size())]);
                break;
            default:
                text += " " + std::to_string(rng.Below(100)) + "dB";
                break;
        }
        for (char c : text) {
            if (image.size() + 1 >= size) break;
            image.push_back(static_cast<uint8_t>(c));
        }
        image.push_back(0);
    }
    image.resize(size);
    image.back() = 0;
    return image;
}

// ---- Data images: 24-bit DSP words, high byte first ----

// Words of a coefficient table: small signed values, with runs repeated from
// recent words (repeatPerMille of the time) as filter banks repeat.
Bytes MakeDataImage(size_t size, uint64_t seed, uint32_t repeatPerMille) {
    CRandom rng(seed);
    Bytes image;
    image.reserve(size);
    while (image.size() < size) {
        if (image.size() >= 64 * 3 && rng.Below(1000) < repeatPerMille) {
            const size_t back = 3 * (1 + rng.Below(20));
            const size_t run = 3 * (1 + rng.Below(6));
            for (size_t i = 0; i < run && image.size() < size; ++i) {
                image.push_back(image[image.size() - back]);
            }
        } else {
            const int32_t value = static_cast<int32_t>(rng.Below(1u << 21)) - (1 << 20);
            image.push_back(static_cast<uint8_t>(value >> 16));
            image.push_back(static_cast<uint8_t>(value >> 8));
            image.push_back(static_cast<uint8_t>(value));
        }
    }
    image.resize(size);
    return image;
}

int PackedSize(const Bytes& image) {
    Bytes out(qrd::BlockPacker::MaxPackedBytes(image.size()));
    int packedLength = 0;
    int peakMem = 0;
    qrd::BlockPacker::PackQuiet(image, out, image.size(), packedLength,
                                qrd::BlockPacker::kInstallerLevel, peakMem);
    return packedLength;
}

// A board-5 data image whose packed form has exactly `target` bytes: the share of
// repeated words sets the size roughly, then the top bits of plain bytes in the
// image's last part set it exactly (a byte with both top bits set costs 2 bits more).
Bytes MakeTunedDataImage(size_t size, uint64_t seed, int target) {
    const size_t tail = std::min<size_t>(size / 4, 3000);
    auto make = [&](uint32_t repeatPerMille) {
        Bytes image = MakeDataImage(size - tail, seed, repeatPerMille);
        CRandom rng(seed ^ 0x5a5a);
        while (image.size() < size) image.push_back(static_cast<uint8_t>(rng.Below(256)));
        return image;
    };
    uint32_t low = 0;
    uint32_t high = 1000;
    while (high - low > 1) {  // the packed size falls as the repeat share grows
        const uint32_t mid = (low + high) / 2;
        (PackedSize(make(mid)) > target ? low : high) = mid;
    }
    Bytes image = make(high);
    size_t next = size - tail;
    for (int packed = PackedSize(image); packed != target; packed = PackedSize(image)) {
        const uint8_t want = packed < target ? 0xC0 : 0x00;
        while (next < size && (image[next] & 0xC0) == want) ++next;
        if (next >= size) return {};
        image[next] = static_cast<uint8_t>(want | (image[next] & 0x3F));
        ++next;
    }
    return image;
}

// ---- Word image: 1216 level-table words, low byte first ----

Bytes MakeWordImage(size_t size) {
    Bytes image;
    uint32_t value = 0x7FFF;
    for (size_t i = 0; image.size() < size; ++i) {
        image.push_back(static_cast<uint8_t>(value));
        image.push_back(static_cast<uint8_t>(value >> 8));
        value = value - value / 97 + (i % 5);
    }
    image.resize(size);
    return image;
}

Bytes MakeStandIn(const ItemShape& item, size_t index) {
    const uint64_t seed = 0x51D0 + index * 7919;
    const std::string_view name = item.name;
    if (name == "text-a") return MakeTextImage("09:10:53");
    if (name == "text-b") return MakeTextImage("09:11:02");
    if (name == "words") return MakeWordImage(item.size);
    if (item.packedSize > 0) return MakeTunedDataImage(item.size, seed, item.packedSize);
    return MakeDataImage(item.size, seed, 300);
}

bool ReadFile(const std::filesystem::path& path, Bytes& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

bool WriteSource(const std::filesystem::path& path, const std::vector<Bytes>& items, bool standIn) {
    std::string text =
        "// Generated by qrd20-gen-eeprom: the carried content EEPROM items.\n"
        "#include \"eeprom/EepromContentData.h\"\n\nnamespace qrd::eepromdata {\n\n";
    char hex[8];
    for (size_t i = 0; i < items.size(); ++i) {
        text += "const unsigned char " + std::string(kItems[i].symbol) + "[] = {";
        for (size_t k = 0; k < items[i].size(); ++k) {
            std::snprintf(hex, sizeof hex, "%s%u,", k % 24 == 0 ? "\n" : "", items[i][k]);
            text += hex;
        }
        text += "\n};\n";
    }
    text += std::string("const bool kStandIn = ") + (standIn ? "true" : "false") +
            ";\n\n}  // namespace qrd::eepromdata\n";
    const std::filesystem::path temp = path.string() + ".tmp";
    {
        std::ofstream out(temp, std::ios::binary);
        out << text;
        if (!out) return false;
    }
    std::error_code ec;
    std::filesystem::rename(temp, path, ec);
    return !ec;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: qrd20-gen-eeprom CONTENT_DIR OUT_CPP\n");
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    size_t supplied = 0;
    for (const ItemShape& item : kItems) {
        supplied += std::filesystem::exists(dir / (std::string(item.name) + ".bin")) ? 1 : 0;
    }
    const bool standIn = supplied == 0;
    std::vector<Bytes> items;
    for (size_t i = 0; i < kItems.size(); ++i) {
        const ItemShape& item = kItems[i];
        const std::filesystem::path file = dir / (std::string(item.name) + ".bin");
        Bytes bytes;
        if (standIn) {
            bytes = MakeStandIn(item, i);
            if (bytes.size() != item.size) {
                std::fprintf(stderr, "qrd20-gen-eeprom: cannot make a stand-in for %s\n",
                             item.name);
                return 1;
            }
        } else if (!ReadFile(file, bytes)) {
            std::fprintf(stderr,
                         "qrd20-gen-eeprom: %s missing or unreadable (%zu of %zu supplied)\n",
                         file.string().c_str(), supplied, kItems.size());
            return 1;
        }
        if (bytes.size() != item.size) {
            std::fprintf(stderr, "qrd20-gen-eeprom: %s holds %zu bytes, expected %zu\n",
                         file.string().c_str(), bytes.size(), item.size);
            return 1;
        }
        items.push_back(std::move(bytes));
    }
    if (!WriteSource(argv[2], items, standIn)) {
        std::fprintf(stderr, "qrd20-gen-eeprom: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
