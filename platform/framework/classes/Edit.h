/*
 * Turns edit-control messages into CEdit methods. Apart from Create, every method sends one
 * message to its own window through SendMessage and casts the answer to the method's return type.
 */
#pragma once
// CEdit: a single-line edit on QLineEdit, with ES_PASSWORD, ES_READONLY, ES_AUTOHSCROLL,
// selections, ReplaceSel that can be undone, and paste through WM_PASTE (Ctrl+V, Shift+Insert).

#include "platform/framework/classes/Wnd.h"

class CEdit : public CWnd {
public:
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    void SetSel(int start, int end, BOOL noScroll = FALSE) { SendMessage(EM_SETSEL, start, end); }
    void GetSel(int& start, int& end) const {
        // EM_GETSEL packs the start into the low word and the end into the high word. For example,
        // 0x00050002 gives start 2 and end 5, so only positions up to 65535 come back this way.
        DWORD r = static_cast<DWORD>(SendMessage(EM_GETSEL));
        start = LOWORD(r);
        end = HIWORD(r);
    }
    void ReplaceSel(LPCSTR text, BOOL canUndo = FALSE) {
        // The canUndo flag travels as wParam and the text pointer as lParam.
        SendMessage(EM_REPLACESEL, canUndo, reinterpret_cast<LPARAM>(text));
    }
    BOOL SetReadOnly(BOOL readOnly = TRUE) {
        return static_cast<BOOL>(SendMessage(EM_SETREADONLY, readOnly));
    }
    void LimitText(int max = 0) { SendMessage(EM_LIMITTEXT, static_cast<WPARAM>(max)); }
    void SetLimitText(UINT max) { LimitText(static_cast<int>(max)); }
    // Casting through unsigned char keeps a character above 127 from sign-extending into a huge
    // WPARAM.
    void SetPasswordChar(char ch) { SendMessage(EM_SETPASSWORDCHAR, static_cast<unsigned char>(ch)); }
    BOOL Undo() { return static_cast<BOOL>(SendMessage(EM_UNDO)); }
    BOOL CanUndo() const { return static_cast<BOOL>(SendMessage(EM_CANUNDO)); }
    void Cut() { SendMessage(WM_CUT); }
    void Copy() { SendMessage(WM_COPY); }
    void Paste() { SendMessage(WM_PASTE); }
    void Clear() { SendMessage(WM_CLEAR); }
};
