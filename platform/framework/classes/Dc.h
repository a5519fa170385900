/*
 * CDC holds an HDC and passes each drawing call straight to the GDI function of the same name.
 * Pens, brushes, fonts and bitmaps come back as shared wrappers of the previously selected object,
 * looked up per handle in the wrapper tables. A CDC deletes its handle only when that handle is a
 * memory DC it holds itself. The paint, client and window DC classes tie a CDC to a window for the
 * length of their own lifetime.
 */
#pragma once
// CDC and the paint, client and window DCs: MFC's device-context classes over our GDI.

#include "platform/base/String.h"
#include "platform/framework/classes/GdiObjects.h"
#include "platform/framework/winapi/Types.h"

class CWnd;

// Drawing state such as colours, origins and selected objects belongs to the HDC, not to this
// object, so any CDC wrapping the same handle sees the same state.
class CDC {
public:
    CDC() = default;
    // Copying is not allowed because two copies of a memory DC would both delete it in their
    // destructors.
    CDC(const CDC&) = delete;
    CDC& operator=(const CDC&) = delete;
    virtual ~CDC();

    HDC m_hDC = nullptr;
    // Attach, Detach and FromHandle always set this to the same handle as m_hDC.
    HDC m_hAttribDC = nullptr;
    HDC GetSafeHdc() const { return m_hDC; }
    // Lets a CDC be passed directly where an HDC is expected.
    operator HDC() const { return m_hDC; }
    // A CDC for a handle, owned by the handle's record (valid while the DC lives).
    static CDC* FromHandle(HDC dc);
    BOOL Attach(HDC dc);
    // Gives up the handle without deleting it. Afterwards the destructor leaves it alone.
    HDC Detach();
    BOOL CreateCompatibleDC(CDC* dc);
    BOOL DeleteDC();
    // Always FALSE, because no printer DCs exist here.
    BOOL IsPrinting() const { return FALSE; }

    // Returns the object that was selected before, wrapped in the stock object's kind, or null on
    // failure.
    CGdiObject* SelectStockObject(int index);
    CPen* SelectObject(CPen* pen);
    CBrush* SelectObject(CBrush* brush);
    CFont* SelectObject(CFont* font);
    CBitmap* SelectObject(CBitmap* bitmap);
    // A region is selected as the clip region. The answer is the region type that SelectClipRgn
    // reports, not a previous object.
    int SelectObject(CRgn* rgn) { return ::SelectClipRgn(m_hDC, rgn ? static_cast<HRGN>(*rgn) : nullptr); }
    // The raw-handle overload returns the previous handle unwrapped.
    HGDIOBJ SelectObject(HGDIOBJ object) { return ::SelectObject(m_hDC, object); }
    // Any drawing object; answers the previous one of its kind.
    CGdiObject* SelectObject(CGdiObject* object);
    UINT SetTextAlign(UINT flags) { return ::SetTextAlign(m_hDC, flags); }
    CFont* GetCurrentFont() const;
    CBitmap* GetCurrentBitmap() const;

    int SaveDC() { return ::SaveDC(m_hDC); }
    BOOL RestoreDC(int saved) { return ::RestoreDC(m_hDC, saved); }
    int GetDeviceCaps(int index) const { return ::GetDeviceCaps(m_hDC, index); }
    COLORREF SetTextColor(COLORREF c) { return ::SetTextColor(m_hDC, c); }
    COLORREF GetTextColor() const { return ::GetTextColor(m_hDC); }
    COLORREF SetBkColor(COLORREF c) { return ::SetBkColor(m_hDC, c); }
    COLORREF GetBkColor() const { return ::GetBkColor(m_hDC); }
    int SetBkMode(int mode) { return ::SetBkMode(m_hDC, mode); }
    int GetBkMode() const { return ::GetBkMode(m_hDC); }
    // Returns the previous origin, in the same way as SetViewportOrg and MoveTo.
    CPoint SetWindowOrg(int x, int y) {
        CPoint old;
        ::SetWindowOrgEx(m_hDC, x, y, &old);
        return old;
    }
    // Forwards to the overload that takes separate coordinates.
    CPoint SetWindowOrg(POINT p) { return SetWindowOrg(p.x, p.y); }
    CPoint GetWindowOrg() const {
        CPoint p;
        ::GetWindowOrgEx(m_hDC, &p);
        return p;
    }
    CPoint SetViewportOrg(int x, int y) {
        CPoint old;
        ::SetViewportOrgEx(m_hDC, x, y, &old);
        return old;
    }

    int IntersectClipRect(int l, int t, int r, int b) { return ::IntersectClipRect(m_hDC, l, t, r, b); }
    // Uses the rectangle's edges as left, top, right and bottom coordinates, not as a size.
    int IntersectClipRect(LPCRECT rc) { return IntersectClipRect(rc->left, rc->top, rc->right, rc->bottom); }
    int ExcludeClipRect(int l, int t, int r, int b) { return ::ExcludeClipRect(m_hDC, l, t, r, b); }
    int ExcludeClipRect(LPCRECT rc) { return ExcludeClipRect(rc->left, rc->top, rc->right, rc->bottom); }
    int SelectClipRgn(CRgn* rgn) { return ::SelectClipRgn(m_hDC, rgn ? static_cast<HRGN>(*rgn) : nullptr); }
    // mode is the combine mode passed to ExtSelectClipRgn. A null rgn is passed through unchanged.
    int SelectClipRgn(CRgn* rgn, int mode) {
        return ::ExtSelectClipRgn(m_hDC, rgn ? static_cast<HRGN>(*rgn) : nullptr, mode);
    }
    int GetClipBox(LPRECT box) const { return ::GetClipBox(m_hDC, box); }

    void FillSolidRect(LPCRECT rc, COLORREF color);
    void FillSolidRect(int x, int y, int cx, int cy, COLORREF color);
    // A null brush pointer is passed as a null HBRUSH, in the same way as FrameRect.
    void FillRect(LPCRECT rc, CBrush* brush) { ::FillRect(m_hDC, rc, brush ? HBRUSH(*brush) : nullptr); }
    void FrameRect(LPCRECT rc, CBrush* brush) { ::FrameRect(m_hDC, rc, brush ? HBRUSH(*brush) : nullptr); }
    // Both rgn and brush are dereferenced, so neither may be null.
    BOOL FillRgn(CRgn* rgn, CBrush* brush) { return ::FillRgn(m_hDC, *rgn, *brush); }
    BOOL Rectangle(int l, int t, int r, int b) { return ::Rectangle(m_hDC, l, t, r, b); }
    BOOL Rectangle(LPCRECT rc) { return Rectangle(rc->left, rc->top, rc->right, rc->bottom); }
    BOOL RoundRect(int l, int t, int r, int b, int w, int h) { return ::RoundRect(m_hDC, l, t, r, b, w, h); }
    BOOL RoundRect(LPCRECT rc, POINT p) {
        return RoundRect(rc->left, rc->top, rc->right, rc->bottom, p.x, p.y);
    }
    BOOL Ellipse(int l, int t, int r, int b) { return ::Ellipse(m_hDC, l, t, r, b); }
    BOOL Ellipse(LPCRECT rc) { return Ellipse(rc->left, rc->top, rc->right, rc->bottom); }
    CPoint MoveTo(int x, int y) {
        CPoint old;
        ::MoveToEx(m_hDC, x, y, &old);
        return old;
    }
    BOOL LineTo(int x, int y) { return ::LineTo(m_hDC, x, y); }
    COLORREF SetPixel(int x, int y, COLORREF c) { return ::SetPixel(m_hDC, x, y, c); }
    COLORREF GetPixel(int x, int y) const { return ::GetPixel(m_hDC, x, y); }
    COLORREF GetPixel(POINT p) const { return GetPixel(p.x, p.y); }

    BOOL BitBlt(int x, int y, int w, int h, CDC* src, int sx, int sy, DWORD rop) {
        return ::BitBlt(m_hDC, x, y, w, h, src ? src->m_hDC : nullptr, sx, sy, rop);
    }
    BOOL StretchBlt(int x, int y, int w, int h, CDC* src, int sx, int sy, int sw, int sh, DWORD rop) {
        return ::StretchBlt(m_hDC, x, y, w, h, src ? src->m_hDC : nullptr, sx, sy, sw, sh, rop);
    }
    // key is the colour in the source that is left undrawn.
    BOOL TransparentBlt(int x, int y, int w, int h, CDC* src, int sx, int sy, int sw, int sh, UINT key) {
        return ::TransparentBlt(m_hDC, x, y, w, h, src ? src->m_hDC : nullptr, sx, sy, sw, sh, key);
    }
    BOOL DrawIcon(int x, int y, HICON icon) { return ::DrawIcon(m_hDC, x, y, icon); }
    BOOL DrawIcon(POINT p, HICON icon) { return DrawIcon(p.x, p.y, icon); }

    int DrawText(LPCSTR text, int length, LPRECT rc, UINT format) {
        return ::DrawTextA(m_hDC, text, length, rc, format);
    }
    // The CString overloads pass the string's stored length, so their result does not depend on
    // where a zero byte falls.
    int DrawText(const CString& text, LPRECT rc, UINT format) {
        return DrawText(text.GetString(), text.GetLength(), rc, format);
    }
    BOOL TextOut(int x, int y, LPCSTR text, int length) { return ::TextOutA(m_hDC, x, y, text, length); }
    BOOL TextOut(int x, int y, const CString& text) {
        return TextOut(x, y, text.GetString(), text.GetLength());
    }
    // Returns a zero size when the call fails, because s starts out zeroed.
    CSize GetTextExtent(LPCSTR text, int length) const {
        CSize s;
        ::GetTextExtentPoint32A(m_hDC, text, length, &s);
        return s;
    }
    CSize GetTextExtent(const CString& text) const {
        return GetTextExtent(text.GetString(), text.GetLength());
    }
    BOOL GetTextMetrics(TEXTMETRICA* tm) const { return ::GetTextMetricsA(m_hDC, tm); }
};

// The DC of a window's WM_PAINT (BeginPaint/EndPaint).
class CPaintDC : public CDC {
public:
    explicit CPaintDC(CWnd* wnd);
    ~CPaintDC() override;
    // Starts zeroed.
    PAINTSTRUCT m_ps{};

protected:
    HWND m_hWnd;
};

// The client area's DC outside painting; what is drawn shows when the DC is released.
class CClientDC : public CDC {
public:
    // See the comment on the class: what is drawn shows when the DC is released.
    explicit CClientDC(CWnd* wnd);
    ~CClientDC() override;

protected:
    HWND m_hWnd;
};

// The whole window's DC, non-client area included.
class CWindowDC : public CDC {
public:
    explicit CWindowDC(CWnd* wnd);
    ~CWindowDC() override;

protected:
    HWND m_hWnd;
};
