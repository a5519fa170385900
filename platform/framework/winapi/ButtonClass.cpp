/*
 * Implements the "Button" window class on a plain host widget. It paints push buttons, check
 * boxes, radio buttons and group boxes itself, and hands owner-drawn buttons to the parent through
 * WM_DRAWITEM. Mouse and keyboard messages drive the pressed look kept in the window record, and
 * Click turns a completed press into a check-state change and a BN_CLICKED notice. BM_ messages
 * read and write the same record fields (checkState, pushed, image, style) that painting uses, so
 * every change is followed by a repaint.
 */
#include "platform/framework/winapi/PaintScope.h"
#include "platform/framework/winapi/StandardClasses.h"

#include <QApplication>
#include <QStyle>
#include <QStyleOptionButton>

namespace qvpn {
namespace {

QWidget* NewButton(HWND h, QWidget* parent) {
    auto* w = new Host<QWidget>(h, false, parent);
    // Group boxes let mouse input pass through to the controls placed inside their frame.
    if ((h->style & BS_TYPEMASK) == BS_GROUPBOX)
        w->setAttribute(Qt::WA_TransparentForMouseEvents);
    return w;
}

DWORD Type(HWND h) {
    return h->style & BS_TYPEMASK;
}

void PaintButton(HWND h) {
    PaintScope paint(h);
    if (!paint.dc)
        return;
    HDC dc = paint.dc;
    const RECT& client = paint.client;
    DWORD type = Type(h);
    bool disabled = h->style & WS_DISABLED;
    bool focused = h->client && h->client->hasFocus();
    // The parent picks the colours, as it does for every button: owner-drawn ones find them
    // set in the DC they draw with; group boxes are asked as statics.
    UINT colourMessage = type == BS_GROUPBOX ? WM_CTLCOLORSTATIC : WM_CTLCOLORBTN;
    // The parent's WM_CTLCOLOR reply may set the DC's colours and returns the background brush;
    // with no parent there is no brush.
    auto brush =
        h->parent ? reinterpret_cast<HBRUSH>(Dispatch(h->parent, colourMessage, reinterpret_cast<WPARAM>(dc),
                                                      reinterpret_cast<LPARAM>(h)))
                  : nullptr;
    // The parent's handler may have destroyed the button, so nothing more is drawn on a dead
    // window.
    if (!IsLive(h))
        return;
    // Owner-drawn buttons are drawn entirely by the parent's WM_DRAWITEM handler, in the same DC.
    if (type == BS_OWNERDRAW) {
        DRAWITEMSTRUCT dis{};
        dis.CtlType = ODT_BUTTON;
        dis.CtlID = static_cast<UINT>(h->id);
        dis.itemAction = ODA_DRAWENTIRE;
        dis.itemState =
            (h->pushed ? ODS_SELECTED : 0) | (disabled ? ODS_DISABLED : 0) | (focused ? ODS_FOCUS : 0);
        dis.hwndItem = h;
        dis.hDC = dc;
        dis.rcItem = client;
        if (h->parent)
            Dispatch(h->parent, WM_DRAWITEM, static_cast<WPARAM>(h->id), reinterpret_cast<LPARAM>(&dis));
        return;
    }
    QPainter* p = DcPainter(dc);
    if (!p)
        return;
    QString text = ToQString(h->text.GetString(), h->text.GetLength());
    QWidget* w = h->client;
    QStyle* style = w->style();
    if (type == BS_GROUPBOX) {
        QFont font = w->font();
        QFontMetrics fm(font);
        // The frame starts half a line down, so the caption sits centred on its top edge; for a 14
        // px font the frame begins at y = 7.
        int half = fm.height() / 2;
        p->setPen(ToQColor(GetSysColor(COLOR_BTNSHADOW)));
        p->setBrush(Qt::NoBrush);
        p->drawRect(QRect(0, half, client.right - 1, client.bottom - half - 1));
        if (!text.isEmpty()) {
            // The caption box starts 8 px in, with 2 px of padding on each side. It is filled with
            // the brush colour, or else the DC's background colour, to hide the frame line behind
            // the text.
            QRect t(8, 0, fm.horizontalAdvance(text) + 4, fm.height());
            QColor back = ToQColor(GetBkColor(dc));
            if (auto* b = GdiAs<BrushObj>(brush, GdiKind::Brush))
                back = ToQColor(b->color);
            p->fillRect(t, back);
            p->setFont(font);
            p->setPen(ToQColor(GetTextColor(dc)));
            p->drawText(t, Qt::AlignCenter | Qt::TextShowMnemonic, text);
        }
    } else if (type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_3STATE || type == BS_AUTO3STATE ||
               type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON) {
        // The parent's brush is painted first, because the style draws only the box or circle and
        // the text.
        if (auto* b = GdiAs<BrushObj>(brush, GdiKind::Brush))
            p->fillRect(ToQRect(client), ToQColor(b->color));
        QStyleOptionButton opt;
        opt.initFrom(w);
        opt.text = text;
        opt.state |= h->checkState == BST_CHECKED         ? QStyle::State_On
                     : h->checkState == BST_INDETERMINATE ? QStyle::State_NoChange
                                                          : QStyle::State_Off;
        if (h->pushed)
            opt.state |= QStyle::State_Sunken;
        bool radio = type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON;
        style->drawControl(radio ? QStyle::CE_RadioButton : QStyle::CE_CheckBox, &opt, p, w);
    } else {
        QStyleOptionButton opt;
        opt.initFrom(w);
        opt.text = text;
        opt.state |= h->pushed ? QStyle::State_Sunken : QStyle::State_Raised;
        if (type == BS_DEFPUSHBUTTON)
            opt.features |= QStyleOptionButton::DefaultButton;
        style->drawControl(QStyle::CE_PushButton, &opt, p, w);
    }
}

void Click(HWND h) {
    DWORD type = Type(h);
    // An auto three-state box cycles unchecked → checked → indeterminate → unchecked through
    // (state + 1) % 3. An auto radio button is only set to checked.
    if (type == BS_AUTOCHECKBOX)
        h->checkState = h->checkState == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED;
    else if (type == BS_AUTO3STATE)
        h->checkState = (h->checkState + 1) % 3;
    else if (type == BS_AUTORADIOBUTTON)
        h->checkState = BST_CHECKED;
    if (h->client)
        h->client->update();
    // The parent is told only after the state changes, so it reads the new check state.
    NotifyParent(h, BN_CLICKED);
}

bool ButtonDefProc(HWND h, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    *result = 0;
    switch (message) {
    case WM_PAINT:
        PaintButton(h);
        return true;
    // Returning 1 reports the background as erased; the drawing itself happens in WM_PAINT.
    case WM_ERASEBKGND:
        *result = 1;
        return true;
    // Other buttons fall through and treat the second click as an ordinary press.
    case WM_LBUTTONDBLCLK:
        // These buttons report the second click of a double click as such, not as a click.
        if (Type(h) == BS_OWNERDRAW || (h->style & BS_NOTIFY)) {
            if (h->style & WS_TABSTOP)
                SetFocus(h);
            NotifyParent(h, BN_DOUBLECLICKED);
            return true;
        }
        [[fallthrough]];
    case WM_LBUTTONDOWN:
        if (h->style & WS_TABSTOP)
            SetFocus(h);
        h->pushed = true;
        Repaint(h, nullptr, true);
        return true;
    // While the left button is held, pushed follows whether the pointer is inside the client area,
    // and the button is repainted only when that changes.
    case WM_MOUSEMOVE:
        if (wParam & MK_LBUTTON) {
            RECT r;
            GetClientRect(h, &r);
            bool inside = PtInRect(&r, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
            if (inside != h->pushed && IsLive(h)) {
                h->pushed = inside;
                Repaint(h, nullptr, false);
            }
        }
        return true;
    // pushed is cleared before repainting, so the button shows raised before Click runs. The click
    // counts only if the press began on this button and ends inside it.
    case WM_LBUTTONUP: {
        RECT r;
        GetClientRect(h, &r);
        bool inside = PtInRect(&r, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        bool was = h->pushed;
        h->pushed = false;
        Repaint(h, nullptr, true);
        if (was && inside && IsLive(h))
            Click(h);
        return true;
    }
    // Only the space bar presses a button; other keys return false and get default handling.
    case WM_KEYDOWN:
        if (wParam == VK_SPACE) {
            h->pushed = true;
            Repaint(h, nullptr, false);
            return true;
        }
        return false;
    case WM_KEYUP:
        if (wParam == VK_SPACE && h->pushed) {
            h->pushed = false;
            Click(h);
            return true;
        }
        return false;
    // The Qt default runs first, and the repaint then shows the focus change.
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        RunQtDefault(h, message);
        if (h->client)
            h->client->update();
        if (h->style & BS_NOTIFY)
            NotifyParent(h, message == WM_SETFOCUS ? BN_SETFOCUS : BN_KILLFOCUS);
        return true;
    case BM_GETCHECK:
        *result = h->checkState;
        return true;
    // wParam is stored as given: BST_UNCHECKED, BST_CHECKED or BST_INDETERMINATE.
    case BM_SETCHECK:
        h->checkState = static_cast<int>(wParam);
        Repaint(h, nullptr, false);
        return true;
    case BM_GETSTATE:
        *result = h->checkState | (h->pushed ? BST_PUSHED : 0) |
                  (h->client && h->client->hasFocus() ? BST_FOCUS : 0);
        return true;
    case BM_SETSTATE:
        h->pushed = wParam != 0;
        Repaint(h, nullptr, false);
        return true;
    // Only the low 16 bits (the button type and BS_ flags) are replaced, and the window styles are
    // kept. For example, 0x50010000 with wParam 1 gives 0x50010001.
    case BM_SETSTYLE:
        h->style = (h->style & 0xFFFF0000u) | (static_cast<DWORD>(wParam) & 0xFFFF);
        ApplyStyleToWidget(h);
        return true;
    case BM_CLICK:
        Click(h);
        return true;
    // The previous image handle is returned before the new one is stored.
    case BM_SETIMAGE:
        *result = reinterpret_cast<LRESULT>(h->image);
        h->image = reinterpret_cast<HGDIOBJ>(lParam);
        Repaint(h, nullptr, false);
        return true;
    case BM_GETIMAGE:
        *result = reinterpret_cast<LRESULT>(h->image);
        return true;
    default:
        return false;
    }
}

} // namespace

// Registers the class name with its widget factory and default message procedure.
const WndClass kButtonClass{"Button", &NewButton, &ButtonDefProc};

} // namespace qvpn
