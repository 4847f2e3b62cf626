// What the unit's replies are recognised by: the fragments searched in the bytes received.
#pragma once

#include <array>
#include <span>
#include <string_view>

#include "link/DeviceLink.h"

namespace qrd {

// True when fragment occurs anywhere in the received bytes (zero bytes included).
bool ReplyContains(Bytes reply, std::string_view fragment);
bool ReplyContainsAny(Bytes reply, std::span<const std::string_view> fragments);

// The application names itself with one of these.
inline constexpr std::array<std::string_view, 4> kApplicationBanners = {
    "QRD 2 V", "QRD 20 V", "QRD 30 V", "Orvelline D1 v"};

// The EEPROM programmer's banners; a board code of 0 means "6 with BT4 in the reply, else 5".
struct EepromProgrammerBanner {
    std::string_view text;
    int model;
    int dspBoard;
};
inline constexpr int kBoardByTag = 0;
inline constexpr std::string_view kBoardTagBt4 = "BT4";
inline constexpr std::array<EepromProgrammerBanner, 3> kEepromProgrammerBanners = {{
    {"QRD 20 EEPROM Prog", kModelQrd20, kBoardByTag},
    {"QRD 30 EEPROM Prog", kModelQrd30, kDspBoardBt4},
    {"Orvelline D1 EEPROM Prog", kModelOrvellineD1, kDspBoardBt4},
}};

// The one loader that names its model in reply to the identification probe.
inline constexpr std::string_view kOrvellineLoaderBanner = "ORVELLINE D1 ISP";
inline constexpr std::string_view kInvalidCommand = "Invalid Command";
// The loader's two-byte answer to the identification probe.
inline constexpr std::string_view kLoaderProbeReply = "??";
// What a loader answers to a byte it does not know, a lone line feed among them.
inline constexpr uint8_t kLoaderUnknownAnswer = '?';
// Any loader's answer to "S" contains this.
inline constexpr std::string_view kLoaderNameTag = "ISP";
// Loader names accepted after a speed change.
inline constexpr std::array<std::string_view, 4> kLoaderNames = {"QRD ISP", "QRD 20 ISP",
                                                                 "QRD 30 ISP", "ORVELLINE D1 ISP"};

// Which search reads the reply: the state probe also accepts the upper-case loader name.
enum class ModelRule { Identify, Probe };

// The model a reply names, or -1 when it passes no model fragment (the gate).
int ModelFromReply(Bytes reply, ModelRule rule);

// "QRD 20 found" and the like; empty for an unknown model.
std::string_view FoundMessage(int model);

}  // namespace qrd
