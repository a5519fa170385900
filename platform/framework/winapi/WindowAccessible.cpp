/*
 * Gives a window record's widget a Qt accessibility interface whose role, name, state and actions
 * come from the record rather than the widget. It uses an explicit MSAA role, the class name or
 * the style bits, and it asks the control for its check state or clicks it by sending BM_GETCHECK
 * or BM_CLICK. For the non-client interface of a frameless window, the caption buttons that are
 * visible are appended after the widget's own children. Their interfaces are created on first use,
 * registered with Qt and kept by id until this object is destroyed. Child indices therefore run
 * over the widget children first and then over the visible buttons, in title-bar order.
 */
#include "platform/framework/winapi/WindowAccessible.h"

#include "platform/framework/winapi/CaptionButtonAccessible.h"
#include "platform/framework/winapi/GdiInternal.h"
#include "platform/framework/winapi/WndCore.h"

#include <strings.h>

namespace qvpn {
namespace {

// Any MSAA role not listed here, including ones with no close match, is reported as a Button.
QAccessible::Role FromMsaa(DWORD role) {
    switch (role) {
    case ROLE_SYSTEM_GRAPHIC:
        return QAccessible::Graphic;
    case ROLE_SYSTEM_STATICTEXT:
        return QAccessible::StaticText;
    case ROLE_SYSTEM_TEXT:
        return QAccessible::EditableText;
    case ROLE_SYSTEM_CHECKBUTTON:
        return QAccessible::CheckBox;
    case ROLE_SYSTEM_RADIOBUTTON:
        return QAccessible::RadioButton;
    case ROLE_SYSTEM_GROUPING:
        return QAccessible::Grouping;
    default:
        return QAccessible::Button;
    }
}

} // namespace

WindowAccessible::WindowAccessible(QWidget* widget, HWND hwnd, bool nonClient)
    : QAccessibleWidget(widget), m_hwnd(hwnd), m_nonClient(nonClient) {}

WindowAccessible::~WindowAccessible() {
    for (auto& [index, id] : m_buttons)
        QAccessible::deleteAccessibleInterface(id);
}

// A role set explicitly on the record wins. Class names are compared case-insensitively, and
// button kinds are told apart by the BS_TYPEMASK bits. A window of none of these classes is a
// Dialog or Window when top-level, and otherwise a Client.
QAccessible::Role WindowAccessible::RoleOf(HWND h) {
    if (!IsLive(h))
        return QAccessible::NoRole;
    if (h->accRole)
        return FromMsaa(h->accRole);
    const char* cls = h->className.GetString();
    if (strcasecmp(cls, "Button") == 0) {
        switch (h->style & BS_TYPEMASK) {
        case BS_GROUPBOX:
            return QAccessible::Grouping;
        case BS_CHECKBOX:
        case BS_AUTOCHECKBOX:
        case BS_3STATE:
        case BS_AUTO3STATE:
            return QAccessible::CheckBox;
        case BS_RADIOBUTTON:
        case BS_AUTORADIOBUTTON:
            return QAccessible::RadioButton;
        default:
            return QAccessible::Button;
        }
    }
    if (strcasecmp(cls, "Static") == 0) {
        DWORD type = h->style & SS_TYPEMASK;
        return type == SS_BITMAP || type == SS_ICON ? QAccessible::Graphic : QAccessible::StaticText;
    }
    if (strcasecmp(cls, "msctls_progress32") == 0)
        return QAccessible::ProgressBar;
    if (h->topLevel)
        return h->isDialog ? QAccessible::Dialog : QAccessible::Window;
    return QAccessible::Client;
}

bool WindowAccessible::IsFrame() const {
    return IsLive(m_hwnd) && m_hwnd->frameless && m_nonClient;
}

QAccessible::Role WindowAccessible::role() const {
    // The client of a window with its own frame is a plain area inside the window.
    if (IsLive(m_hwnd) && m_hwnd->frameless && !m_nonClient)
        return QAccessible::Client;
    return RoleOf(m_hwnd);
}

// Only the Name text is overridden. A name set on the widget wins. Client and Graphic roles get no
// name, and every other role uses the window text after StripPrefix.
QString WindowAccessible::text(QAccessible::Text t) const {
    if (t != QAccessible::Name || !IsLive(m_hwnd))
        return QAccessibleWidget::text(t);
    if (!widget()->accessibleName().isEmpty())
        return widget()->accessibleName();
    QAccessible::Role r = role();
    if (r == QAccessible::Client || r == QAccessible::Graphic)
        return {};
    return StripPrefix(ToQString(m_hwnd->text.GetString(), m_hwnd->text.GetLength()));
}

// The disabled flag always follows WS_DISABLED and overrides what the widget reports, while
// WS_TABSTOP can only add focusability. The check state is read from the control itself, so
// BST_INDETERMINATE shows as mixed.
QAccessible::State WindowAccessible::state() const {
    QAccessible::State s = QAccessibleWidget::state();
    if (!IsLive(m_hwnd))
        return s;
    s.disabled = (m_hwnd->style & WS_DISABLED) != 0;
    if (m_hwnd->style & WS_TABSTOP)
        s.focusable = true;
    QAccessible::Role r = role();
    if (r == QAccessible::CheckBox || r == QAccessible::RadioButton) {
        s.checkable = true;
        LRESULT check = SendMessageA(m_hwnd, BM_GETCHECK, 0, 0);
        s.checked = check == BST_CHECKED;
        s.checkStateMixed = check == BST_INDETERMINATE;
    } else if (r == QAccessible::Button) {
        s.pressed = m_hwnd->pushed;
    }
    return s;
}

// The list is rebuilt on each call, so it follows the title bar's current visibility states. The
// loop starts at 2 because, in Win32's TITLEBARINFOEX, entry 0 is the title bar itself and entry 1
// is reserved.
std::vector<int> WindowAccessible::CaptionButtons() const {
    std::vector<int> shown;
    if (!IsFrame())
        return shown;
    TITLEBARINFOEX info = CaptionButtonAccessible::TitleBar(m_hwnd);
    for (int index = 2; index <= CCHILDREN_TITLEBAR; ++index)
        if (!(info.rgstate[index] & STATE_SYSTEM_INVISIBLE))
            shown.push_back(index);
    return shown;
}

// Each index gets one interface, created on first request. Qt owns it after registration, and the
// stored id is what the destructor uses to delete it.
QAccessibleInterface* WindowAccessible::CaptionButton(int index) const {
    auto it = m_buttons.find(index);
    if (it == m_buttons.end()) {
        auto* button = new CaptionButtonAccessible(m_hwnd, widget(), index);
        it = m_buttons.emplace(index, QAccessible::registerAccessibleInterface(button)).first;
    }
    return QAccessible::accessibleInterface(it->second);
}

int WindowAccessible::childCount() const {
    return QAccessibleWidget::childCount() + static_cast<int>(CaptionButtons().size());
}

// Example: with 3 widget children and visible buttons [2, 3, 5], index 4 gives at = 1 and so
// button 3. Index 6 is past the list and gives null.
QAccessibleInterface* WindowAccessible::child(int index) const {
    int widgets = QAccessibleWidget::childCount();
    if (index < widgets)
        return QAccessibleWidget::child(index);
    std::vector<int> buttons = CaptionButtons();
    size_t at = static_cast<size_t>(index - widgets);
    return at < buttons.size() ? CaptionButton(buttons[at]) : nullptr;
}

// This reverses the mapping in child(). A button interface whose index is not visible at the
// moment gets -1.
int WindowAccessible::indexOfChild(const QAccessibleInterface* child) const {
    if (auto* button = dynamic_cast<const CaptionButtonAccessible*>(child)) {
        std::vector<int> buttons = CaptionButtons();
        for (size_t i = 0; i < buttons.size(); ++i)
            if (buttons[i] == button->Index())
                return QAccessibleWidget::childCount() + static_cast<int>(i);
        return -1;
    }
    return QAccessibleWidget::indexOfChild(child);
}

// Caption buttons are tested before the widget's children, so a button wins wherever the two
// overlap.
QAccessibleInterface* WindowAccessible::childAt(int x, int y) const {
    for (int index : CaptionButtons()) {
        QAccessibleInterface* button = CaptionButton(index);
        if (button->rect().contains(x, y))
            return button;
    }
    return QAccessibleWidget::childAt(x, y);
}

// The press or toggle action is placed first, so it comes before the base class's actions in the
// list.
QStringList WindowAccessible::actionNames() const {
    QStringList names = QAccessibleWidget::actionNames();
    QAccessible::Role r = role();
    if (r == QAccessible::Button)
        names.prepend(pressAction());
    else if (r == QAccessible::CheckBox || r == QAccessible::RadioButton)
        names.prepend(toggleAction());
    return names;
}

// On a disabled control a press or toggle does nothing, and it is not passed on to the base class
// either.
void WindowAccessible::doAction(const QString& name) {
    if ((name == pressAction() || name == toggleAction()) && IsLive(m_hwnd)) {
        if (!(m_hwnd->style & WS_DISABLED))
            SendMessageA(m_hwnd, BM_CLICK, 0, 0);
        return;
    }
    QAccessibleWidget::doAction(name);
}

} // namespace qvpn
