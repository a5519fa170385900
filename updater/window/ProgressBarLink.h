#pragma once
// The engine's view of a text progress bar of the window.

#include "platform/framework/winapi/User.h"
#include "updater/engine/UpdateControls.h"
#include "updater/window/VOK_TextProgressCtrl.h"

class CProgressBarLink : public IUpdateProgressBar {
public:
    explicit CProgressBarLink(VOK::VOK_Control::VOK_TextProgressCtrl& bar) : m_bar(bar) {}
    bool HasWindow() const override { return ::IsWindow(m_bar.m_hWnd) != FALSE; }
    // Plain stores, no repaint: the next SetPos shows the new range.
    void SetRangeFields(int lower, int upper) override {
        m_bar.m_nLower = lower;
        m_bar.m_nUpper = upper;
    }
    int SetPos(int pos) override { return m_bar.SetPos(pos); }

private:
    VOK::VOK_Control::VOK_TextProgressCtrl& m_bar;
};
