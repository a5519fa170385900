#pragma once
// TestEventLog: what a program started by a test shows, for the test to wait on. With
// QVPN_TEST_EVENTS naming a file, the program appends one line there for every top-level window
// once it has been painted ("window\t<title>") and for every message box
// ("box\t<caption>\t<text>\t<type>", UTF-8), and answers each box with its default instead of
// showing it. With QVPN_TEST_BOXES=show as well, boxes are shown and answered by the person (or the
// test's input events) and the answer follows as "answer\t<caption>\t<result>". Without the
// variables nothing changes and nothing is written.

#include "platform/framework/winapi/MessageBox.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <string>

namespace qvpn {

class TestEventLog : public QObject, public MessageBoxHandler {
public:
    // Starts the log for this process when the variable is set; call once the Qt application exists.
    static void StartFromEnvironment();

    explicit TestEventLog(std::string path);
    ~TestEventLog() override;
    TestEventLog(const TestEventLog&) = delete;
    TestEventLog& operator=(const TestEventLog&) = delete;

    int Show(HWND owner, const CString& text, const CString& caption, UINT type) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Write(const std::string& line);

    std::string m_path;
    bool m_showBoxes = false;
    QSet<QWidget*> m_painted;
    MessageBoxHandler* m_previous;
};

} // namespace qvpn
