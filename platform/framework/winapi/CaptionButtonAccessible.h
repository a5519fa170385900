#pragma once
// A button painted on a window's own caption (minimize, close), as assistive technology sees it: a
// push button child of the window, placed and shown as the window's WM_GETTITLEBARINFOEX says, that
// presses by the matching system command. Framework-internal.

#include "platform/framework/winapi/User.h"

#include <QAccessibleInterface>
#include <QPointer>
#include <QWidget>

namespace qvpn {

class CaptionButtonAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    // `index` is the title bar child: 2 minimize, 5 close.
    CaptionButtonAccessible(HWND hwnd, QWidget* frame, int index);

    bool isValid() const override;
    QObject* object() const override { return nullptr; }
    QWindow* window() const override;
    QAccessibleInterface* parent() const override;
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override;
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override;
    QAccessible::Role role() const override { return QAccessible::Button; }
    QAccessible::State state() const override;
    void* interface_cast(QAccessible::InterfaceType type) override;

    QStringList actionNames() const override;
    void doAction(const QString& name) override;
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

    int Index() const { return m_index; }
    // The window's title bar as it answers now.
    static TITLEBARINFOEX TitleBar(HWND hwnd);

private:
    HWND m_hwnd;
    QPointer<QWidget> m_frame;
    int m_index;
};

} // namespace qvpn
