// A line appended to a file that other processes append to at the same time (the
// installers on other ports): one write to a file opened for appending, under an
// exclusive lock, so that lines never interleave or overwrite each other.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace qrd {

// Appends line and a line feed to path (created when missing; the folder must exist).
// When the file does not end with a line feed (a writer stopped part-way), one goes
// first, so that the unfinished line stays a line of its own. 1 on success; 0 with
// error set otherwise.
int AppendLineToFile(const std::filesystem::path& path, std::string_view line, std::string& error);

}  // namespace qrd
