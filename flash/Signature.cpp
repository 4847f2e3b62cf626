// The loader's chip-signature test, by loader generation.
#include <algorithm>
#include <array>
#include <span>

#include "flash/LoaderCommands.h"
#include "link/DeviceLink.h"

namespace qrd {

namespace {

using Pattern = std::span<const uint8_t>;

// Older loaders drive an ATmega103 and some report it loosely; newer ones an ATmega128.
constexpr uint8_t kMega103Exact[] = {0x01, 0x97, 0x1E};
constexpr uint8_t kMega103Loose[] = {0x01, 0x01, 0x1E};
constexpr uint8_t kUnprogrammed[] = {0xFF, 0xFF, 0xFF};
constexpr uint8_t kMega103Short[] = {0x02, 0x01};
constexpr uint8_t kMega128[] = {0x02, 0x97, 0x1E};

constexpr Pattern kMega103Patterns[] = {kMega103Loose, kMega103Exact, kUnprogrammed, kMega103Short};
constexpr Pattern kMega128Patterns[] = {kMega128};

constexpr size_t kSignatureBytes = 3;

}  // namespace

int loader::TestSignature(std::span<const uint8_t> reply, int loaderVersion) {
    // The reply is a text: it ends at the first zero byte.
    const auto bytes = reply.first(std::min(reply.size(), kSignatureBytes));
    const auto text = bytes.first(
        static_cast<size_t>(std::find(bytes.begin(), bytes.end(), uint8_t{0}) - bytes.begin()));
    const std::span<const Pattern> patterns = loaderVersion >= kMega128LoaderVersion
                                                  ? std::span<const Pattern>(kMega128Patterns)
                                                  : std::span<const Pattern>(kMega103Patterns);
    for (const Pattern& pattern : patterns) {
        if (std::search(text.begin(), text.end(), pattern.begin(), pattern.end()) != text.end()) {
            return 1;
        }
    }
    return 0;
}

bool loader::SignatureAccepted(CDeviceLink& link) {
    // Bytes that do not arrive stay zero and end the text early.
    const std::array<uint8_t, 1> command = {kSignature};
    std::array<uint8_t, kSignatureBytes + 1> reply{};
    link.SendAndReceive(command, kSignatureMs, reply, kSignatureBytes);
    return TestSignature(reply, link.Identity().LoaderVersion()) != 0;
}

}  // namespace qrd
