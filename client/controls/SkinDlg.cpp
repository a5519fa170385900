/*
 * Gives a dialog a skinned frame built from the bitmaps, icons, fonts and colours kept in m_skin,
 * which LoadSkin fills from OnCreate and ReleaseSkin frees. OnNcCalcSize, OnNcHitTest and OnSize
 * fit the client area, hit zones and window region to the bitmap sizes. DrawFrame paints the
 * caption, borders, buttons and title from the current state. PreTranslateMessage tracks the
 * pointer over the two caption buttons through m_nPressed (0 none, 1 minimize, 3 close) and the
 * button images that DrawFrame reads. A bitmap that fails to load reads as zero width and height.
 */
#include "client/controls/SkinDlg.h"

#include "platform/base/CodePage.h"

#include <cstring>
#include <string_view>

namespace {

// Smallest size the window can be dragged to, in pixels, applied in OnGetMinMaxInfo.
constexpr int kMinTrackWidth = 240;
constexpr int kMinTrackHeight = 100;
// Each rounded top corner removes the part of a 7-pixel square that lies outside a 14-pixel
// circle, an arc of radius 7.
constexpr int kCornerSquare = 7;
constexpr int kCornerEllipse = 14;
// A minimized window's title is cut to this many bytes before the ellipsis is added.
constexpr int kMinimizedTitleBytes = 4;
// Pixels of this colour in the corner bitmaps are skipped when the corners are copied.
constexpr COLORREF kCornerKey = RGB(255, 0, 255);

// The first `limit` bytes of a title, never cutting a double-byte character in two.
CString ShortTitle(const CString& title, int limit) {
    std::string_view bytes(title.GetString(), static_cast<size_t>(title.GetLength()));
    size_t end = 0;
    while (end < bytes.size()) {
        // Steps one whole character at a time. With character lengths 1, 1, 1, 2 and a limit of 4,
        // end moves to 1, 2 and 3; the next step would reach 5, so three bytes are kept and
        // followed by the ellipsis.
        size_t next = end + qvpn::Cp949CharLength(bytes, end);
        if (next > static_cast<size_t>(limit))
            break;
        end = next;
    }
    return CString(bytes.substr(0, end).data(), static_cast<int>(end)) + "...";
}

} // namespace

BEGIN_MESSAGE_MAP(CSkinDlg, CDialog)
ON_WM_CREATE()
ON_WM_DESTROY()
ON_WM_SIZE()
ON_WM_NCPAINT()
ON_WM_ERASEBKGND()
ON_WM_NCACTIVATE()
ON_WM_NCCALCSIZE()
ON_WM_CTLCOLOR()
ON_WM_GETMINMAXINFO()
ON_WM_NCHITTEST()
ON_MESSAGE(WM_GETTITLEBARINFOEX, &CSkinDlg::OnGetTitleBarInfoEx)
END_MESSAGE_MAP()

CSkinDlg::CSkinDlg() : CDialog(102, nullptr), m_nCaptionRightWidth(2 * GetSystemMetrics(SM_CXFRAME)) {
    // The control brush takes the default settings' background colour; LoadSkin never remakes it.
    m_brCtl.CreateSolidBrush(m_skin.settings.crColor[SKIN_COLOR_BACK]);
}

CSkinDlg::~CSkinDlg() {
    m_brCtl.DeleteObject();
    ReleaseSkin();
}

void CSkinDlg::LoadSkin(const _SKIN_SETTINGS& settings) {
    m_skin.settings = settings;
    // Each bitmap is loaded as the resource named in szBitmapName, and any previous handle is
    // freed first. Its size goes into bm, which stays zeroed when loading fails, so SkinWidth and
    // SkinHeight then report 0.
    for (int i = 0; i < SKIN_BITMAP_COUNT; ++i) {
        _SKIN_BITMAP& b = m_skin.bitmap[i];
        if (b.hBitmap)
            ::DeleteObject(b.hBitmap);
        b.hBitmap = ::LoadBitmapA(AfxGetResourceHandle(), m_skin.szBitmapName[i]);
        b.bm = BITMAP{};
        if (b.hBitmap)
            ::GetObjectA(b.hBitmap, sizeof(BITMAP), &b.bm);
    }
    for (int set = 0; set < SKIN_ICON_SETS; ++set) {
        for (HICON& icon : m_skin.hIcon[set]) {
            if (icon)
                ::DestroyIcon(icon);
            // All three slots of a set get the icon named for that set; DrawFrame only ever draws
            // slot 1.
            icon = ::LoadIconA(AfxGetResourceHandle(), m_skin.szIconName[set]);
        }
    }
    // crActive is the colour table the drawing code reads; ReleaseSkin zeroes it.
    for (int i = 0; i < SKIN_COLOR_COUNT; ++i)
        m_skin.crActive[i] = settings.crColor[i];

    CWnd* main = AfxGetMainWnd();
    // Without a main window the fonts are left exactly as they were.
    if (!main)
        return;
    CDC* dc = main->GetSafeHwnd() ? main->GetDC() : nullptr;
    // The main window's vertical resolution converts point sizes to pixels below.
    int dpi = dc ? dc->GetDeviceCaps(LOGPIXELSY) : 0;
    if (dc)
        main->ReleaseDC(dc);
    LOGFONTA lf{};
    // lf is zeroed, so copying at most LF_FACESIZE - 1 bytes leaves the face name terminated.
    std::memcpy(lf.lfFaceName, settings.szFaceName, strnlen(settings.szFaceName, LF_FACESIZE - 1));
    for (int i = 0; i < SKIN_FONT_COUNT; ++i) {
        // Font 2 is the bold one that DrawFrame uses for the title.
        lf.lfWeight = i == 2 ? FW_BOLD : FW_NORMAL;
        // A negative height asks for that character height. For example, 11 points at 96 dots per
        // inch gives -MulDiv(11, 96, 72) = -15, which is 14.67 rounded.
        lf.lfHeight = dc ? -MulDiv(settings.nPointSize[i], dpi, 72) : settings.nPointSize[i];
        CFont*& font = m_skin.pFont[i];
        // An existing CFont object is reused after its old GDI font is freed. One that cannot be
        // created is deleted and left null, and DrawFrame checks for that before selecting it.
        if (font)
            font->DeleteObject();
        else
            font = new CFont;
        if (!font->CreateFontIndirect(&lf)) {
            delete font;
            font = nullptr;
        }
    }
}

// Every handle and pointer is reset to null after it is freed. A second call, as from OnDestroy
// followed by the destructor, therefore finds nothing left to free.
void CSkinDlg::ReleaseSkin() {
    for (auto& set : m_skin.hIcon)
        for (HICON& icon : set) {
            if (icon)
                ::DestroyIcon(icon);
            icon = nullptr;
        }
    for (CFont*& font : m_skin.pFont) {
        delete font;
        font = nullptr;
    }
    for (_SKIN_BITMAP& b : m_skin.bitmap) {
        if (b.hBitmap)
            ::DeleteObject(b.hBitmap);
        b = _SKIN_BITMAP{};
    }
    for (COLORREF& c : m_skin.crActive)
        c = 0;
}

int CSkinDlg::OnCreate(LPCREATESTRUCT cs) {
    // Reloads everything from m_skin.settings, which hold the _SKIN_SETTINGS defaults unless they
    // were changed before creation.
    LoadSkin(m_skin.settings);
    if (CDialog::OnCreate(cs) == -1)
        return -1;
    // Replaces the constructor's default of twice the frame width with the caption-right bitmap's
    // width; the buttons are placed that far from the right edge.
    m_nCaptionRightWidth = SkinWidth(SKIN_CAPTION_RIGHT);
    ModifyStyle(WS_SYSMENU, WS_CAPTION, 0);
    m_crCaptionText = m_skin.crActive[SKIN_COLOR_CAPTION_ACTIVE];
    m_hMinImage = SkinBitmap(SKIN_BUTTON_MIN);
    m_hCloseImage = SkinBitmap(SKIN_BUTTON_CLOSE);
    // Starts with slot 1 of the active icon set and the active caption colour; OnNcActivate
    // switches both later.
    m_hCaptionIcon = m_skin.hIcon[0][1];
    return 0;
}

void CSkinDlg::OnDestroy() {
    m_brCtl.DeleteObject();
    ReleaseSkin();
    m_hCaptionIcon = nullptr;
    m_hMinImage = m_hCloseImage = nullptr;
    CDialog::OnDestroy();
}

void CSkinDlg::OnSize(UINT type, int cx, int cy) {
    CDialog::OnSize(type, cx, cy);
    CRect window;
    GetWindowRect(&window);
    // The region reaches one pixel past the window's width and height. When maximized, it starts c
    // pixels in and ends c pixels short, with c the frame height. For a 400 by 300 window that is
    // not maximized, the region is (0,0)-(401,301), and the top-right cut uses the square
    // (394,0)-(401,7).
    int w = window.Width() + 1, h = window.Height() + 1, c = 0;
    if (type == SIZE_MAXIMIZED) {
        c = GetSystemMetrics(SM_CYFRAME);
        w -= c;
        h -= c;
    }
    m_rgnWindow.DeleteObject();
    m_rgnWindow.CreateRectRgn(c, c, w, h);
    CRgn square, ellipse;
    square.CreateRectRgn(c, c, kCornerSquare, kCornerSquare);
    ellipse.CreateEllipticRgn(c, c, kCornerEllipse, kCornerEllipse);
    // Square minus circle leaves only the corner sliver outside the arc, which is then cut out of
    // the window region.
    square.CombineRgn(&square, &ellipse, RGN_DIFF);
    m_rgnWindow.CombineRgn(&m_rgnWindow, &square, RGN_DIFF);
    square.SetRectRgn(w - kCornerSquare, c, w, kCornerSquare);
    ellipse.DeleteObject();
    ellipse.CreateEllipticRgn(w - kCornerEllipse, c, w, kCornerEllipse);
    square.CombineRgn(&square, &ellipse, RGN_DIFF);
    m_rgnWindow.CombineRgn(&m_rgnWindow, &square, RGN_DIFF);
    // The window system owns the region from here on.
    SetWindowRgn(static_cast<HRGN>(m_rgnWindow.Detach()), TRUE);
}

void CSkinDlg::OnNcPaint() {
    // Painting the whole non-client area here takes the place of the standard frame.
    DrawFrame();
}

BOOL CSkinDlg::OnEraseBkgnd(CDC* dc) {
    CRect client;
    GetClientRect(&client);
    dc->FillSolidRect(&client, m_skin.crActive[SKIN_COLOR_BACK]);
    return TRUE;
}

BOOL CSkinDlg::OnNcActivate(BOOL active) {
    // The base result is ignored and TRUE returned; DrawFrame then paints the frame again over
    // whatever the base drew.
    CDialog::OnNcActivate(active);
    // An active window uses icon set 0 and the active caption colour; an inactive one uses set 1
    // and the inactive colour.
    m_hCaptionIcon = m_skin.hIcon[active ? 0 : 1][1];
    m_crCaptionText = m_skin.crActive[active ? SKIN_COLOR_CAPTION_ACTIVE : SKIN_COLOR_CAPTION_INACTIVE];
    DrawFrame();
    return TRUE;
}

void CSkinDlg::OnNcCalcSize(BOOL calcValidRects, NCCALCSIZE_PARAMS* params) {
    RECT& r = params->rgrc[0];
    int frameX = GetSystemMetrics(SM_CXFRAME);
    // Each edge moves by the difference between its bitmap size and the system metric that the
    // standard calculation then removes. For example, a 40-pixel caption bitmap with a 23-pixel
    // caption and a 4-pixel frame adds 13, so the client starts 40 down. An edge whose bitmap has
    // zero size is left to the base alone.
    if (SkinHeight(SKIN_CAPTION_CENTER))
        r.top +=
            SkinHeight(SKIN_CAPTION_CENTER) - GetSystemMetrics(SM_CYCAPTION) - GetSystemMetrics(SM_CYFRAME);
    if (SkinWidth(SKIN_FRAME_LEFT))
        r.left += SkinWidth(SKIN_FRAME_LEFT) - frameX;
    if (SkinWidth(SKIN_FRAME_RIGHT))
        r.right -= SkinWidth(SKIN_FRAME_RIGHT) - frameX;
    if (SkinHeight(SKIN_FRAME_BOTTOM))
        r.bottom -= SkinHeight(SKIN_FRAME_BOTTOM) - frameX;
    CDialog::OnNcCalcSize(calcValidRects, params);
}

HBRUSH CSkinDlg::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) {
    HBRUSH brush = CDialog::OnCtlColor(dc, wnd, ctlColor);
    // Buttons are drawn with the control brush; every other control keeps the base result.
    if (wnd && wnd->IsKindOf(RUNTIME_CLASS(CButton)))
        return static_cast<HBRUSH>(m_brCtl.GetSafeHandle());
    return brush;
}

void CSkinDlg::OnGetMinMaxInfo(MINMAXINFO* info) {
    info->ptMinTrackSize.x = kMinTrackWidth;
    info->ptMinTrackSize.y = kMinTrackHeight;
    CDialog::OnGetMinMaxInfo(info);
}

LRESULT CSkinDlg::OnNcHitTest(CPoint point) {
    // While a caption button is held, the whole window reports itself as caption.
    if (m_nPressed != 0)
        return HTCAPTION;
    CRect inner;
    GetWindowRect(&inner);
    inner.top += SkinHeight(SKIN_CAPTION_CENTER) - GetSystemMetrics(SM_CYFRAME);
    inner.left += SkinWidth(SKIN_FRAME_LEFT) - GetSystemMetrics(SM_CXFRAME);
    inner.right -= SkinWidth(SKIN_FRAME_RIGHT) - GetSystemMetrics(SM_CXFRAME);
    inner.bottom -= SkinHeight(SKIN_FRAME_BOTTOM) - GetSystemMetrics(SM_CYFRAME);
    // Only points in the border strips, including the caption band, go on to the base hit test for
    // its caption and sizing zones.
    if (inner.PtInRect(point))
        return HTCLIENT;
    return CDialog::OnNcHitTest(point);
}

void CSkinDlg::GetCaptionButtonRects(CRect& close, CRect& minimize) const {
    CRect window;
    GetWindowRect(&window);
    // Both buttons take the close bitmap's size, and minimize sits directly to the left of close.
    int bw = SkinWidth(SKIN_BUTTON_CLOSE), bh = SkinHeight(SKIN_BUTTON_CLOSE);
    int fy = GetSystemMetrics(SM_CYFRAME);
    close.right = window.right - m_nCaptionRightWidth;
    close.left = close.right - bw;
    close.top = window.top + fy;
    close.bottom = close.top + bh;
    minimize = CRect(close.left - bw, close.top, close.left, close.bottom);
    // The rectangles start a frame height down. When the window is not zoomed, the images are
    // drawn from the window's top edge, so the bottom is pulled up to the images' bottom. When
    // zoomed, the images are drawn a frame height down and match the rectangles exactly.
    if (!IsZoomed()) {
        close.bottom -= fy;
        minimize.bottom -= fy;
    }
}

BOOL CSkinDlg::PreTranslateMessage(MSG* msg) {
    UINT message = msg->message;
    // Only non-client mouse messages for this window itself are handled here; all others go
    // straight to the base.
    if ((message != WM_NCMOUSEMOVE && message != WM_NCLBUTTONDOWN && message != WM_NCLBUTTONUP &&
         message != WM_NCMOUSELEAVE) ||
        msg->hwnd != m_hWnd)
        return CDialog::PreTranslateMessage(msg);
    CRect close, minimize;
    GetCaptionButtonRects(close, minimize);
    CPoint point(msg->pt.x, msg->pt.y);
    bool inClose = close.PtInRect(point), inMinimize = minimize.PtInRect(point);
    auto normal = [this] {
        m_hMinImage = SkinBitmap(SKIN_BUTTON_MIN);
        m_hCloseImage = SkinBitmap(SKIN_BUTTON_CLOSE);
    };
    switch (message) {
    case WM_NCMOUSEMOVE:
        // Asks once per hover for a WM_NCMOUSELEAVE; the flag is cleared when that message
        // arrives.
        if (!m_bTrackingLeave) {
            TRACKMOUSEEVENT track{sizeof(TRACKMOUSEEVENT), TME_LEAVE | TME_NONCLIENT, m_hWnd, 0};
            ::TrackMouseEvent(&track);
            m_bTrackingLeave = 1;
        }
        normal();
        // Over a button with nothing held, the button shows its over image. While that same button
        // is held, it shows its down image. When the other button is held, it stays normal.
        if (inClose)
            m_hCloseImage = SkinBitmap(m_nPressed == 0   ? SKIN_BUTTON_CLOSE_OVER
                                       : m_nPressed == 3 ? SKIN_BUTTON_CLOSE_DOWN
                                                         : SKIN_BUTTON_CLOSE);
        else if (inMinimize)
            m_hMinImage = SkinBitmap(m_nPressed == 0   ? SKIN_BUTTON_MIN_OVER
                                     : m_nPressed == 1 ? SKIN_BUTTON_MIN_DOWN
                                                       : SKIN_BUTTON_MIN);
        DrawFrame();
        break;
    case WM_NCLBUTTONDOWN:
        if (inClose) {
            m_nPressed = 3;
            m_hCloseImage = SkinBitmap(SKIN_BUTTON_CLOSE_DOWN);
            DrawFrame();
            // Returning TRUE keeps the press away from the default caption handling.
            return TRUE;
        }
        if (inMinimize) {
            m_nPressed = 1;
            m_hMinImage = SkinBitmap(SKIN_BUTTON_MIN_DOWN);
            DrawFrame();
            return TRUE;
        }
        // A press anywhere else in the non-client area holds no button.
        m_nPressed = 0;
        // A maximized window is not dragged by its caption.
        if (IsZoomed())
            return TRUE;
        break;
    case WM_NCLBUTTONUP:
        // An action runs only when the release happens over the same button that was pressed.
        if (inClose && m_nPressed == 3) {
            if (MessageBox(KSTR("종료 하시겠습니까?"), "Quorilan VPN", MB_YESNO) == IDYES)
                PostMessage(WM_CLOSE);
        } else if (inMinimize && m_nPressed == 1) {
            ShowWindow(IsIconic() ? SW_RESTORE : SW_MINIMIZE);
        }
        // If the window no longer exists at this point, nothing further touches it.
        if (!::IsWindow(m_hWnd))
            return TRUE;
        m_nPressed = 0;
        normal();
        DrawFrame();
        break;
    case WM_NCMOUSELEAVE:
        m_bTrackingLeave = 0;
        // A held button keeps its down image after the pointer leaves.
        if (m_nPressed == 0) {
            normal();
            DrawFrame();
        }
        break;
    default:
        break;
    }
    return CDialog::PreTranslateMessage(msg);
}

// Enter does nothing, so it never closes the dialog.
void CSkinDlg::OnOK() {}

void CSkinDlg::OnCancel() {
    // Esc must not close the window; a system close still does.
    if (GetKeyState(VK_ESCAPE) & 0x8000)
        return;
    CDialog::OnCancel();
}

void CSkinDlg::DrawFrame() {
    if (!::IsWindow(m_hWnd))
        return;
    CWindowDC dc(this);
    CRect window;
    GetWindowRect(&window);
    int W = window.Width(), H = window.Height();
    CDC mem, src;
    if (!mem.CreateCompatibleDC(&dc) || !src.CreateCompatibleDC(&dc))
        return;
    CBitmap canvas;
    if (!canvas.CreateCompatibleBitmap(&dc, W, H))
        return;
    // Everything is composed on a canvas the size of the window. src holds each source bitmap in
    // turn, and select keeps only the first object it displaced, so that one object can be
    // restored at the end.
    CBitmap* oldCanvas = mem.SelectObject(&canvas);
    HGDIOBJ oldSrc = nullptr;
    auto select = [&](HBITMAP bitmap) {
        HGDIOBJ previous = src.SelectObject(static_cast<HGDIOBJ>(bitmap));
        if (!oldSrc)
            oldSrc = previous;
    };
    auto copy = [&](HBITMAP bitmap, int x, int y) {
        BITMAP bm{};
        if (!bitmap || !::GetObjectA(bitmap, sizeof(BITMAP), &bm))
            return;
        select(bitmap);
        mem.BitBlt(x, y, bm.bmWidth, bm.bmHeight, &src, 0, 0, SRCCOPY);
    };
    auto stretch = [&](int index, int x, int y, int w, int h) {
        if (!SkinBitmap(index))
            return;
        select(SkinBitmap(index));
        mem.StretchBlt(x, y, w, h, &src, 0, 0, SkinWidth(index), SkinHeight(index), SRCCOPY);
    };
    int w0 = SkinWidth(SKIN_CAPTION_LEFT), h0 = SkinHeight(SKIN_CAPTION_LEFT);
    int w2 = SkinWidth(SKIN_CAPTION_RIGHT), h2 = SkinHeight(SKIN_CAPTION_RIGHT);
    int w3 = SkinWidth(SKIN_FRAME_LEFT), w4 = SkinWidth(SKIN_FRAME_RIGHT);
    int h5 = SkinHeight(SKIN_FRAME_BOTTOM), h1 = SkinHeight(SKIN_CAPTION_CENTER);
    int w6 = SkinWidth(SKIN_FRAME_LEFT_BOTTOM);
    int w7 = SkinWidth(SKIN_FRAME_RIGHT_BOTTOM), h7 = SkinHeight(SKIN_FRAME_RIGHT_BOTTOM);

    // The rounded corners' outside is magenta in the artwork; the window region cuts it away in
    // whole logical pixels, which at a denser ratio leaves a few of its device pixels inside. Those
    // take the colour of the caption's top edge instead.
    auto corner = [&](int index, int x, bool left) {
        HBITMAP bitmap = SkinBitmap(index);
        BITMAP bm{};
        if (!bitmap || !::GetObjectA(bitmap, sizeof(BITMAP), &bm))
            return;
        select(bitmap);
        mem.FillSolidRect(x, 0, bm.bmWidth, bm.bmHeight, src.GetPixel(left ? bm.bmWidth - 1 : 0, 0));
        ::TransparentBlt(mem, x, 0, bm.bmWidth, bm.bmHeight, src, 0, 0, bm.bmWidth, bm.bmHeight, kCornerKey);
    };
    corner(SKIN_CAPTION_LEFT, 0, true);
    // The caption centre is stretched between the two corners; for example, a 400-pixel window
    // with 20-pixel corners gets it from x 20 across 360 pixels.
    stretch(SKIN_CAPTION_CENTER, w0, 0, W - w2 - w0, h1);
    corner(SKIN_CAPTION_RIGHT, W - w2, false);
    // The side borders fill the space between the caption and the bottom pieces, and the bottom
    // border fills the space between the two bottom pieces.
    stretch(SKIN_FRAME_LEFT, 0, h0, w3, H - h5 - h0);
    copy(SkinBitmap(SKIN_FRAME_LEFT_BOTTOM), 0, H - h5);
    stretch(SKIN_FRAME_BOTTOM, w6, H - h5, W - w4 - w3, h5);
    stretch(SKIN_FRAME_RIGHT, W - w4, h2, w4, H - h7 - h2);
    copy(SkinBitmap(SKIN_FRAME_RIGHT_BOTTOM), W - w7, H - h7);

    int bw = SkinWidth(SKIN_BUTTON_CLOSE);
    bool minimized = IsIconic();
    // A normal window gets a 24-pixel icon and both buttons, placed a frame height lower when
    // zoomed. A minimized one gets a 16-pixel icon and only the close button. With W 400, a
    // caption-right width of 20 and 25-pixel buttons, close starts at x 355 and minimize at 330.
    if (!minimized) {
        if (m_hCaptionIcon)
            ::DrawIconEx(mem, 5, 5, m_hCaptionIcon, 24, 24, 0, nullptr, DI_NORMAL);
        int y = IsZoomed() ? GetSystemMetrics(SM_CYFRAME) : 0;
        copy(m_hCloseImage, W - m_nCaptionRightWidth - bw, y);
        copy(m_hMinImage, W - m_nCaptionRightWidth - 2 * bw, y);
    } else {
        if (m_hCaptionIcon)
            ::DrawIconEx(mem, 15, 5, m_hCaptionIcon, 16, 16, 0, nullptr, DI_NORMAL);
        copy(m_hCloseImage, W - m_nCaptionRightWidth - bw, 0);
    }

    mem.SetBkMode(TRANSPARENT);
    // The title uses the bold skin font when it exists, and otherwise whatever font mem already
    // holds.
    CFont* oldFont = m_skin.pFont[2] ? mem.SelectObject(m_skin.pFont[2]) : nullptr;
    COLORREF oldColor = mem.SetTextColor(m_crCaptionText);
    mem.SetTextAlign(TA_LEFT | TA_TOP);
    CString title;
    GetWindowText(title);
    if (!minimized) {
        mem.TextOut(30, 10, title);
        // The client draws itself; the copy below must not cover it.
        dc.ExcludeClipRect(w3, h1, W - w4, H - h5);
    } else {
        // A minimized title is cut with ShortTitle and centred vertically, using a height measured
        // on the window DC.
        if (title.GetLength() > kMinimizedTitleBytes)
            title = ShortTitle(title, kMinimizedTitleBytes);
        int textHeight = dc.GetTextExtent(title).cy;
        mem.TextOut(30, (H - textHeight) / 2, title);
    }
    mem.SetTextColor(oldColor);
    if (oldFont)
        mem.SelectObject(oldFont);

    // One copy puts the whole frame on screen, outside any excluded client rectangle.
    dc.BitBlt(0, 0, W, H, &mem, 0, 0, SRCCOPY);
    if (oldSrc)
        src.SelectObject(oldSrc);
    mem.SelectObject(oldCanvas);
}

LRESULT CSkinDlg::OnGetTitleBarInfoEx(WPARAM, LPARAM lParam) {
    auto* info = reinterpret_cast<TITLEBARINFOEX*>(lParam);
    // A missing or too small structure is left untouched, and the message returns 0.
    if (!info || info->cbSize < sizeof(TITLEBARINFOEX))
        return 0;
    CRect window, close, minimize;
    GetWindowRect(&window);
    GetCaptionButtonRects(close, minimize);
    info->rcTitleBar =
        CRect(window.left, window.top, window.right, window.top + SkinHeight(SKIN_CAPTION_CENTER));
    // Index 0 is the title bar, 2 minimize and 5 close; every other element is reported invisible.
    for (DWORD& state : info->rgstate)
        state = STATE_SYSTEM_INVISIBLE;
    info->rgstate[0] = 0;
    // A minimized window shows only its close button.
    if (!IsIconic()) {
        info->rgstate[2] = m_nPressed == 1 ? STATE_SYSTEM_PRESSED : 0;
        info->rgrect[2] = minimize;
    }
    info->rgstate[5] = m_nPressed == 3 ? STATE_SYSTEM_PRESSED : 0;
    info->rgrect[5] = close;
    return 1;
}
