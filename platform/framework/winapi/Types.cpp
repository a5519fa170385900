// The rectangle functions and MulDiv.
#include "platform/framework/winapi/Types.h"

#include <cstdlib>

BOOL SetRect(LPRECT rect, int left, int top, int right, int bottom) {
    if (!rect)
        return FALSE;
    *rect = RECT{left, top, right, bottom};
    return TRUE;
}

BOOL SetRectEmpty(LPRECT rect) {
    return SetRect(rect, 0, 0, 0, 0);
}

BOOL PtInRect(const RECT* rect, POINT p) {
    // The right and bottom edges lie outside: with rect 0,0,10,10, the point 10,5 is not inside. A
    // null rect contains no point.
    return rect && p.x >= rect->left && p.x < rect->right && p.y >= rect->top && p.y < rect->bottom;
}

BOOL OffsetRect(LPRECT rect, int dx, int dy) {
    if (!rect)
        return FALSE;
    static_cast<CRect*>(rect)->OffsetRect(dx, dy);
    return TRUE;
}

BOOL InflateRect(LPRECT rect, int dx, int dy) {
    if (!rect)
        return FALSE;
    static_cast<CRect*>(rect)->InflateRect(dx, dy);
    return TRUE;
}

BOOL IntersectRect(LPRECT dest, const RECT* a, const RECT* b) {
    if (!dest || !a || !b)
        return FALSE;
    return static_cast<CRect*>(dest)->IntersectRect(a, b);
}

BOOL IsRectEmpty(const RECT* rect) {
    // A null rect and one with zero or negative width or height both count as empty.
    return !rect || rect->right <= rect->left || rect->bottom <= rect->top;
}

int MulDiv(int number, int numerator, int denominator) {
    // A zero denominator returns -1.
    if (denominator == 0)
        return -1;
    long long product = static_cast<long long>(number) * numerator;
    long long half = std::abs(static_cast<long long>(denominator)) / 2;
    bool negative = (product < 0) != (denominator < 0);
    // The product is taken in 64 bits and rounded half away from zero: MulDiv(5, 3, 2) is (15 + 1)
    // / 2 = 8, and MulDiv(-5, 3, 2) is -8.
    long long q = (std::abs(product) + half) / std::abs(static_cast<long long>(denominator));
    return static_cast<int>(negative ? -q : q);
}
