// The framework's answers to assistive technology: an interface per framework widget, the names
// of text fields taken from their labels, and change events.
#include "platform/framework/winapi/WindowAccessible.h"
#include "platform/framework/winapi/WndCore.h"

#include <QAccessible>
#include <QComboBox>
#include <QLineEdit>

#include <strings.h>

namespace qvpn {
namespace {

bool IsClass(HWND h, const char* name) {
    return strcasecmp(h->className.GetString(), name) == 0;
}

bool IsTextLabel(HWND h) {
    DWORD type = h->style & SS_TYPEMASK;
    return IsClass(h, "Static") && type != SS_BITMAP && type != SS_ICON && !h->dead && h->widget;
}

// The label of a field, as a reader of the dialog pairs them: the nearest text to its left on the
// same row, else the text created just before it (the order a dialog template lists them in).
HWND LabelFor(HWND field) {
    HWND parent = field->parent;
    if (!parent || !field->widget)
        return nullptr;
    QRect f = field->widget->geometry();
    HWND best = nullptr, before = nullptr;
    int bestRight = INT_MIN;
    for (HWND c : parent->children) {
        if (c == field)
            break;
        if (!IsTextLabel(c))
            continue;
        before = c;
        QRect s = c->widget->geometry();
        bool sameRow = s.top() <= f.bottom() && f.top() <= s.bottom();
        if (sameRow && s.right() <= f.left() + 2 && s.right() > bestRight) {
            best = c;
            bestRight = s.right();
        }
    }
    // A label placed after its field in the template still pairs by position.
    bool past = false;
    for (HWND c : parent->children) {
        if (c == field) {
            past = true;
            continue;
        }
        if (!past || !IsTextLabel(c))
            continue;
        QRect s = c->widget->geometry();
        if (s.top() <= f.bottom() && f.top() <= s.bottom() && s.right() <= f.left() + 2 &&
            s.right() > bestRight) {
            best = c;
            bestRight = s.right();
        }
    }
    return best ? best : before;
}

const char* const kLabelName = "qvpnLabelName";

QAccessibleInterface* Factory(const QString&, QObject* object) {
    auto* widget = object && object->isWidgetType() ? static_cast<QWidget*>(object) : nullptr;
    auto* host = dynamic_cast<HostBase*>(object);
    if (!widget || !host || !IsLive(host->hwnd))
        return nullptr;
    HWND h = host->hwnd;
    if (qobject_cast<QLineEdit*>(widget) || qobject_cast<QComboBox*>(widget)) {
        if (h->parent)
            NameFieldsAfterLabels(h->parent);
        // Qt's own interfaces of text fields know their text, caret and password echo.
        return nullptr;
    }
    return new WindowAccessible(widget, h, host->nonClient);
}

} // namespace

void InstallAccessibility() {
    QAccessible::installFactory(Factory);
}

void NameFieldsAfterLabels(HWND parent) {
    if (!IsLive(parent))
        return;
    for (HWND c : parent->children) {
        if (c->dead || !c->client || !(IsClass(c, "Edit") || IsClass(c, "ComboBox")))
            continue;
        HWND label = LabelFor(c);
        QString name;
        if (label)
            for (QChar ch : ToQString(label->text.GetString(), label->text.GetLength()))
                if (ch != u'&')
                    name += ch;
        QWidget* w = c->client;
        // A name someone else gave the field stays.
        if (!w->accessibleName().isEmpty() && w->accessibleName() != w->property(kLabelName).toString())
            continue;
        if (w->accessibleName() == name)
            continue;
        w->setProperty(kLabelName, name);
        w->setAccessibleName(name);
    }
}

} // namespace qvpn

using namespace qvpn;

BOOL SetWindowAccessibleRole(HWND hwnd, DWORD role) {
    if (!IsWindow(hwnd))
        return FALSE;
    return OnGui<BOOL>(FALSE, [&]() -> BOOL {
        hwnd->accRole = role;
        return TRUE;
    });
}

BOOL SetWindowAccessibleName(HWND hwnd, LPCSTR name) {
    if (!IsWindow(hwnd) || !name)
        return FALSE;
    return OnGui<BOOL>(FALSE, [&]() -> BOOL {
        QWidget* w = IsLive(hwnd) ? hwnd->client.data() : nullptr;
        if (!w)
            return FALSE;
        w->setAccessibleName(ToQString(name));
        return TRUE;
    });
}

void NotifyWinEvent(DWORD event, HWND hwnd, LONG, LONG) {
    if (!IsWindow(hwnd))
        return;
    CallOnGui([&] {
        QWidget* w = IsLive(hwnd) ? hwnd->client.data() : nullptr;
        if (!w || !QAccessible::isActive())
            return;
        if (event == EVENT_OBJECT_STATECHANGE) {
            QAccessible::State changed;
            changed.checked = true;
            changed.pressed = true;
            changed.disabled = true;
            QAccessibleStateChangeEvent e(w, changed);
            QAccessible::updateAccessibility(&e);
        } else if (event == EVENT_OBJECT_NAMECHANGE) {
            QAccessibleEvent e(w, QAccessible::NameChanged);
            QAccessible::updateAccessibility(&e);
        }
    });
}
