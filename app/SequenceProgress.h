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
    // The bar as the last operation left it, to be put back after another's runs inside it.
    struct Bar {
        ProgressUnit unit = ProgressUnit::Bytes;
        int low = 0;
        int high = 0;
        int pos = 0;
    };

    CSequenceProgress(IProgress& view, std::function<void()> onPos)
        : m_view(view), m_onPos(std::move(onPos)) {}

    void SetUnit(ProgressUnit unit) override {
        m_bar.unit = unit;
        m_view.SetUnit(unit);
    }
    void SetRange(int low, int high) override {
        m_bar.low = low;
        m_bar.high = high;
        m_view.SetRange(low, high);
    }
    void SetPos(int pos) override {
        m_bar.pos = pos;
        m_view.SetPos(pos);
        m_onPos();
    }
    void Show() override { m_view.Show(); }
    void Hide() override { m_view.Hide(); }
    void ShowLine(const std::string& line) override { m_view.ShowLine(line); }

    const Bar& Current() const { return m_bar; }
    void Restore(const Bar& bar) {
        SetUnit(bar.unit);
        SetRange(bar.low, bar.high);
        SetPos(bar.pos);
    }

private:
    IProgress& m_view;
    std::function<void()> m_onPos;
    Bar m_bar;
};

}  // namespace qrd
