// The paint, client and window DCs of a window.
#include "platform/framework/classes/Dc.h"
#include "platform/framework/classes/Wnd.h"

// Ties a window's device context to the object's lifetime: each constructor acquires one, and each
// destructor detaches and returns it only if one was attached.
CPaintDC::CPaintDC(CWnd* wnd) : m_hWnd(wnd ? wnd->GetSafeHwnd() : nullptr) {
    Attach(::BeginPaint(m_hWnd, &m_ps));
}

CPaintDC::~CPaintDC() {
    if (m_hDC) {
        Detach();
        ::EndPaint(m_hWnd, &m_ps);
    }
}

CClientDC::CClientDC(CWnd* wnd) : m_hWnd(wnd ? wnd->GetSafeHwnd() : nullptr) {
    Attach(::GetDC(m_hWnd));
}

CClientDC::~CClientDC() {
    if (m_hDC)
        ::ReleaseDC(m_hWnd, Detach());
}

CWindowDC::CWindowDC(CWnd* wnd) : m_hWnd(wnd ? wnd->GetSafeHwnd() : nullptr) {
    // Without a window this takes the screen DC, which is released against the same null handle.
    Attach(m_hWnd ? ::GetWindowDC(m_hWnd) : ::GetDC(nullptr));
}

CWindowDC::~CWindowDC() {
    if (m_hDC)
        ::ReleaseDC(m_hWnd, Detach());
}
