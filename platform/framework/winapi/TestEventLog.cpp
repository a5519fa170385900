/*
 * Implements the test event log. One instance, owned by the application, filters every event so it
 * can note each top-level window's first paint. The same instance stands in as the message box
 * handler so it can note each box. Every note is appended to the file named by QVPN_TEST_EVENTS
 * through Write, which reopens the file for each line.
 */
#include "platform/framework/winapi/TestEventLog.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace qvpn {

void TestEventLog::StartFromEnvironment() {
    const char* path = getenv("QVPN_TEST_EVENTS");
    // Nothing starts when the variable is unset or empty, or before the application exists.
    if (!path || !*path || !QCoreApplication::instance())
        return;
    // Lives as long as the application, which deletes it.
    auto* log = new TestEventLog(path);
    log->setParent(QCoreApplication::instance());
}

TestEventLog::TestEventLog(std::string path) : m_path(std::move(path)) {
    const char* boxes = getenv("QVPN_TEST_BOXES");
    // Only the exact value "show" puts real boxes on screen.
    m_showBoxes = boxes && strcmp(boxes, "show") == 0;
    m_previous = SetMessageBoxHandler(this);
    // An application-wide filter sees the events of every widget.
    QCoreApplication::instance()->installEventFilter(this);
}

TestEventLog::~TestEventLog() {
    SetMessageBoxHandler(m_previous);
}

int TestEventLog::Show(HWND owner, const CString& text, const CString& caption, UINT type) {
    // The type is logged as its decimal number.
    Write("box\t" + caption.ToUtf8() + "\t" + text.ToUtf8() + "\t" + std::to_string(type) + "\n");
    if (m_showBoxes) {
        int result = ShowMessageBoxOnScreen(owner, text, caption, type);
        Write("answer\t" + caption.ToUtf8() + "\t" + std::to_string(result) + "\n");
        return result;
    }
    switch (type & MB_TYPEMASK) {
    case MB_YESNO:
    case MB_YESNOCANCEL:
        return IDYES;
    default:
        return IDOK;
    }
}

bool TestEventLog::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Paint && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        // The set lets each window log only its first paint. Removing a widget on destruction lets
        // a new widget at the same address log again.
        if (widget->isWindow() && !m_painted.contains(widget)) {
            m_painted.insert(widget);
            connect(widget, &QObject::destroyed, this, [this, widget] { m_painted.remove(widget); });
            // Written once this paint is done and on its way to the screen.
            QPointer<QWidget> guard(widget);
            // A zero-delay timer runs after the current event is handled, and the guard skips a
            // window destroyed in the meantime.
            QTimer::singleShot(0, this, [this, guard] {
                if (guard)
                    Write("window\t" + guard->windowTitle().toStdString() + "\n");
            });
        }
    }
    // Returning false lets every event go on to its target.
    return false;
}

void TestEventLog::Write(const std::string& line) {
    // O_APPEND puts each line at the end of the file; if the file cannot be opened, the line is
    // dropped silently.
    int fd = open(m_path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    // One write per line, so lines of two processes sharing the file never interleave.
    if (write(fd, line.data(), line.size()) < 0)
        perror("QVPN_TEST_EVENTS");
    close(fd);
}

} // namespace qvpn
