/*
 * Creates the static as a child window of the "Static" class.
 */
#include "platform/framework/classes/Static.h"

BOOL CStatic::Create(LPCSTR text, DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return CWnd::Create("Static", text, style, rect, parent, id);
}
