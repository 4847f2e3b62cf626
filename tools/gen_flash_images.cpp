// qrd20-gen-flash: writes the source file that embeds the four flash images.
//
//   qrd20-gen-flash OUT.cpp IMAGES_DIR
//
// When IMAGES_DIR holds the image files (main.bin, main-bt3.bin, eeprog-bt3.bin,
// eeprog-bt4.bin), they are checked against the image table and embedded. When it holds
// none of them, deterministic stand-ins with the same figures are generated. Any image
// that does not fit stops the build with a message naming it.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "flash/FlashImageTable.h"

namespace fs = std::filesystem;
using qrd::FlashImageEntry;
using qrd::kFlashImageBytes;
using qrd::kFlashImageTable;
using Image = std::vector<uint8_t>;

namespace {

// AVR vector table of the ATmega103: 24 entries of two words.
constexpr int kVectorEntries = 24;
constexpr int kVectorWords = 2 * kVectorEntries;
constexpr uint16_t kJmp = 0x940C;
constexpr uint16_t kReti = 0x9518;
constexpr uint16_t kRet = 0x9508;

// Identity stamps of the EEPROM programmer images (byte offsets).
constexpr size_t kBuildDateOffset = 0xF7;
constexpr size_t kBuildTimeOffset = 0x103;
constexpr size_t kBannerOffset = 0x10C;
constexpr size_t kChecksumLabelOffset = 0x130;
constexpr const char* kBuildDate = "Oct 23 2003";
constexpr const char* kChecksumLabel = "Checksum: %4.4x";

// Bytes adjusted to bring a stand-in to its table checksum; clear of the stamps.
constexpr size_t kTuneOffset = 0x400;
constexpr size_t kTuneBytes = 512;

struct EeprogStamp {
    qrd::FlashImageId id;
    const char* buildTime;
    const char* banner;
};
constexpr EeprogStamp kEeprogStamps[] = {
    {qrd::FlashImageId::EeprogBt3, "11:28:14", "QRD 20 EEPROM Prog BT3 v0.90"},
    {qrd::FlashImageId::EeprogBt4, "11:29:19", "QRD 20 EEPROM Prog BT4 v0.90"},
};

int Fail(const std::string& message) {
    std::fprintf(stderr, "qrd20-gen-flash: %s\n", message.c_str());
    return 1;
}

class CRandom {
public:
    explicit CRandom(uint32_t seed) : m_state(seed) {}
    uint32_t Next() {
        m_state ^= m_state << 13;
        m_state ^= m_state >> 17;
        m_state ^= m_state << 5;
        return m_state;
    }

private:
    uint32_t m_state;
};

void PutWord(Image& image, int w, uint16_t value) {
    image[2 * w] = static_cast<uint8_t>(value & 0xFF);
    image[2 * w + 1] = static_cast<uint8_t>(value >> 8);
}

void PutText(Image& image, size_t offset, std::string_view text) {
    std::memcpy(image.data() + offset, text.data(), text.size());
    image[offset + text.size()] = 0;
}

uint16_t Sum16(const Image& image) {
    uint32_t sum = 0;
    for (uint8_t b : image) sum += b;
    return static_cast<uint16_t>(sum);
}

// Vector table, pseudo-random code words up to the last word in use, 0xFF beyond.
Image MakeCode(const FlashImageEntry& entry, uint32_t seed) {
    Image image(kFlashImageBytes, 0xFF);
    CRandom random(seed);
    const int codeWords = entry.lastWordInUse + 1 - kVectorWords;
    for (int e = 0; e < kVectorEntries; ++e) {
        const bool used = e == 0 || random.Next() % 4 != 0;
        PutWord(image, 2 * e, used ? kJmp : kReti);
        PutWord(image, 2 * e + 1,
                used ? static_cast<uint16_t>(kVectorWords + random.Next() % codeWords) : kReti);
    }
    for (int w = kVectorWords; w < entry.lastWordInUse; ++w) {
        const uint16_t word = static_cast<uint16_t>(random.Next());
        PutWord(image, w, word == 0xFFFF ? 0x0000 : word);
    }
    PutWord(image, entry.lastWordInUse, kRet);
    return image;
}

// Moves a few code bytes so that the 16-bit sum of the image becomes the wanted one.
void TuneChecksum(Image& image, uint16_t wanted) {
    int delta = static_cast<uint16_t>(wanted - Sum16(image));
    if (delta > 0x8000) delta -= 0x10000;
    for (size_t i = kTuneOffset; i < kTuneOffset + kTuneBytes && delta != 0; ++i) {
        const int target = std::clamp(image[i] + delta, 0x00, 0xFE);
        delta -= target - image[i];
        image[i] = static_cast<uint8_t>(target);
    }
}

void StampEeprog(Image& image, const EeprogStamp& stamp) {
    PutText(image, kBuildDateOffset, kBuildDate);
    PutText(image, kBuildTimeOffset, stamp.buildTime);
    PutText(image, kBannerOffset, stamp.banner);
    PutText(image, kChecksumLabelOffset, kChecksumLabel);
}

std::array<Image, 4> MakeStandIns() {
    std::array<Image, 4> images;
    for (const FlashImageEntry& entry : kFlashImageTable) {
        Image& image = images[static_cast<size_t>(entry.id)];
        if (entry.id == qrd::FlashImageId::EeprogBt4) continue;  // derived from BT3 below
        image = MakeCode(entry, 0x51D0u + static_cast<uint32_t>(entry.id) * 0x9E37u);
        if (entry.id == qrd::FlashImageId::EeprogBt3) StampEeprog(image, kEeprogStamps[0]);
        TuneChecksum(image, entry.checksum);
    }
    // The two programmers differ only in their build time and banner.
    Image& bt4 = images[static_cast<size_t>(qrd::FlashImageId::EeprogBt4)];
    bt4 = images[static_cast<size_t>(qrd::FlashImageId::EeprogBt3)];
    PutText(bt4, kBuildTimeOffset, kEeprogStamps[1].buildTime);
    PutText(bt4, kBannerOffset, kEeprogStamps[1].banner);
    return images;
}

// Size, programmed pages and checksum against the table; empty when the image fits.
std::string CheckImage(const FlashImageEntry& entry, const Image& image) {
    std::ostringstream why;
    if (image.size() != static_cast<size_t>(kFlashImageBytes)) {
        why << image.size() << " bytes, expected " << kFlashImageBytes;
        return why.str();
    }
    const qrd::FlashImage view(image.data(), kFlashImageBytes);
    const int pages = qrd::ProgrammedWords(view) / qrd::kFlashPageWords;
    const uint16_t sum = qrd::ImageChecksum(view);
    if (pages != entry.pages || sum != entry.checksum) {
        char text[128];
        std::snprintf(text, sizeof text,
                      "%d programmed pages and checksum 0x%04X, expected %d and 0x%04X", pages, sum,
                      entry.pages, entry.checksum);
        return text;
    }
    return {};
}

bool ReadFile(const fs::path& path, Image& image) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    image.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// One block as a string literal: printable characters as they are, the rest as
// three-digit octal escapes (which never run into a following digit).
void WriteBlock(std::ostream& out, const char* name, const Image& image) {
    out << "extern const unsigned char " << name << "[" << image.size() + 1 << "];\n";
    out << "alignas(4) const unsigned char " << name << "[" << image.size() + 1 << "] =\n";
    std::string line;
    for (uint8_t b : image) {
        if (b >= 0x20 && b < 0x7F && b != '\\' && b != '"' && b != '?') {
            line += static_cast<char>(b);
        } else {
            char esc[5];
            std::snprintf(esc, sizeof esc, "\\%03o", b);
            line += esc;
        }
        if (line.size() >= 96) {
            out << "    \"" << line << "\"\n";
            line.clear();
        }
    }
    if (!line.empty()) out << "    \"" << line << "\"\n";
    out << ";\n\n";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: qrd20-gen-flash OUT.cpp IMAGES_DIR\n");
        return 2;
    }
    const fs::path outPath = argv[1];
    const fs::path imagesDir = argv[2];

    int present = 0;
    for (const FlashImageEntry& entry : kFlashImageTable) {
        present += fs::exists(imagesDir / (std::string(entry.name) + ".bin")) ? 1 : 0;
    }
    const bool standIn = present == 0;

    std::array<Image, 4> images;
    if (standIn) {
        images = MakeStandIns();
    } else {
        for (const FlashImageEntry& entry : kFlashImageTable) {
            const fs::path file = imagesDir / (std::string(entry.name) + ".bin");
            Image& image = images[static_cast<size_t>(entry.id)];
            if (!fs::exists(file)) {
                return Fail(file.string() + ": missing (the image files come as a set of four)");
            }
            if (!ReadFile(file, image)) return Fail(file.string() + ": cannot be read");
        }
    }
    for (const FlashImageEntry& entry : kFlashImageTable) {
        const std::string why = CheckImage(entry, images[static_cast<size_t>(entry.id)]);
        if (!why.empty()) {
            const std::string what =
                standIn ? std::string("stand-in ") + entry.name
                        : (imagesDir / (std::string(entry.name) + ".bin")).string();
            return Fail(what + ": " + why);
        }
    }

    std::ostringstream out;
    out << "// Generated by qrd20-gen-flash from "
        << (standIn ? "stand-in images" : "the supplied images") << ". Do not edit.\n"
        << "#include \"flash/FlashImageData.h\"\n\nnamespace qrd::flashdata {\n\n";
    static constexpr const char* kBlockNames[] = {"kMain", "kMainBt3", "kEeprogBt3", "kEeprogBt4"};
    for (size_t i = 0; i < images.size(); ++i) WriteBlock(out, kBlockNames[i], images[i]);
    out << "extern const bool kStandIn = " << (standIn ? "true" : "false") << ";\n\n"
        << "}  // namespace qrd::flashdata\n";

    std::ofstream file(outPath, std::ios::binary | std::ios::trunc);
    file << out.str();
    if (!file) return Fail(outPath.string() + ": cannot be written");
    return 0;
}
