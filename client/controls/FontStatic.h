#pragma once
// CFontStatic: a label that draws itself with its own face, height, style, colours and
// alignment. SetLabelText shows the new text at once, on one vertically centred line.

#include "platform/framework/Afx.h"

// Style flags of SetFontStyle.
enum FontStaticStyle : BYTE {
    FS_BOLD = 0x01,
    FS_ITALIC = 0x02,
    FS_UNDERLINE = 0x04,
    FS_STRIKEOUT = 0x08,
    FS_ANTIALIAS = 0x10,
    FS_CENTER = 0x20,
    FS_RIGHT = 0x80,
};

class CFontStatic : public CStatic {
public:
    CFontStatic() = default;

    // Bits 0x01..0x10 only ever switch their attribute on; the alignment is set anew each time.
    // Nothing is repainted.
    void SetFontStyle(LPCSTR face, int height, COLORREF textColor, BYTE flags);
    void SetLabelText(LPCSTR text);
    void PreSubclassWindow() override;

    BYTE m_bBold = 0;
    BYTE m_bItalic = 0;
    BYTE m_bUnderline = 0;
    BYTE m_bStrikeOut = 0;
    BYTE m_bAntialias = 0;
    BYTE m_bUseBack = 0;
    BYTE m_bCenter = 0;
    BYTE m_bLeft = 1;
    BYTE m_bRight = 0;
    CString m_strFace = "MS Sans Serif";
    COLORREF m_crText = 0;
    COLORREF m_crBack = 0;
    int m_nFontHeight = 8;

protected:
    BOOL MakeFont(CFont& font) const;
    void FillBack(CDC& dc, const CRect& rect) const;
    afx_msg void OnPaint();

    DECLARE_MESSAGE_MAP()
};
