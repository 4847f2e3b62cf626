// Records every byte the link sends and receives, with a millisecond timestamp
// and the operation it belongs to, one line per port call; and between them every status
// line the front end shows, as the user saw it.
#pragma once

#include <cstdio>
#include <memory>
#include <mutex>
#include <string>

#include "link/DeviceLink.h"
#include "platform/Clock.h"

namespace qrd {

class CTraceFile : public ILinkTrace {
public:
    explicit CTraceFile(IClock& clock = SystemClock()) : m_clock(clock) {}

    // Creates (truncates) the file; 0 with error set when it cannot.
    int Open(const std::string& path, std::string& error);
    bool IsOpen() const { return m_file != nullptr; }

    void OnBytes(bool sent, Bytes bytes, const char* operation) override;
    // "<ms> status: <text>": a status line as shown, its time left included. From any
    // thread (a dialog shows its status on its own).
    void OnStatus(const std::string& shown);
    // "<ms> note: <text>": a line the console prints beside its status lines.
    void OnNote(const std::string& text);

private:
    struct FileCloser {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };
    void WriteLine(const char* kind, const std::string& text);

    IClock& m_clock;
    std::mutex m_mutex;  // lines from the sequence's thread and a dialog's
    std::unique_ptr<std::FILE, FileCloser> m_file;
    uint32_t m_startMs = 0;
};

}  // namespace qrd
