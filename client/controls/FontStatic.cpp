/*
 * Draws a static control's text with its own font, colours and alignment. SetFontStyle fills the
 * style fields, MakeFont turns them into a GDI font on every draw, and FillBack paints the
 * background. OnPaint wraps the text over the client area. SetLabelText instead paints the new
 * text straight away, off-screen, as one vertically centred, left-aligned line, whatever alignment
 * is set.
 */
#include "client/controls/FontStatic.h"

BEGIN_MESSAGE_MAP(CFontStatic, CStatic)
ON_WM_PAINT()
END_MESSAGE_MAP()

void CFontStatic::SetFontStyle(LPCSTR face, int height, COLORREF textColor, BYTE flags) {
    m_strFace = face ? face : "";
    m_nFontHeight = height;
    m_crText = textColor;
    if (flags & FS_BOLD)
        m_bBold = 1;
    if (flags & FS_ITALIC)
        m_bItalic = 1;
    if (flags & FS_UNDERLINE)
        m_bUnderline = 1;
    if (flags & FS_STRIKEOUT)
        m_bStrikeOut = 1;
    if (flags & FS_ANTIALIAS)
        m_bAntialias = 1;
    // Centre wins over right when both bits are set; with neither bit, the label is left-aligned.
    m_bCenter = m_bLeft = m_bRight = 0;
    if (flags & FS_CENTER)
        m_bCenter = 1;
    else if (flags & FS_RIGHT)
        m_bRight = 1;
    else
        m_bLeft = 1;
}

void CFontStatic::PreSubclassWindow() {
    // SS_NOTIFY makes the static report clicks to its parent.
    ModifyStyle(0, SS_NOTIFY, 0);
    CStatic::PreSubclassWindow();
}

BOOL CFontStatic::MakeFont(CFont& font) const {
    // The height goes to CreateFont unchanged, in logical units, and bold means the heaviest
    // weight.
    return font.CreateFont(m_nFontHeight, 0, 0, 0, m_bBold ? FW_HEAVY : FW_NORMAL, m_bItalic, m_bUnderline,
                           m_bStrikeOut, DEFAULT_CHARSET, OUT_CHARACTER_PRECIS, CLIP_CHARACTER_PRECIS,
                           m_bAntialias ? ANTIALIASED_QUALITY : DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE,
                           m_strFace.GetString());
}

void CFontStatic::FillBack(CDC& dc, const CRect& rect) const {
    // Without m_bUseBack the background is the system button-face colour, so setting m_crBack
    // alone changes nothing.
    dc.FillSolidRect(&rect, m_bUseBack ? m_crBack : GetSysColor(COLOR_BTNFACE));
}

void CFontStatic::OnPaint() {
    CPaintDC dc(this);
    CString text;
    GetWindowText(text);
    CRect client;
    GetClientRect(&client);
    FillBack(dc, client);
    dc.SetTextColor(m_crText);
    dc.SetBkMode(TRANSPARENT);
    CFont font;
    // The background is already filled when font creation fails, so the message box appears over
    // an empty label.
    if (!MakeFont(font)) {
        MessageBox("Font could not be created!");
        return;
    }
    CFont* old = dc.SelectObject(&font);
    UINT align = m_bCenter ? DT_CENTER : m_bRight ? DT_RIGHT : DT_LEFT;
    dc.DrawText(text, &client, align | DT_WORDBREAK | DT_NOPREFIX);
    dc.SelectObject(old);
}

void CFontStatic::SetLabelText(LPCSTR text) {
    SetWindowText(text);
    if (!::IsWindow(m_hWnd))
        return;
    CClientDC dc(this);
    CRect client;
    GetClientRect(&client);
    CDC mem;
    CBitmap canvas;
    // The canvas has the client's size, so the single copy at the end replaces the whole client
    // area, hiding any earlier text.
    if (!mem.CreateCompatibleDC(&dc) || !canvas.CreateCompatibleBitmap(&dc, client.Width(), client.Height()))
        return;
    CBitmap* oldCanvas = mem.SelectObject(&canvas);
    FillBack(mem, client);
    mem.SetTextColor(m_crText);
    mem.SetBkMode(TRANSPARENT);
    CFont font;
    if (MakeFont(font)) {
        CFont* oldFont = mem.SelectObject(&font);
        CString label;
        GetWindowText(label);
        mem.DrawText(label, &client, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
        mem.SelectObject(oldFont);
    }
    dc.BitBlt(0, 0, client.Width(), client.Height(), &mem, 0, 0, SRCCOPY);
    mem.SelectObject(oldCanvas);
}
