#pragma once
// A framework window as assistive technology sees it: role from its class and styles (or the role
// set for it), name from its text, state from its styles and check state. A window that draws its
// own caption has the caption's buttons as further children. Framework-internal.

#include "platform/framework/winapi/User.h"

#include <QAccessibleWidget>

#include <map>

namespace qvpn {

class WindowAccessible : public QAccessibleWidget {
public:
    WindowAccessible(QWidget* widget, HWND hwnd, bool nonClient);
    ~WindowAccessible() override;

    QAccessible::Role role() const override;
    QString text(QAccessible::Text t) const override;
    QAccessible::State state() const override;
    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;

    QStringList actionNames() const override;
    void doAction(const QString& name) override;

    // The role for a window by its class, styles and set role.
    static QAccessible::Role RoleOf(HWND hwnd);

private:
    bool IsFrame() const;
    // The caption buttons shown now, by title bar index.
    std::vector<int> CaptionButtons() const;
    QAccessibleInterface* CaptionButton(int index) const;

    HWND m_hwnd;
    bool m_nonClient;
    mutable std::map<int, QAccessible::Id> m_buttons;
};

} // namespace qvpn
