// qrd20-tool payload-info and payload-dump: the carried flash images and EEPROM content.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "eeprom/EepromContent.h"
#include "flash/FlashPayload.h"
#include "tools/ToolCommands.h"

namespace qrdtool {

namespace {

std::vector<qrd::PayloadItem> AllItems() {
    std::vector<qrd::PayloadItem> items = qrd::FlashPayloadItems();
    for (const qrd::PayloadItem& item : qrd::EepromPayloadItems()) items.push_back(item);
    return items;
}

}  // namespace

int RunPayloadInfo(const Args& args) {
    if (!args.empty()) {
        std::fprintf(stderr, "usage: qrd20-tool payload-info\n");
        return 2;
    }
    const std::vector<qrd::PayloadItem> items = AllItems();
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
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: qrd20-tool payload-dump ITEM FILE\n");
        return 2;
    }
    const std::vector<qrd::PayloadItem> items = AllItems();
    const auto item = std::find_if(items.begin(), items.end(),
                                   [&](const qrd::PayloadItem& i) { return args[0] == i.name; });
    if (item == items.end()) {
        std::fprintf(stderr, "qrd20-tool: unknown item '%s'; items:", args[0].c_str());
        for (const qrd::PayloadItem& i : items) std::fprintf(stderr, " %s", i.name);
        std::fprintf(stderr, "\n");
        return 2;
    }
    std::ofstream out(args[1], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(item->bytes.data()),
              static_cast<std::streamsize>(item->bytes.size()));
    out.close();
    if (!out) {
        std::fprintf(stderr, "qrd20-tool: cannot write '%s'\n", args[1].c_str());
        return 1;
    }
    return 0;
}

}  // namespace qrdtool
