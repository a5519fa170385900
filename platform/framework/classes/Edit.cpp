/*
 * Creates a CEdit as a child window of the "Edit" class.
 */
#include "platform/framework/classes/Edit.h"

BOOL CEdit::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return CWnd::Create("Edit", "", style, rect, parent, id);
}
