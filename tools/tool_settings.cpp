// qrd20-tool convert and show-settings: offline work on saved settings records and journals.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <vector>

#include "settings/ConvertSettings.h"
#include "settings/SettingsJournal.h"
#include "settings/SettingsListing.h"
#include "settings/SettingsModel.h"
#include "tools/ToolCommands.h"
#include "tools/ToolFiles.h"

namespace qrdtool {

namespace {

using Record = std::array<uint8_t, qrd::kSettingsRecordBytes>;

// Reads a file that must hold exactly one settings record; prints why not otherwise.
bool ReadRecord(const std::string& path, Record& record) {
    // A file that cannot be read is reported with the system's reason.
    std::vector<uint8_t> bytes;
    std::string error;
    if (!ReadWholeFile(path, bytes, error)) {
        std::fprintf(stderr, "qrd20-tool: %s\n", error.c_str());
        return false;
    }
    // Any size other than exactly one record is refused, whether shorter or longer.
    if (bytes.size() != record.size()) {
        std::fprintf(stderr, "qrd20-tool: '%s' is not a settings record (%d bytes expected)\n",
                     path.c_str(), qrd::kSettingsRecordBytes);
        return false;
    }
    std::copy(bytes.begin(), bytes.end(), record.begin());
    return true;
}

}  // namespace

int RunConvert(const Args& args) {
    if (args.size() != 2) return BadUsage("convert needs OLD and NEW");
    Record oldRecord{};
    // An unreadable or wrongly sized record ends with exit code 2.
    if (!ReadRecord(args[0], oldRecord)) return 2;
    qrd::CSettingsModel model;
    // The new record starts all zero before the conversion fills it.
    Record newRecord{};
    qrd::ConvertSettings(model, oldRecord, newRecord);
    std::string error;
    // The output is always exactly one record long.
    if (!WriteWholeFile(args[1], newRecord, error)) {
        std::fprintf(stderr, "qrd20-tool: %s\n", error.c_str());
        return 1;
    }
    return 0;
}

// A file that begins as a journal, or is named as one, is listed (or refused) as a journal.
bool IsJournalFile(const std::string& path) {
    // A matching extension decides at once, without opening the file.
    if (std::filesystem::path(path).extension() == qrd::kJournalExtension) return true;
    std::array<uint8_t, 8> head{};
    std::ifstream in(path, std::ios::binary);
    // Reads up to 8 bytes. A short or unopenable file gives a smaller gcount, so only the bytes
    // actually read are checked for the signature.
    in.read(reinterpret_cast<char*>(head.data()), static_cast<std::streamsize>(head.size()));
    return qrd::HasJournalSignature(std::span(head).first(static_cast<size_t>(in.gcount())));
}

int RunShowSettings(const Args& args) {
    if (args.size() != 1) return BadUsage("show-settings needs FILE");
    // Journals go through the journal loader; any other file must hold exactly one settings
    // record.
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
    // Like convert, a file that is not a single record ends with exit code 2.
    if (!ReadRecord(args[0], record)) return 2;
    std::fputs(qrd::DescribeSettings(record).c_str(), stdout);
    return 0;
}

}  // namespace qrdtool
