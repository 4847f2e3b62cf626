#include "link/ReplyText.h"

#include <algorithm>

namespace qrd {

namespace {

// A reply names a model only when it contains one of these.
constexpr std::array<std::string_view, 4> kModelGate = {"QRD 2 ", "QRD 20 ", "QRD 30 ",
                                                        "Orvelline D1"};
constexpr std::string_view kProbeGateExtra = "ORVELLINE D1";

// Model tests in the order they are made; a reply that passed the gate and none of
// these names the QRD 20. The fragments end in a blank so "QRD 2 " misses "QRD 20".
struct ModelTest {
    int model;
    std::string_view fragment;
    std::string_view probeFragment;  // also tested by the state probe
};
constexpr std::array<ModelTest, 3> kModelTests = {{
    {kModelOrvellineD1, "Orvelline D1 ", "ORVELLINE D1"},
    {kModelQrd2, "QRD 2 ", {}},
    {kModelQrd30, "QRD 30 ", {}},
}};

constexpr std::array<std::string_view, 5> kFoundMessages = {
    "QRD 2 found", "QRD 20 found", "QRD 30 found", "Orvelline D1 found", {}};

}  // namespace

bool ReplyContains(Bytes reply, std::string_view fragment) {
    const Bytes needle = AsBytes(fragment);
    return std::search(reply.begin(), reply.end(), needle.begin(), needle.end()) != reply.end();
}

bool ReplyContainsAny(Bytes reply, std::span<const std::string_view> fragments) {
    return std::any_of(fragments.begin(), fragments.end(),
                       [reply](std::string_view f) { return ReplyContains(reply, f); });
}

int ModelFromReply(Bytes reply, ModelRule rule) {
    const bool probe = rule == ModelRule::Probe;
    if (!ReplyContainsAny(reply, kModelGate) && !(probe && ReplyContains(reply, kProbeGateExtra)))
        return -1;
    for (const ModelTest& test : kModelTests) {
        if (ReplyContains(reply, test.fragment) ||
            (probe && !test.probeFragment.empty() && ReplyContains(reply, test.probeFragment)))
            return test.model;
    }
    return kModelQrd20;
}

std::string_view FoundMessage(int model) {
    if (model < 0 || model >= static_cast<int>(kFoundMessages.size())) return {};
    return kFoundMessages[static_cast<size_t>(model)];
}

}  // namespace qrd
