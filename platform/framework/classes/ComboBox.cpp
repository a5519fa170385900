/*
 * Creates combo boxes of the "ComboBox" class and reads item texts into a CString.
 */
#include "platform/framework/classes/ComboBox.h"

BOOL CComboBox::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return CWnd::Create("ComboBox", "", style, rect, parent, id);
}

void CComboBox::GetLBText(int index, CString& text) const {
    int length = GetLBTextLen(index);
    if (length < 0) {
        text.Empty();
        return;
    }
    // The extra byte holds the terminating zero; the CString then takes exactly length bytes.
    std::string buffer(static_cast<size_t>(length) + 1, '\0');
    GetLBText(index, buffer.data());
    text = CString(buffer.data(), length);
}
