#pragma once
// CXPGroupBox: a group box that paints itself: a thin rounded frame with the title set into its
// top edge (style 0), or a filled title band over a filled body (any other style). The setters
// repaint at once and return the box, so they chain.

#include "platform/framework/Afx.h"

class CXPGroupBox : public CButton {
public:
    CXPGroupBox();

    virtual CXPGroupBox& SetFrameColor(COLORREF color);
    virtual CXPGroupBox& SetTitleColor(COLORREF color);
    virtual CXPGroupBox& SetFillColors(COLORREF title, COLORREF body);
    virtual CXPGroupBox& SetFillColor(COLORREF color);
    virtual CXPGroupBox& SetBoxStyle(int style);
    // Only with a window; the title is drawn with one space on each side.
    virtual CXPGroupBox& SetTitle(LPCSTR title);
    virtual CXPGroupBox& SetTitleBold(BOOL bold);
    virtual CXPGroupBox& SetTitleFaceName(LPCSTR face, BYTE charSet);
    virtual CXPGroupBox& SetTitleUnderline(BYTE underline);
    virtual CXPGroupBox& SetTitleItalic(BYTE italic);
    virtual CXPGroupBox& SetTitlePointSize(int points);
    virtual CXPGroupBox& SetTitleFont(LOGFONTA font);
    // 1 centre, 2 right, anything else left.
    virtual CXPGroupBox& SetTitleAlignment(int align);

    BOOL Create(LPCSTR caption, DWORD style, const RECT& rect, CWnd* parent, UINT id);
    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    void PreSubclassWindow() override;

    CString m_strTitle;
    COLORREF m_crFrame;
    COLORREF m_crTitleBack;
    COLORREF m_crBodyBack;
    COLORREF m_crTitleText;
    int m_nBoxStyle = 0;
    int m_nAlign = 0;
    LOGFONTA m_lfTitle{};
    CFont m_fontTitle;

protected:
    void Repaint();
    void RebuildFont();
    afx_msg void OnPaint();

    DECLARE_MESSAGE_MAP()
};
