/*
 * Writes a timestamped text trace of link bytes, status lines and notes to one file. A mutex
 * guards the file because the sequence's thread and a dialog's thread both write. Open sets the
 * time origin, so each line carries milliseconds since then. Each transfer becomes lines of up to
 * 32 bytes, shown as hex and as printable text.
 */
#include "app/TraceFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace qrd {

namespace {
// Bytes per trace line; a longer transfer continues on the next line.
constexpr size_t kBytesPerLine = 32;
}  // namespace

int CTraceFile::Open(const std::string& path, std::string& error) {
    const std::lock_guard<std::mutex> lock(m_mutex);
    // Resetting closes any file opened before. On failure the pointer is null, so later writes are
    // dropped.
    m_file.reset(std::fopen(path.c_str(), "w"));
    if (!m_file) {
        error = "cannot create trace file " + path + ": " + std::strerror(errno);
        return 0;
    }
    // Line-buffered, so a trace survives an interrupted run up to its last line.
    std::setvbuf(m_file.get(), nullptr, _IOLBF, 1024);
    m_startMs = m_clock.NowMs();
    std::fprintf(m_file.get(),
                 "# ms dir operation: hex bytes | text; ms status: the status line shown\n");
    return 1;
}

void CTraceFile::OnStatus(const std::string& shown) { WriteLine("status", shown); }

void CTraceFile::OnNote(const std::string& text) { WriteLine("note", text); }

void CTraceFile::WriteLine(const char* kind, const std::string& text) {
    const std::lock_guard<std::mutex> lock(m_mutex);
    // Lines written before a successful Open are dropped.
    if (!m_file) return;
    const uint32_t elapsed = m_clock.NowMs() - m_startMs;
    std::fprintf(m_file.get(), "%9u %s: %s\n", static_cast<unsigned>(elapsed), kind, text.c_str());
}

void CTraceFile::OnBytes(bool sent, Bytes bytes, const char* operation) {
    const std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_file || bytes.empty()) return;
    // Every line of one transfer shares a single timestamp.
    const uint32_t elapsed = m_clock.NowMs() - m_startMs;
    for (size_t first = 0; first < bytes.size(); first += kBytesPerLine) {
        // A 70-byte transfer gives lines of 32, 32 and 6 bytes.
        const Bytes line = bytes.subspan(first, std::min(kBytesPerLine, bytes.size() - first));
        std::string hex;
        std::string text;
        for (uint8_t b : line) {
            char cell[4];
            std::snprintf(cell, sizeof cell, "%02x ", b);
            hex += cell;
            // Bytes outside printable ASCII show as a dot, so the text column lines up with the
            // hex.
            text += (b >= 0x20 && b < 0x7F) ? static_cast<char>(b) : '.';
        }
        // A missing or empty operation name is printed as "-".
        std::fprintf(m_file.get(), "%9u %s %s: %s| %s\n", static_cast<unsigned>(elapsed),
                     sent ? ">" : "<", operation && *operation ? operation : "-", hex.c_str(),
                     text.c_str());
    }
}

}  // namespace qrd
