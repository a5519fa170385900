/*
 * Implements the progress bar window class. Its window procedure keeps the range, position, step
 * and colours in the window's own fields and repaints after each change. WM_PAINT draws the bar
 * from those fields. SetPos is the one place that clamps the position, and every range change
 * passes the current position back through it.
 */
#include "platform/framework/winapi/PaintScope.h"
#include "platform/framework/winapi/StandardClasses.h"

namespace qvpn {
namespace {

void PaintProgress(HWND h) {
    PaintScope paint(h);
    QPainter* p = paint.dc ? DcPainter(paint.dc) : nullptr;
    if (p) {
        // CLR_INVALID in either colour field means the system colour is used instead.
        QColor back = ToQColor(h->barBack == CLR_INVALID ? GetSysColor(COLOR_BTNFACE) : h->barBack);
        QColor bar = ToQColor(h->barColor == CLR_INVALID ? GetSysColor(COLOR_HIGHLIGHT) : h->barColor);
        QRect all = ToQRect(paint.client);
        p->fillRect(all, back);
        int span = h->rangeHigh - h->rangeLow;
        // An empty or inverted range draws only the background, no bar.
        if (span > 0) {
            int pos = std::clamp(h->pos, h->rangeLow, h->rangeHigh);
            // The bar fills the client less a one-pixel margin, with the product taken in 64 bits.
            // For example, a client width of 202, range 0..100 and position 50 give 200 * 50 / 100
            // = 100 pixels.
            int width =
                static_cast<int>(static_cast<long long>(all.width() - 2) * (pos - h->rangeLow) / span);
            p->fillRect(QRect(1, 1, width, all.height() - 2), bar);
        }
        if ((h->style & WS_BORDER) || (h->exStyle & (WS_EX_CLIENTEDGE | WS_EX_STATICEDGE))) {
            p->setPen(ToQColor(GetSysColor(COLOR_BTNSHADOW)));
            p->setBrush(Qt::NoBrush);
            p->drawRect(all.adjusted(0, 0, -1, -1));
        }
    }
}

int SetPos(HWND h, int pos) {
    int old = h->pos;
    // Clamping between min and max keeps a reversed range usable. Only a real change repaints, and
    // the old position is returned for the messages to report.
    h->pos = std::clamp(pos, std::min(h->rangeLow, h->rangeHigh), std::max(h->rangeLow, h->rangeHigh));
    if (old != h->pos)
        Repaint(h, nullptr, false);
    return old;
}

bool ProgressDefProc(HWND h, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    *result = 0;
    switch (message) {
    case WM_PAINT:
        PaintProgress(h);
        return true;
    case WM_ERASEBKGND:
        *result = 1;
        return true;
    case PBM_SETRANGE:
        *result = MAKELONG(h->rangeLow, h->rangeHigh);
        h->rangeLow = static_cast<short>(LOWORD(lParam));
        h->rangeHigh = static_cast<short>(HIWORD(lParam));
        SetPos(h, h->pos);
        return true;
    case PBM_SETRANGE32:
        *result = MAKELONG(h->rangeLow, h->rangeHigh);
        h->rangeLow = static_cast<int>(static_cast<intptr_t>(wParam));
        h->rangeHigh = static_cast<int>(lParam);
        SetPos(h, h->pos);
        return true;
    case PBM_GETRANGE:
        if (auto* range = reinterpret_cast<PBRANGE*>(lParam))
            *range = PBRANGE{h->rangeLow, h->rangeHigh};
        *result = wParam ? h->rangeLow : h->rangeHigh;
        return true;
    case PBM_SETPOS:
        *result = SetPos(h, static_cast<int>(static_cast<intptr_t>(wParam)));
        return true;
    case PBM_GETPOS:
        *result = h->pos;
        return true;
    case PBM_DELTAPOS:
        *result = SetPos(h, h->pos + static_cast<int>(static_cast<intptr_t>(wParam)));
        return true;
    case PBM_SETSTEP:
        *result = h->step;
        h->step = static_cast<int>(static_cast<intptr_t>(wParam));
        return true;
    case PBM_STEPIT: {
        int next = h->pos + h->step;
        // Stepping past the high limit wraps by the overshoot: with range 0..100, position 95 and
        // step 10, next is 105 and becomes 5.
        if (next > h->rangeHigh)
            next = h->rangeLow + (next - h->rangeHigh);
        *result = SetPos(h, next);
        return true;
    }
    case PBM_SETBARCOLOR:
        *result = h->barColor;
        h->barColor = static_cast<COLORREF>(lParam);
        Repaint(h, nullptr, false);
        return true;
    case PBM_SETBKCOLOR:
        *result = h->barBack;
        h->barBack = static_cast<COLORREF>(lParam);
        Repaint(h, nullptr, false);
        return true;
    default:
        // Unhandled messages return false and leave the result to the caller.
        return false;
    }
}

} // namespace

const WndClass kProgressClass{"msctls_progress32", &NewHostWidget, &ProgressDefProc};

} // namespace qvpn
