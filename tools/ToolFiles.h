// Whole-file reads and writes for the tool's commands, and the one-line messages for
// files that cannot be read or written and for bad command lines.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace qrdtool {

// Reads the whole file; on failure error says "cannot read 'PATH': REASON".
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& error);
// Creates or replaces the file; on failure error says "cannot write 'PATH': REASON".
bool WriteWholeFile(const std::string& path, std::span<const uint8_t> bytes, std::string& error);

// Prints "qrd20-tool: MESSAGE (see 'qrd20-tool --help')" on standard error; returns 2.
int BadUsage(const std::string& message);

}  // namespace qrdtool
