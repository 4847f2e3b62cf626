// Records every byte the link sends and receives, with a millisecond timestamp
// and the operation it belongs to, one line per port call.
#pragma once

#include <cstdio>
#include <memory>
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

private:
    struct FileCloser {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };
    IClock& m_clock;
    std::unique_ptr<std::FILE, FileCloser> m_file;
    uint32_t m_startMs = 0;
};

}  // namespace qrd
