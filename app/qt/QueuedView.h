// The sequence's view for the dialog: every call made on the worker thread is
// queued to the dialog's thread, in order, and applied there.
#pragma once

#include <filesystem>
#include <string>

#include "app/InstallSequence.h"

namespace qrd {

class CInstallerDlg;

class CQueuedView : public ISequenceView, public ISequenceNotes {
public:
    explicit CQueuedView(CInstallerDlg& dialog) : m_dialog(dialog) {}

    void SetRange(int low, int high) override;
    void SetPos(int pos) override;
    void Show() override;
    void Hide() override;
    void ShowState(const std::string& status, const std::string& serial) override;
    void Finish(const std::string& status, const std::string& serial) override;
    void WaitCursor(bool on) override;
    void StartLongStep(UpdateStep step, std::optional<uint32_t> periodMs, bool checkOnly) override;
    void LineMeasured(uint32_t latencyMs) override;
    void OnSettingsBackup(const std::filesystem::path& path, bool saved,
                          const std::string& error) override;

private:
    template <class Call>
    void Post(Call&& call);

    CInstallerDlg& m_dialog;
};

}  // namespace qrd
