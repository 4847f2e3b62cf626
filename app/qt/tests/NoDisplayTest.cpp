// Started without a display, the installer runs its sequence in the terminal
// instead of aborting in the toolkit.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <QTemporaryDir>
#include <cstdio>
#include <string>

#include "testkit/SimProcess.h"

namespace {

TEST(RunDialog, WithoutADisplayRunsTheSequenceInTheTerminal) {
    qrdtest::CSimProcess sim({"--scenario", "other-model"});  // ends at the model check
    QTemporaryDir data;
    const std::string command =
        "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "
        "XDG_DATA_HOME='" +
        data.path().toStdString() + "' '" + QRD_BUILD_DIR "/qrd20-installer' --port '" +
        sim.LinkPath() + "' 2>&1";
    std::FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
    const int status = pclose(pipe);

    ASSERT_TRUE(WIFEXITED(status)) << output;
    EXPECT_EQ(WEXITSTATUS(status), 1) << output;
    EXPECT_NE(output.find("no display found, running in the terminal"), std::string::npos)
        << output;
    EXPECT_NE(output.find("***Warning No QRD-20 found"), std::string::npos) << output;
}

}  // namespace
