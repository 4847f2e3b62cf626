// qrd20-tool convert and show-settings: offline work on saved settings records and journals.
#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>

#include "settings/ConvertSettings.h"
#include "settings/SettingsJournal.h"
#include "settings/SettingsListing.h"
#include "settings/SettingsModel.h"
#include "tools/ToolCommands.h"

namespace qrdtool {

namespace {

using Record = std::array<uint8_t, qrd::kSettingsRecordBytes>;

// Reads a file that must hold exactly one settings record; prints why not otherwise.
bool ReadRecord(const std::string& path, Record& record) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "qrd20-tool: cannot read '%s'\n", path.c_str());
        return false;
    }
    in.read(reinterpret_cast<char*>(record.data()), static_cast<std::streamsize>(record.size()));
    const std::streamsize got = in.gcount();
    if (in.bad()) {
        std::fprintf(stderr, "qrd20-tool: cannot read '%s'\n", path.c_str());
        return false;
    }
    const bool more = in.good() && in.peek() != std::ifstream::traits_type::eof();
    if (got != static_cast<std::streamsize>(record.size()) || more) {
        std::fprintf(stderr, "qrd20-tool: '%s' is not a settings record (%d bytes expected)\n",
                     path.c_str(), qrd::kSettingsRecordBytes);
        return false;
    }
    return true;
}

}  // namespace

int RunConvert(const Args& args) {
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: qrd20-tool convert OLD NEW\n");
        return 2;
    }
    Record oldRecord{};
    if (!ReadRecord(args[0], oldRecord)) return 2;
    qrd::CSettingsModel model;
    Record newRecord{};
    qrd::ConvertSettings(model, oldRecord, newRecord);
    std::ofstream out(args[1], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(newRecord.data()),
              static_cast<std::streamsize>(newRecord.size()));
    out.close();
    if (!out) {
        std::fprintf(stderr, "qrd20-tool: cannot write '%s'\n", args[1].c_str());
        return 1;
    }
    return 0;
}

// A file that begins as a journal, or is named as one, is listed (or refused) as a journal.
bool IsJournalFile(const std::string& path) {
    if (std::filesystem::path(path).extension() == qrd::kJournalExtension) return true;
    std::array<uint8_t, 8> head{};
    std::ifstream in(path, std::ios::binary);
    in.read(reinterpret_cast<char*>(head.data()), static_cast<std::streamsize>(head.size()));
    return qrd::HasJournalSignature(std::span(head).first(static_cast<size_t>(in.gcount())));
}

int RunShowSettings(const Args& args) {
    if (args.size() != 1) {
        std::fprintf(stderr, "usage: qrd20-tool show-settings FILE\n");
        return 2;
    }
    if (IsJournalFile(args[0])) {
        qrd::SettingsJournal journal;
        std::string message;
        if (!qrd::LoadJournalFile(args[0], journal, message)) {
            std::fprintf(stderr, "qrd20-tool: %s\n", message.c_str());
            return 1;
        }
        std::fputs(qrd::DescribeJournal(journal).c_str(), stdout);
        return 0;
    }
    Record record{};
    if (!ReadRecord(args[0], record)) return 2;
    std::fputs(qrd::DescribeSettings(record).c_str(), stdout);
    return 0;
}

}  // namespace qrdtool
