/*
 * Exposes one caption button of a native window to Qt accessibility as a push button with no
 * children. Each query calls TitleBar afresh, so bounds and state follow the live title bar rather
 * than a stored copy. The frame widget is held by QPointer, so once it is destroyed, isValid,
 * window and parent all report nothing. doAction checks state() before posting, so a disabled
 * button ignores presses.
 */
#include "platform/framework/winapi/CaptionButtonAccessible.h"

#include "platform/framework/winapi/GdiInternal.h"
#include "platform/framework/winapi/User.h"

namespace qvpn {

CaptionButtonAccessible::CaptionButtonAccessible(HWND hwnd, QWidget* frame, int index)
    : m_hwnd(hwnd), m_frame(frame), m_index(index) {}

TITLEBARINFOEX CaptionButtonAccessible::TitleBar(HWND hwnd) {
    TITLEBARINFOEX info{};
    info.cbSize = sizeof info;
    // Every state starts invisible, so a window that is gone or does not answer reports all
    // buttons hidden rather than zero-filled visible ones.
    for (DWORD& state : info.rgstate)
        state = STATE_SYSTEM_INVISIBLE;
    if (IsWindow(hwnd))
        SendMessageA(hwnd, WM_GETTITLEBARINFOEX, 0, reinterpret_cast<LPARAM>(&info));
    return info;
}

bool CaptionButtonAccessible::isValid() const {
    return m_frame && IsWindow(m_hwnd);
}

QWindow* CaptionButtonAccessible::window() const {
    return m_frame ? m_frame->windowHandle() : nullptr;
}

QAccessibleInterface* CaptionButtonAccessible::parent() const {
    return m_frame ? QAccessible::queryAccessibleInterface(m_frame.data()) : nullptr;
}

QString CaptionButtonAccessible::text(QAccessible::Text t) const {
    if (t != QAccessible::Name)
        return {};
    switch (m_index) {
    case 2:
        return QString::fromUtf8("최소화");
    case 3:
        return QString::fromUtf8("최대화");
    case 4:
        return QString::fromUtf8("도움말");
    default:
        return QString::fromUtf8("닫기");
    }
}

QRect CaptionButtonAccessible::rect() const {
    return ToQRect(TitleBar(m_hwnd).rgrect[m_index]);
}

QAccessible::State CaptionButtonAccessible::state() const {
    QAccessible::State s;
    // Only four state flags are carried over; any other bits in the rgstate entry are ignored.
    DWORD state = TitleBar(m_hwnd).rgstate[m_index];
    s.invisible = (state & STATE_SYSTEM_INVISIBLE) != 0;
    s.offscreen = (state & STATE_SYSTEM_OFFSCREEN) != 0;
    s.disabled = (state & STATE_SYSTEM_UNAVAILABLE) != 0;
    s.pressed = (state & STATE_SYSTEM_PRESSED) != 0;
    return s;
}

void* CaptionButtonAccessible::interface_cast(QAccessible::InterfaceType type) {
    return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
}

QStringList CaptionButtonAccessible::actionNames() const {
    return {pressAction()};
}

void CaptionButtonAccessible::doAction(const QString& name) {
    if (name != pressAction() || !IsWindow(m_hwnd) || state().disabled)
        return;
    // Only indices 2, 3 and 5 map to a system command; any other index, such as 4, leaves command
    // at zero and nothing is posted. Posting returns before the window acts on the command.
    WPARAM command = m_index == 2 ? SC_MINIMIZE : m_index == 3 ? SC_MAXIMIZE : m_index == 5 ? SC_CLOSE : 0;
    if (command)
        PostMessageA(m_hwnd, WM_SYSCOMMAND, command, 0);
}

} // namespace qvpn
