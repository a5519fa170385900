/*
 * Colours an edit control light blue with black text while it holds the keyboard focus and is
 * writable and enabled, and replaces the standard paste. ShowsFocus decides the look, and CtlColor
 * and OnEraseBkgnd apply it. OnFocusChange repaints on each focus gain or loss so the switch shows
 * at once.
 */
#include "client/controls/FocusEditCtrl.h"

#include <cstring>
#include <vector>

BEGIN_MESSAGE_MAP(CFocusEditCtrl, CEdit)
ON_WM_CTLCOLOR_REFLECT()
ON_WM_ERASEBKGND()
ON_CONTROL_REFLECT_EX(EN_SETFOCUS, &CFocusEditCtrl::OnFocusChange)
ON_CONTROL_REFLECT_EX(EN_KILLFOCUS, &CFocusEditCtrl::OnFocusChange)
ON_MESSAGE(WM_PASTE, &CFocusEditCtrl::OnPaste)
END_MESSAGE_MAP()

CFocusEditCtrl::CFocusEditCtrl() : m_brFocus(kFocusBack) {}

bool CFocusEditCtrl::ShowsFocus() const {
    CWnd* focus = GetFocus();
    // Compares window handles rather than pointers, because GetFocus can hand back a temporary
    // CWnd wrapper instead of this object.
    return focus && focus->GetSafeHwnd() == m_hWnd && !(GetStyle() & (ES_READONLY | WS_DISABLED));
}

HBRUSH CFocusEditCtrl::CtlColor(CDC* dc, UINT) {
    if (!ShowsFocus())
        return nullptr; // the parent's own colours
    dc->SetTextColor(kFocusText);
    dc->SetBkColor(kFocusBack);
    return static_cast<HBRUSH>(m_brFocus.GetSafeHandle());
}

BOOL CFocusEditCtrl::OnEraseBkgnd(CDC* dc) {
    if (!ShowsFocus())
        return static_cast<BOOL>(Default());
    CRect client;
    GetClientRect(&client);
    dc->FillSolidRect(&client, kFocusBack);
    return TRUE;
}

BOOL CFocusEditCtrl::OnFocusChange() {
    // Erasing the background as well lets OnEraseBkgnd refill it in the new colour.
    Invalidate(TRUE);
    return FALSE; // the parent hears of it too
}

LRESULT CFocusEditCtrl::OnPaste(WPARAM, LPARAM) {
    // What cannot be typed into cannot be pasted into either.
    if (GetStyle() & (ES_READONLY | WS_DISABLED))
        return 0;
    if (!::OpenClipboard(m_hWnd)) {
        ::MessageBeep(MB_ICONEXCLAMATION);
        return 0;
    }
    HANDLE data = ::GetClipboardData(CF_TEXT);
    if (!data) {
        ::CloseClipboard();
        return 0;
    }
    const auto* text = static_cast<const char*>(::GlobalLock(data));
    size_t size = ::GlobalSize(data);
    // The buffer is one byte larger and zero-filled, so the text stays terminated even when the
    // clipboard block holds no terminator. The copy stops at the first zero inside the block.
    std::vector<char> buffer(size + 1, '\0');
    if (text)
        std::memcpy(buffer.data(), text, strnlen(text, size));
    ::GlobalUnlock(data);
    // TRUE makes the replacement undoable, like a typed edit.
    ReplaceSel(buffer.data(), TRUE);
    ::CloseClipboard();
    return 0;
}
