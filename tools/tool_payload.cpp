// qrd20-tool payload-info and payload-dump: the carried flash images and EEPROM content.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "eeprom/EepromContent.h"
#include "flash/FlashPayload.h"
#include "tools/ToolCommands.h"
#include "tools/ToolFiles.h"

namespace qrdtool {

namespace {

// Flash items come first, then EEPROM items; the listing and the name lookup both use this order.
std::vector<qrd::PayloadItem> AllItems() {
    std::vector<qrd::PayloadItem> items = qrd::FlashPayloadItems();
    for (const qrd::PayloadItem& item : qrd::EepromPayloadItems()) items.push_back(item);
    return items;
}

}  // namespace

int RunPayloadInfo(const Args& args) {
    if (!args.empty()) return BadUsage("payload-info takes no arguments");
    const std::vector<qrd::PayloadItem> items = AllItems();
    // The name and role columns are as wide as the longest name and role, so the rows line up.
    int nameWidth = 0;
    int roleWidth = 0;
    for (const qrd::PayloadItem& item : items) {
        nameWidth = std::max(nameWidth, static_cast<int>(std::strlen(item.name)));
        roleWidth = std::max(roleWidth, static_cast<int>(std::strlen(item.role)));
    }
    for (const qrd::PayloadItem& item : items) {
        std::printf("%-*s  %-*s  %3d pages  %6d bytes  %04X  %s\n", nameWidth, item.name, roleWidth,
                    item.role, item.pages, item.programmedBytes, item.checksum,
                    item.standIn ? "stand-in" : "supplied");
    }
    return 0;
}

int RunPayloadDump(const Args& args) {
    if (args.size() != 2) return BadUsage("payload-dump needs ITEM and FILE");
    const std::vector<qrd::PayloadItem> items = AllItems();
    // Finds the first item whose name matches ITEM exactly.
    const auto item = std::find_if(items.begin(), items.end(),
                                   [&](const qrd::PayloadItem& i) { return args[0] == i.name; });
    if (item == items.end()) {
        // The message for an unknown name lists every valid item name.
        std::string message = "unknown item '" + args[0] + "'; items:";
        for (const qrd::PayloadItem& i : items) message += std::string(" ") + i.name;
        return BadUsage(message);
    }
    std::string error;
    // Writes the item's bytes exactly as embedded, with no header or conversion.
    if (!WriteWholeFile(args[1], item->bytes, error)) {
        std::fprintf(stderr, "qrd20-tool: %s\n", error.c_str());
        return 1;
    }
    return 0;
}

}  // namespace qrdtool
