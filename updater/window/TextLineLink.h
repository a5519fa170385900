#pragma once
// The engine's view of a static text line of the window.

#include "platform/framework/classes/Static.h"
#include "platform/framework/winapi/User.h"
#include "updater/engine/UpdateControls.h"

class CTextLineLink : public IUpdateTextLine {
public:
    explicit CTextLineLink(CStatic& text) : m_text(text) {}
    bool HasWindow() const override { return ::IsWindow(m_text.m_hWnd) != FALSE; }
    void SetWindowText(LPCSTR text) override { m_text.SetWindowText(text); }

private:
    CStatic& m_text;
};
