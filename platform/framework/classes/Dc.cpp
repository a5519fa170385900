// The MFC device-context and drawing-object classes over the GDI functions.
#include "platform/framework/classes/Dc.h"
#include "platform/framework/winapi/GdiInternal.h"

#include <map>
#include <mutex>

namespace qvpn {
namespace {

// Guards both wrapper maps and the watching flag in WatchOnce.
std::mutex g_wrapMutex;
// Wrappers live as long as their handle; those of handles never deleted (stock objects) live for
// the process, so the map is never destroyed.
std::map<std::pair<const void*, int>, CGdiObject*>& Wrappers() {
    static auto* wrappers = new std::map<std::pair<const void*, int>, CGdiObject*>;
    return *wrappers;
}
// Key is the DC handle. Each entry is the one CDC that FromHandle answers for it.
std::map<HDC, CDC*>& DcWrappers() {
    static std::map<HDC, CDC*> wrappers;
    return wrappers;
}

// Wrappers of a handle that goes away are dropped with it (they never own their handle).
void DropWrappers(const void* handle) {
    // Wrappers are collected under the lock but deleted after it is released, because ~CDC calls
    // IsDcWrapper, which takes the same non-recursive mutex.
    std::vector<CGdiObject*> drop;
    CDC* dc = nullptr;
    {
        std::lock_guard<std::mutex> lock(g_wrapMutex);
        auto& map = Wrappers();
        // Kinds start at 1, so lower_bound with kind 0 lands on the first entry for this handle.
        // The loop then removes its wrappers of every kind.
        for (auto it = map.lower_bound({handle, 0}); it != map.end() && it->first.first == handle;) {
            drop.push_back(it->second);
            it = map.erase(it);
        }
        auto& dcs = DcWrappers();
        // The same handle may also be a DC. Its CDC wrapper goes too.
        if (auto it = dcs.find(static_cast<HDC>(const_cast<void*>(handle))); it != dcs.end()) {
            dc = it->second;
            dcs.erase(it);
        }
    }
    for (CGdiObject* w : drop) {
        w->Detach();
        delete w;
    }
    if (dc) {
        // Clearing the handle first keeps ~CDC from deleting a DC that is already going away.
        dc->m_hDC = nullptr;
        delete dc;
    }
}

// Called with the lock held, before the first wrapper is made.
void WatchOnce() {
    // Read and set only under g_wrapMutex, so the callback is registered once.
    static bool watching = false;
    if (!watching)
        WatchHandlesGone(&DropWrappers);
    watching = true;
}

// Keeps one wrapper per handle and kind, so FromHandle called twice on the same pen returns the
// same CPen. The map owns the wrapper until DropWrappers deletes it when the handle goes away.
template <class T>
T* Wrap(HGDIOBJ handle, int kind) {
    if (!handle)
        return nullptr;
    std::lock_guard<std::mutex> lock(g_wrapMutex);
    WatchOnce();
    auto& map = Wrappers();
    auto it = map.find({handle, kind});
    if (it != map.end())
        return static_cast<T*>(it->second);
    T* w = new T;
    w->m_hObject = handle;
    map[{handle, kind}] = w;
    return w;
}

bool IsDcWrapper(const CDC* dc) {
    std::lock_guard<std::mutex> lock(g_wrapMutex);
    auto it = DcWrappers().find(dc->m_hDC);
    return it != DcWrappers().end() && it->second == dc;
}

} // namespace

} // namespace qvpn

using namespace qvpn;

// The kind numbers keep a handle wrapped as one class apart from a wrapper of another class.
CPen* CPen::FromHandle(HPEN pen) {
    return Wrap<CPen>(pen, 1);
}
CBrush* CBrush::FromHandle(HBRUSH brush) {
    return Wrap<CBrush>(brush, 2);
}
CFont* CFont::FromHandle(HFONT font) {
    return Wrap<CFont>(font, 3);
}
CBitmap* CBitmap::FromHandle(HBITMAP bitmap) {
    return Wrap<CBitmap>(bitmap, 4);
}
CRgn* CRgn::FromHandle(HRGN rgn) {
    return Wrap<CRgn>(rgn, 5);
}

BOOL CFont::CreatePointFont(int pointSizeTenths, LPCSTR face, CDC* dc) {
    LOGFONTA lf{};
    // This holds tenths of a point. CreatePointFontIndirect converts it to pixels.
    lf.lfHeight = pointSizeTenths;
    if (face)
        std::strncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
    return CreatePointFontIndirect(&lf, dc);
}

BOOL CFont::CreatePointFontIndirect(const LOGFONTA* font, CDC* dc) {
    LOGFONTA lf = *font;
    int dpi = dc ? dc->GetDeviceCaps(LOGPIXELSY) : kLogPixels;
    // Converts tenths of a point to a pixel character height. For example, 120 tenths at 96 dpi
    // gives MulDiv(120, 96, 720) = 16, so lfHeight is -16. The negative sign asks for character
    // height, not cell height.
    lf.lfHeight = -std::abs(MulDiv(lf.lfHeight, dpi, 720));
    return CreateFontIndirect(&lf);
}

BOOL CBitmap::CreateCompatibleBitmap(CDC* dc, int width, int height) {
    return Attach(::CreateCompatibleBitmap(dc ? dc->m_hDC : nullptr, width, height));
}

CDC::~CDC() {
    // Only memory DCs a CDC holds itself are deleted. The shared wrappers from FromHandle never
    // delete their handle.
    if (m_hDC && IsDc(m_hDC) && m_hDC->kind == HDC__::Memory && !IsDcWrapper(this))
        ::DeleteDC(m_hDC);
}

// Returns null for anything that is not a live DC.
CDC* CDC::FromHandle(HDC dc) {
    if (!IsDc(dc))
        return nullptr;
    std::lock_guard<std::mutex> lock(g_wrapMutex);
    WatchOnce();
    // operator[] inserts an empty entry the first time, which is then filled with a new wrapper.
    CDC*& wrapper = DcWrappers()[dc];
    if (!wrapper) {
        wrapper = new CDC;
        wrapper->m_hDC = dc;
        wrapper->m_hAttribDC = dc;
    }
    return wrapper;
}

BOOL CDC::Attach(HDC dc) {
    // A null handle fails and leaves the object unchanged.
    if (!dc)
        return FALSE;
    m_hDC = m_hAttribDC = dc;
    return TRUE;
}

HDC CDC::Detach() {
    HDC dc = m_hDC;
    m_hDC = m_hAttribDC = nullptr;
    return dc;
}

BOOL CDC::CreateCompatibleDC(CDC* dc) {
    return Attach(::CreateCompatibleDC(dc ? dc->m_hDC : nullptr));
}

BOOL CDC::DeleteDC() {
    if (!m_hDC)
        return FALSE;
    // Detach clears the members before the handle is deleted, so the destructor will not delete it
    // again.
    return ::DeleteDC(Detach());
}

namespace {

// The object a selection put out is of the kind of the one put in.
CGdiObject* WrapSelected(GdiKind kind, HGDIOBJ old) {
    switch (kind) {
    case GdiKind::Pen:
        return CPen::FromHandle(static_cast<HPEN>(old));
    case GdiKind::Brush:
        return CBrush::FromHandle(static_cast<HBRUSH>(old));
    case GdiKind::Font:
        return CFont::FromHandle(static_cast<HFONT>(old));
    case GdiKind::Bitmap:
        return CBitmap::FromHandle(static_cast<HBITMAP>(old));
    default:
        return nullptr;
    }
}

} // namespace

CGdiObject* CDC::SelectStockObject(int index) {
    HGDIOBJ stock = ::GetStockObject(index);
    // The stock object's kind decides which wrapper class the previous selection is returned as.
    GdiObj* o = LookupGdi(stock);
    HGDIOBJ old = ::SelectObject(m_hDC, stock);
    // Returns null when the stock object is not in the GDI table or the selection fails.
    if (!o || !old)
        return nullptr;
    return WrapSelected(o->kind, old);
}

CPen* CDC::SelectObject(CPen* pen) {
    // A failed selection returns a null handle, which Wrap turns into a null pointer.
    return CPen::FromHandle(static_cast<HPEN>(::SelectObject(m_hDC, pen ? pen->m_hObject : nullptr)));
}
CBrush* CDC::SelectObject(CBrush* brush) {
    return CBrush::FromHandle(static_cast<HBRUSH>(::SelectObject(m_hDC, brush ? brush->m_hObject : nullptr)));
}
CFont* CDC::SelectObject(CFont* font) {
    return CFont::FromHandle(static_cast<HFONT>(::SelectObject(m_hDC, font ? font->m_hObject : nullptr)));
}
CBitmap* CDC::SelectObject(CBitmap* bitmap) {
    return CBitmap::FromHandle(
        static_cast<HBITMAP>(::SelectObject(m_hDC, bitmap ? bitmap->m_hObject : nullptr)));
}

CGdiObject* CDC::SelectObject(CGdiObject* object) {
    // The kind comes from the GDI table, not from the C++ type of object. A handle missing from
    // the table selects nothing.
    GdiObj* o = object ? LookupGdi(object->m_hObject) : nullptr;
    if (!o)
        return nullptr;
    return WrapSelected(o->kind, ::SelectObject(m_hDC, object->m_hObject));
}

CFont* CDC::GetCurrentFont() const {
    return CFont::FromHandle(static_cast<HFONT>(::GetCurrentObject(m_hDC, 6)));
}

CBitmap* CDC::GetCurrentBitmap() const {
    return CBitmap::FromHandle(static_cast<HBITMAP>(::GetCurrentObject(m_hDC, 7)));
}

void CDC::FillSolidRect(LPCRECT rc, COLORREF color) {
    FillSolidRect(rc->left, rc->top, rc->right - rc->left, rc->bottom - rc->top, color);
}

void CDC::FillSolidRect(int x, int y, int cx, int cy, COLORREF color) {
    // As MFC does it: the background colour becomes the fill colour.
    ::SetBkColor(m_hDC, color);
    QPainter* p = DcPainter(m_hDC);
    // A DC without a painter, or an empty or negative size, draws nothing, but the background
    // colour is still changed.
    if (p && cx > 0 && cy > 0)
        p->fillRect(QRect(ToDevice(m_hDC, x, y), QSize(cx, cy)), ToQColor(color));
}
