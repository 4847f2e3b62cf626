// Reading and writing the state folder; every file is replaced atomically, so a
// reader never sees half a file.
#include "sim/SimState.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

namespace qrdsim {

namespace {

// Saves a unit's memories and counters as files in a folder and loads them back. Every write goes
// to the path plus ".tmp" first and is then renamed over the target, so a failed write leaves the
// old file in place. LoadMemories needs all three memory images at their exact sizes plus
// unit.txt. LoadCounters treats a missing counters.txt as an empty map.
bool ReadFile(const std::string& path, std::vector<uint8_t>& data, size_t size) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return data.size() == size;
}

// The inner block closes the stream before the rename, so the data is flushed first. When opening
// or writing fails, the target file is not touched.
bool WriteFile(const std::string& path, const void* data, size_t size) {
    const std::string temp = path + ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out) return false;
        out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
        if (!out) return false;
    }
    return std::rename(temp.c_str(), path.c_str()) == 0;
}

bool WriteText(const std::string& path, const std::string& text) {
    return WriteFile(path, text.data(), text.size());
}

}  // namespace

// A file that is missing or the wrong size rejects the whole folder. For example, a 131071-byte
// flash.bin gives nullopt.
std::optional<SimMemories> LoadMemories(const std::string& dir) {
    SimMemories mem;
    if (!ReadFile(dir + "/flash.bin", mem.flash, kFlashBytes) ||
        !ReadFile(dir + "/settings.bin", mem.settings, kSettingsBytes) ||
        !ReadFile(dir + "/eeprom.bin", mem.eeprom, kEepromBytes)) {
        return std::nullopt;
    }
    std::ifstream in(dir + "/unit.txt");
    if (!in) return std::nullopt;
    std::string name;
    // Reads whitespace-separated name/value pairs and ignores unknown names. A name with no value
    // after it ends the read. Fields missing from the file keep the SimMemories defaults, such as
    // fuse103 = 0xBE.
    while (in >> name) {
        std::string value;
        if (!(in >> value)) break;
        // With base 0, strtoul reads "0xbe" as SaveMemories writes it, and also plain decimal.
        // Text that is not a number gives 0, and the cast keeps the low 8 bits, so 0x1BE becomes
        // 0xBE.
        const unsigned number = static_cast<unsigned>(std::strtoul(value.c_str(), nullptr, 0));
        if (name == "fuse103") mem.fuse103 = static_cast<uint8_t>(number);
        if (name == "fuse_low") mem.fuseLow = static_cast<uint8_t>(number);
        if (name == "fuse_high") mem.fuseHigh = static_cast<uint8_t>(number);
        if (name == "fuse_ext") mem.fuseExt = static_cast<uint8_t>(number);
        // The version is a single whitespace-free token, so a version containing a space would
        // keep only its first part.
        if (name == "app_version") mem.appVersion = value;
    }
    return mem;
}

bool SaveMemories(const std::string& dir, const SimMemories& mem) {
    std::ostringstream unit;
    // hex with showbase writes each fuse as, for example, "0xbe", which LoadMemories reads back
    // with strtoul base 0.
    unit << std::hex << std::showbase << "fuse103 " << unsigned{mem.fuse103} << "\nfuse_low "
         << unsigned{mem.fuseLow} << "\nfuse_high " << unsigned{mem.fuseHigh} << "\nfuse_ext "
         << unsigned{mem.fuseExt} << "\napp_version " << mem.appVersion << "\n";
    // The files are written in this order and writing stops at the first failure. A failure can
    // therefore leave earlier files new and later ones old.
    return WriteFile(dir + "/flash.bin", mem.flash.data(), mem.flash.size()) &&
           WriteFile(dir + "/settings.bin", mem.settings.data(), mem.settings.size()) &&
           WriteFile(dir + "/eeprom.bin", mem.eeprom.data(), mem.eeprom.size()) &&
           WriteText(dir + "/unit.txt", unit.str());
}

CounterMap LoadCounters(const std::string& dir) {
    CounterMap counters;
    std::ifstream in(dir + "/counters.txt");
    std::string name;
    uint64_t value = 0;
    while (in >> name >> value) counters[name] = value;
    return counters;
}

bool SaveCounters(const std::string& dir, const CounterMap& counters) {
    std::ostringstream text;
    // std::map iterates by name, so the file lists counters sorted by name.
    for (const auto& [name, value] : counters) text << name << ' ' << value << '\n';
    return WriteText(dir + "/counters.txt", text.str());
}

}  // namespace qrdsim
