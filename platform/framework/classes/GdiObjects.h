/*
 * Holds one drawing handle per object in CGdiObject::m_hObject. The inline Create, Load and stock
 * methods pass the result of the matching global call to Attach, which keeps it only when it is
 * non-null, and the destructor hands it to ::DeleteObject. Copying is deleted, so a copy can't
 * delete the same handle a second time, and Detach gives the handle up without deleting it. The
 * conversion operators cast the stored handle to the derived kind for direct use in system calls.
 */
#pragma once
// CGdiObject and its drawing-object classes: each owns its handle and deletes it when destroyed.

#include "platform/framework/winapi/Gdi.h"

class CDC;

class CGdiObject {
public:
    CGdiObject() = default;
    CGdiObject(const CGdiObject&) = delete;
    CGdiObject& operator=(const CGdiObject&) = delete;
    virtual ~CGdiObject() { DeleteObject(); }

    HGDIOBJ m_hObject = nullptr;
    HGDIOBJ GetSafeHandle() const { return m_hObject; }
    operator HGDIOBJ() const { return m_hObject; }
    // A null handle, as a failed create call returns, is refused with FALSE and leaves m_hObject
    // as it was. A non-null one replaces the stored handle without deleting the old one.
    BOOL Attach(HGDIOBJ object) {
        if (!object)
            return FALSE;
        m_hObject = object;
        return TRUE;
    }
    HGDIOBJ Detach() {
        HGDIOBJ h = m_hObject;
        m_hObject = nullptr;
        return h;
    }
    // Detach clears m_hObject before the system call, so the destructor's later call finds nothing
    // and returns FALSE. An empty object returns FALSE without calling the system.
    BOOL DeleteObject() {
        if (!m_hObject)
            return FALSE;
        return ::DeleteObject(Detach());
    }
    int GetObject(int size, LPVOID out) const { return ::GetObjectA(m_hObject, size, out); }
    // The stock handle is attached like a created one, so this object passes it to ::DeleteObject
    // when destroyed.
    BOOL CreateStockObject(int index) { return Attach(::GetStockObject(index)); }
};

class CPen : public CGdiObject {
public:
    CPen() = default;
    CPen(int style, int width, COLORREF color) { CreatePen(style, width, color); }
    BOOL CreatePen(int style, int width, COLORREF color) { return Attach(::CreatePen(style, width, color)); }
    operator HPEN() const { return static_cast<HPEN>(m_hObject); }
    static CPen* FromHandle(HPEN pen);
};

class CBrush : public CGdiObject {
public:
    CBrush() = default;
    explicit CBrush(COLORREF color) { CreateSolidBrush(color); }
    BOOL CreateSolidBrush(COLORREF color) { return Attach(::CreateSolidBrush(color)); }
    // Builds a new solid brush from the colour the system reports now, so a later change to that
    // system colour doesn't reach this brush.
    BOOL CreateSysColorBrush(int index) { return Attach(::CreateSolidBrush(::GetSysColor(index))); }
    operator HBRUSH() const { return static_cast<HBRUSH>(m_hObject); }
    static CBrush* FromHandle(HBRUSH brush);
};

class CFont : public CGdiObject {
public:
    BOOL CreateFontIndirect(const LOGFONTA* font) { return Attach(::CreateFontIndirectA(font)); }
    BOOL CreateFont(int height, int width, int escapement, int orientation, int weight, BYTE italic,
                    BYTE underline, BYTE strikeOut, BYTE charSet, BYTE outPrecision, BYTE clipPrecision,
                    BYTE quality, BYTE pitchAndFamily, LPCSTR face) {
        return Attach(::CreateFontA(height, width, escapement, orientation, weight, italic, underline,
                                    strikeOut, charSet, outPrecision, clipPrecision, quality, pitchAndFamily,
                                    face));
    }
    // Point size in tenths of a point for the screen (or the given DC).
    BOOL CreatePointFont(int pointSizeTenths, LPCSTR face, CDC* dc = nullptr);
    BOOL CreatePointFontIndirect(const LOGFONTA* font, CDC* dc = nullptr);
    // Answers what GetObjectA answers for a LOGFONTA-sized request on the stored handle.
    int GetLogFont(LOGFONTA* out) const { return GetObject(sizeof(LOGFONTA), out); }
    operator HFONT() const { return static_cast<HFONT>(m_hObject); }
    static CFont* FromHandle(HFONT font);
};

class CBitmap : public CGdiObject {
public:
    // By resource number or case-insensitive name.
    BOOL LoadBitmap(UINT id) { return Attach(::LoadBitmapA(nullptr, MAKEINTRESOURCEA(id))); }
    BOOL LoadBitmap(LPCSTR name) { return Attach(::LoadBitmapA(nullptr, name)); }
    BOOL CreateCompatibleBitmap(CDC* dc, int width, int height);
    int GetBitmap(BITMAP* out) const { return GetObject(sizeof(BITMAP), out); }
    operator HBITMAP() const { return static_cast<HBITMAP>(m_hObject); }
    static CBitmap* FromHandle(HBITMAP bitmap);
};

class CRgn : public CGdiObject {
public:
    BOOL CreateRectRgn(int l, int t, int r, int b) { return Attach(::CreateRectRgn(l, t, r, b)); }
    BOOL CreateRectRgnIndirect(LPCRECT rect) { return Attach(::CreateRectRgnIndirect(rect)); }
    BOOL CreateEllipticRgn(int l, int t, int r, int b) { return Attach(::CreateEllipticRgn(l, t, r, b)); }
    // Unpacks the rectangle into the four-coordinate call, so rect must not be null.
    BOOL CreateEllipticRgnIndirect(LPCRECT rect) {
        return Attach(::CreateEllipticRgn(rect->left, rect->top, rect->right, rect->bottom));
    }
    BOOL CreateRoundRectRgn(int l, int t, int r, int b, int w, int h) {
        return Attach(::CreateRoundRectRgn(l, t, r, b, w, h));
    }
    // This region receives the result, so it must already hold a handle. A null b is passed as a
    // null handle, for modes that read only a.
    int CombineRgn(const CRgn* a, const CRgn* b, int mode) {
        return ::CombineRgn(static_cast<HRGN>(m_hObject), static_cast<HRGN>(a->m_hObject),
                            b ? static_cast<HRGN>(b->m_hObject) : nullptr, mode);
    }
    // RGN_COPY reads only src, so the second region is null. This region must already exist to
    // receive the copy.
    int CopyRgn(const CRgn* src) { return CombineRgn(src, nullptr, RGN_COPY); }
    // Reshapes the existing handle in place rather than attaching a new one.
    void SetRectRgn(int l, int t, int r, int b) { ::SetRectRgn(static_cast<HRGN>(m_hObject), l, t, r, b); }
    void SetRectRgn(LPCRECT rect) { SetRectRgn(rect->left, rect->top, rect->right, rect->bottom); }
    int OffsetRgn(int dx, int dy) { return ::OffsetRgn(static_cast<HRGN>(m_hObject), dx, dy); }
    BOOL PtInRegion(int x, int y) const { return ::PtInRegion(static_cast<HRGN>(m_hObject), x, y); }
    BOOL PtInRegion(POINT p) const { return PtInRegion(p.x, p.y); }
    int GetRgnBox(LPRECT box) const { return ::GetRgnBox(static_cast<HRGN>(m_hObject), box); }
    operator HRGN() const { return static_cast<HRGN>(m_hObject); }
    static CRgn* FromHandle(HRGN rgn);
};
