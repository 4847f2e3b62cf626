// The flash checksum query and its comparison with the selected image.
#include "flash/FlashChecksum.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "flash/FlashMessages.h"
#include "flash/FlashPayload.h"
#include "flash/FlashProgrammer.h"
#include "link/DeviceLink.h"

namespace qrd {

namespace {

constexpr std::string_view kLabel = "Checksum:";
constexpr uint32_t kQueryMs = 3000;
constexpr size_t kReplyBytes = 64;

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

ChecksumReply ParseChecksumReply(std::string_view reply) {
    ChecksumReply result;
    const size_t at = reply.find(kLabel);
    if (at == std::string_view::npos) return result;
    result.hasLabel = true;
    // The label is exactly the nine characters "%9s" takes.
    std::string_view rest = reply.substr(at + kLabel.size());
    while (!rest.empty() && std::isspace(static_cast<unsigned char>(rest.front()))) {
        rest.remove_prefix(1);
    }
    bool negative = false;
    if (!rest.empty() && (rest.front() == '+' || rest.front() == '-')) {
        negative = rest.front() == '-';
        rest.remove_prefix(1);
    }
    // "0x" is a prefix only when a digit follows; otherwise the "0" is the number.
    if (rest.size() >= 3 && rest[0] == '0' && (rest[1] == 'x' || rest[1] == 'X') &&
        HexDigit(rest[2]) >= 0) {
        rest.remove_prefix(2);
    }
    if (rest.empty() || HexDigit(rest.front()) < 0) return result;
    uint16_t value = 0;
    for (; !rest.empty() && HexDigit(rest.front()) >= 0; rest.remove_prefix(1)) {
        value = static_cast<uint16_t>((value << 4) | HexDigit(rest.front()));
    }
    result.value = negative ? static_cast<uint16_t>(0u - value) : value;
    return result;
}

int CFlashProgrammer::CheckFlashChecksum(std::string& status, FlashImageKind kind) {
    const CDeviceLink::OperationScope scope(m_link, "CheckFlashChecksum");
    // The image rule depends on the loader version, which only the loader tells.
    if (m_link.Identity().LoaderVersion() == 0) {
        if (!m_link.EnterLoader(status) || !m_link.ExitLoader(status, ToDefaultSpeed(kind)))
            return 0;
    }
    const uint16_t expected = ImageChecksum(SelectFlashImage(m_link.Identity(), kind));

    static constexpr std::string_view kQuery = "CS\n";
    std::array<uint8_t, kReplyBytes + 1> reply{};
    m_link.QueryLine(AsBytes(kQuery), kQueryMs, reply, kReplyBytes);
    // The reply is a text up to its first zero byte.
    const auto end = std::find(reply.begin(), reply.end(), uint8_t{0});
    const ChecksumReply parsed = ParseChecksumReply(std::string_view(
        reinterpret_cast<const char*>(reply.data()), static_cast<size_t>(end - reply.begin())));
    if (!parsed.hasLabel) {
        status = kMsgChecksumUnreadable;
        m_link.ClosePort();
        return 0;
    }
    if (parsed.value != expected) {
        status = kMsgChecksumWrong;
        m_link.ClosePort();
        return 0;
    }
    status = kMsgChecksumVerified;
    return 1;
}

}  // namespace qrd
