/*
 * Paints the text progress bar. SetPos and text changes decide when a repaint is needed. OnPaint
 * draws the filled and empty parts into a memory context, then draws the text twice, each pass
 * clipped to one part and in that part's contrasting colour. SetPos and OnSize share
 * m_nLastFilled.
 */
#include "updater/window/VOK_TextProgressCtrl.h"

#include "platform/framework/classes/GdiObjects.h"
#include "platform/framework/winapi/Gdi.h"
#include "updater/window/MemDC.h"

#include <cstring>

namespace VOK::VOK_Control {

BEGIN_MESSAGE_MAP(VOK_TextProgressCtrl, CProgressCtrl)
ON_WM_PAINT()
ON_WM_ERASEBKGND()
ON_WM_SIZE()
ON_MESSAGE(WM_SETTEXT, &VOK_TextProgressCtrl::OnSetText)
ON_MESSAGE(WM_GETTEXT, &VOK_TextProgressCtrl::OnGetText)
END_MESSAGE_MAP()

VOK_TextProgressCtrl::VOK_TextProgressCtrl()
    : m_crBar(::GetSysColor(COLOR_HIGHLIGHT)), m_crBack(::GetSysColor(COLOR_WINDOW)),
      m_crTextOnBack(::GetSysColor(COLOR_HIGHLIGHT)), m_crTextOnBar(::GetSysColor(COLOR_WINDOW)) {}

int VOK_TextProgressCtrl::SetPos(int pos) {
    if (!::IsWindow(m_hWnd))
        return -1;
    int old = m_nPos;
    m_nPos = pos;
    CRect client;
    GetClientRect(&client);
    // An empty range has no width to fill; the paint draws nothing then anyway.
    int filled = m_nUpper == m_nLower ? 0
                                      : static_cast<int>(static_cast<double>(m_nPos - m_nLower) /
                                                         (m_nUpper - m_nLower) * client.Width());
    // Only a change of whole pixels redraws. With range 0..1000 over 200 pixels, positions 500 and
    // 504 both give 100, so no redraw happens.
    if (filled != m_nLastFilled) {
        m_nLastFilled = filled;
        RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    }
    return old;
}

// OnPaint covers every pixel, so skipping the erase avoids a flash of background.
BOOL VOK_TextProgressCtrl::OnEraseBkgnd(CDC*) {
    return TRUE;
}

void VOK_TextProgressCtrl::OnSize(UINT type, int cx, int cy) {
    CProgressCtrl::OnSize(type, cx, cy);
    // No width equals -1, so the next SetPos repaints at the new size.
    m_nLastFilled = -1;
}

LRESULT VOK_TextProgressCtrl::OnSetText(WPARAM, LPARAM lParam) {
    // Default lets the base control keep its own text. m_strText is the copy OnPaint draws, and it
    // is repainted only when it differs.
    LRESULT result = Default();
    LPCSTR text = reinterpret_cast<LPCSTR>(lParam);
    CString newText(text ? text : "");
    if (newText != m_strText) {
        m_strText = newText;
        Invalidate(TRUE);
    }
    return result;
}

LRESULT VOK_TextProgressCtrl::OnGetText(WPARAM wParam, LPARAM lParam) {
    int size = static_cast<int>(wParam);
    LPSTR buffer = reinterpret_cast<LPSTR>(lParam);
    if (!buffer || size <= 0)
        return 0;
    // Copies at most size-1 characters and always terminates the buffer. It returns the count
    // without the terminator.
    int n = m_strText.GetLength() < size - 1 ? m_strText.GetLength() : size - 1;
    memcpy(buffer, m_strText.GetString(), static_cast<size_t>(n));
    buffer[n] = '\0';
    return n;
}

void VOK_TextProgressCtrl::OnPaint() {
    CPaintDC paint(this);
    // With an empty or inverted range, the paint context still ends the paint, but nothing is
    // drawn.
    if (m_nLower >= m_nUpper)
        return;
    double fraction = static_cast<double>(m_nPos - m_nLower) / (m_nUpper - m_nLower);
    CRect client;
    GetClientRect(&client);
    VOK_Draw::CMemDC dc(&paint);

    CRect filled = client;
    filled.right = client.left + static_cast<int>(client.Width() * fraction);
    CRect rest = client;
    rest.left = filled.right;
    dc.FillSolidRect(&filled, m_crBar);
    dc.FillSolidRect(&rest, m_crBack);

    CString text = m_strText;
    if (text.IsEmpty())
        text.Format("%d%%", static_cast<int>(fraction * 100.0));
    CFont* font = GetFont();
    CFont* oldFont = font ? dc.SelectObject(font) : nullptr;
    dc.SetBkMode(TRANSPARENT);

    // Clip regions are in device units: the memory context's origin sits at the painted area.
    CPoint origin = dc.GetWindowOrg();
    // Each pass draws the whole text centred on the client area, but the clip region shows only
    // the part inside one rectangle.
    auto drawTextIn = [&](const CRect& part, COLORREF color) {
        CRgn region;
        region.CreateRectRgn(part.left - origin.x, part.top - origin.y, part.right - origin.x,
                             part.bottom - origin.y);
        dc.SelectClipRgn(&region);
        dc.SetTextColor(color);
        dc.DrawText(text, &client, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    };
    drawTextIn(filled, m_crTextOnBar);
    drawTextIn(rest, m_crTextOnBack);

    dc.SelectClipRgn(nullptr);
    if (oldFont)
        dc.SelectObject(oldFont);
}

} // namespace VOK::VOK_Control
