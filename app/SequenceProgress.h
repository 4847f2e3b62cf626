// The progress bar every long operation of the sequence drives: each call goes on to the
// view, and every position also lets the sequence look at what the transfer measured.
#pragma once

#include <functional>
#include <string>
#include <utility>

#include "link/Progress.h"

namespace qrd {

class CSequenceProgress final : public IProgress {
public:
    CSequenceProgress(IProgress& view, std::function<void()> onPos)
        : m_view(view), m_onPos(std::move(onPos)) {}

    void SetUnit(ProgressUnit unit) override { m_view.SetUnit(unit); }
    void SetRange(int low, int high) override { m_view.SetRange(low, high); }
    void SetPos(int pos) override {
        m_view.SetPos(pos);
        m_onPos();
    }
    void Show() override { m_view.Show(); }
    void Hide() override { m_view.Hide(); }
    void ShowLine(const std::string& line) override { m_view.ShowLine(line); }

private:
    IProgress& m_view;
    std::function<void()> m_onPos;
};

}  // namespace qrd
