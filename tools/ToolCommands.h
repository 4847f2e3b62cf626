// The commands of qrd20-tool. Each takes the arguments after its name and returns
// the exit status: 0 success, 1 failure, 2 bad command line.
#pragma once

#include <string>
#include <vector>

namespace qrdtool {

using Args = std::vector<std::string>;

int RunPayloadInfo(const Args& args);   // tool_payload.cpp
int RunPayloadDump(const Args& args);   // tool_payload.cpp
int RunPack(const Args& args);          // tool_pack.cpp
int RunConvert(const Args& args);       // tool_settings.cpp
int RunShowSettings(const Args& args);  // tool_settings.cpp
int RunHistory(const Args& args);       // tool_history.cpp

}  // namespace qrdtool
