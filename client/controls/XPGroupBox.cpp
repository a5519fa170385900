/*
 * Paints a group box itself, in one of two looks chosen by m_nBoxStyle. It keeps a LOGFONT copy of
 * the title font, taken from the window when subclassed. Every font setter edits that copy and
 * then rebuilds m_fontTitle through RebuildFont. Every setter ends in Repaint, which redraws the
 * box and the part of the parent behind it. Before the window exists Repaint does nothing, so
 * those setters only store values; SetTitle, however, does nothing at all without a window.
 */
#include "client/controls/XPGroupBox.h"

#include <cstring>

namespace {

// Gap between the frame edge and a left- or right-aligned title in the framed style.
constexpr int kTitleInset = 10;
// Gap around the title inside the filled band.
constexpr int kBandInset = 2;
// Width and height of the ellipse that rounds the corners.
constexpr int kCorner = 10;

} // namespace

BEGIN_MESSAGE_MAP(CXPGroupBox, CButton)
ON_WM_PAINT()
END_MESSAGE_MAP()

CXPGroupBox::CXPGroupBox()
    : m_crFrame(GetSysColor(COLOR_BTNSHADOW)), m_crTitleBack(GetSysColor(COLOR_BTNFACE)),
      m_crBodyBack(GetSysColor(COLOR_BTNFACE)), m_crTitleText(GetSysColor(COLOR_WINDOWTEXT)) {}

BOOL CXPGroupBox::Create(LPCSTR caption, DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    // BS_ICON is added in every way the window can come about: Create, PreCreateWindow and
    // subclassing.
    return CButton::Create(caption, style | BS_ICON, rect, parent, id);
}

BOOL CXPGroupBox::PreCreateWindow(CREATESTRUCT& cs) {
    cs.style |= BS_ICON;
    return CButton::PreCreateWindow(cs);
}

void CXPGroupBox::PreSubclassWindow() {
    CButton::PreSubclassWindow();
    ModifyStyle(0, BS_ICON, 0);
    CFont* font = GetFont();
    // Uses the font the window already has, or the stock system font when there is none.
    if (!font || !font->GetLogFont(&m_lfTitle))
        ::GetObjectA(::GetStockObject(SYSTEM_FONT), sizeof(LOGFONTA), &m_lfTitle);
    RebuildFont();
}

void CXPGroupBox::RebuildFont() {
    // The old font is deleted first, since CreateFontIndirect fails on a CFont that still holds
    // one.
    m_fontTitle.DeleteObject();
    m_fontTitle.CreateFontIndirect(&m_lfTitle);
}

void CXPGroupBox::Repaint() {
    if (!::IsWindow(m_hWnd))
        return;
    CRect rect;
    GetWindowRect(&rect);
    RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    CWnd* parent = GetParent();
    if (!parent)
        return;
    // The parent also repaints the area under the box with erasing, so what shows outside the
    // rounded corners is redrawn.
    parent->ScreenToClient(&rect);
    parent->InvalidateRect(&rect, TRUE);
    parent->UpdateWindow();
}

CXPGroupBox& CXPGroupBox::SetFrameColor(COLORREF color) {
    m_crFrame = color;
    Repaint();
    return *this;
}

CXPGroupBox& CXPGroupBox::SetTitleColor(COLORREF color) {
    m_crTitleText = color;
    Repaint();
    return *this;
}

CXPGroupBox& CXPGroupBox::SetFillColors(COLORREF title, COLORREF body) {
    m_crTitleBack = title;
    m_crBodyBack = body;
    Repaint();
    return *this;
}

CXPGroupBox& CXPGroupBox::SetFillColor(COLORREF color) {
    return SetFillColors(color, color);
}

CXPGroupBox& CXPGroupBox::SetBoxStyle(int style) {
    m_nBoxStyle = style;
    Repaint();
    return *this;
}

CXPGroupBox& CXPGroupBox::SetTitle(LPCSTR title) {
    if (!::IsWindow(m_hWnd))
        return *this;
    m_strTitle = CString(" ") + (title ? title : "") + " ";
    Repaint();
    return *this;
}

CXPGroupBox& CXPGroupBox::SetTitleBold(BOOL bold) {
    m_lfTitle.lfWeight = bold ? FW_BOLD : FW_NORMAL;
    RebuildFont();
    Repaint();
    return *this;
}

CXPGroupBox& CXPGroupBox::SetTitleFaceName(LPCSTR face, BYTE charSet) {
    m_lfTitle.lfCharSet = charSet;
    std::memset(m_lfTitle.lfFaceName, 0, LF_FACESIZE);
    // At most LF_FACESIZE-1 characters are copied after zeroing, so the name always ends in a NUL.
    if (face)
        std::memcpy(m_lfTitle.lfFaceName, face, strnlen(face, LF_FACESIZE - 1));
    RebuildFont();
    Repaint();
    return *this;
}

CXPGroupBox& CXPGroupBox::SetTitleUnderline(BYTE underline) {
    m_lfTitle.lfUnderline = underline;
    RebuildFont();
    Repaint();
    return *this;
}

CXPGroupBox& CXPGroupBox::SetTitleItalic(BYTE italic) {
    m_lfTitle.lfItalic = italic;
    RebuildFont();
    Repaint();
    return *this;
}

CXPGroupBox& CXPGroupBox::SetTitlePointSize(int points) {
    CFont sized;
    // CreatePointFont takes tenths of a point, so 9 becomes 90. Only the height and width are
    // copied back. If it fails, the old size stays but the font is still rebuilt.
    if (sized.CreatePointFont(points * 10, m_lfTitle.lfFaceName)) {
        LOGFONTA lf{};
        sized.GetLogFont(&lf);
        m_lfTitle.lfHeight = lf.lfHeight;
        m_lfTitle.lfWidth = lf.lfWidth;
    }
    RebuildFont();
    Repaint();
    return *this;
}

CXPGroupBox& CXPGroupBox::SetTitleFont(LOGFONTA font) {
    m_lfTitle = font;
    RebuildFont();
    Repaint();
    return *this;
}

CXPGroupBox& CXPGroupBox::SetTitleAlignment(int align) {
    m_nAlign = align == 1 || align == 2 ? align : 0;
    Repaint();
    return *this;
}

void CXPGroupBox::OnPaint() {
    CPaintDC dc(this);
    CRect r;
    GetClientRect(&r);
    r.DeflateRect(1, 1);
    CFont* oldFont = m_fontTitle.GetSafeHandle() ? dc.SelectObject(&m_fontTitle) : nullptr;
    // Until a title is set, the window text is used once, padded with spaces. Later changes to the
    // window text no longer show.
    if (m_strTitle.IsEmpty()) {
        CString text;
        GetWindowText(text);
        if (!text.IsEmpty())
            m_strTitle = CString(" ") + text + " ";
    }
    CSize extent(0, 0);
    if (!m_strTitle.IsEmpty())
        extent = dc.GetTextExtent(m_strTitle);
    int cx = extent.cx, cy = extent.cy;
    // Centring ignores the inset. Example: r.left 1, width 200, title 60 wide gives 1 + 70 = 71.
    auto left = [&](int inset) {
        if (m_nAlign == 1)
            return static_cast<int>(r.left + (r.Width() - cx) / 2);
        if (m_nAlign == 2)
            return static_cast<int>(r.right - inset - cx);
        return static_cast<int>(r.left + inset);
    };
    CPen pen(PS_SOLID, 1, m_crFrame);
    CPen* oldPen = dc.SelectObject(&pen);
    CRect title;
    if (m_nBoxStyle == 0) {
        title = CRect(left(kTitleInset), r.top, 0, r.top + cy);
        title.right = title.left + cx;
        HGDIOBJ oldBrush = dc.SelectObject(::GetStockObject(NULL_BRUSH));
        // The frame's top runs through the middle of the title's height. With no title, cy is 0
        // and the frame starts at r.top.
        dc.RoundRect(r.left, r.top + cy / 2, r.right, r.bottom, kCorner, kCorner);
        dc.SelectObject(oldBrush);
        // Clipping to the title and filling it covers the frame line under the text. The clip also
        // bounds the DrawText below.
        dc.IntersectClipRect(&title);
        dc.FillSolidRect(&title, m_crTitleBack);
    } else {
        CBrush titleBrush(m_crTitleBack), bodyBrush(m_crBodyBack);
        CBrush* oldBrush = dc.SelectObject(&titleBrush);
        // The whole rounded box is filled with the title colour. The body rectangle, starting cy+4
        // below the top, then repaints the rest, so only a band remains.
        dc.RoundRect(r.left, r.top, r.right, r.bottom, kCorner, kCorner);
        dc.SelectObject(&bodyBrush);
        dc.Rectangle(r.left, r.top + cy + 4, r.right, r.bottom);
        dc.SelectObject(oldBrush);
        title = CRect(left(kBandInset), r.top + kBandInset, 0, r.top + kBandInset + cy);
        title.right = title.left + cx;
    }
    dc.SelectObject(oldPen);
    COLORREF oldColor = dc.SetTextColor(m_crTitleText);
    int oldMode = dc.SetBkMode(TRANSPARENT);
    dc.DrawText(m_strTitle, &title, DT_SINGLELINE | DT_VCENTER | DT_NOCLIP);
    dc.SetTextColor(oldColor);
    dc.SetBkMode(oldMode);
    if (oldFont)
        dc.SelectObject(oldFont);
}
