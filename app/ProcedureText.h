// The eight-step procedure the main dialog prints above its button.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace qrd {

inline constexpr std::array<std::string_view, 9> kProcedureLines = {
    "Procedure:\n\n",
    "1. Ensure that your QRD 20 Setup configuration is saved.\n",
    "2. Turn the power switch at the rear of QRD 20 off, or disconnect the power cord.\n",
    "3. Connect computer to the QRD 20 via the 9-pin RS-232 port.\n",
    "4. Reconnect power to the QRD 20 / turn rear switch on.\n",
    "5. Click on 'Install Upgrade Now' (if QRD 20 is on, it will turn itself off).\n",
    "6. Wait until update is complete.\n",
    "7. If installation fails, click on 'Install Upgrade Now' again.\n",
    "8. Time and day settings are automatically set to your computer's settings.\n",
};

// The nine lines joined in order.
std::string BuildProcedureText();

}  // namespace qrd
