/*
 * Routes each MessageBoxA call either to the installed MessageBoxHandler or to a modal Qt message
 * box on the GUI thread. The handler is one process-wide atomic pointer that SetMessageBoxHandler
 * swaps. MessageBoxRecorder installs itself for its lifetime, records boxes and beeps, and answers
 * from a queue. ShowOnScreen maps the Win32 icon and button bits onto a QMessageBox, runs it, and
 * turns the clicked button back into an ID. ShowMessageBoxOnScreen moves that work onto the GUI
 * thread, so a handler that only looks on can still show the real box.
 */
#include "platform/framework/winapi/MessageBox.h"
#include "platform/framework/winapi/Resources.h"
#include "platform/framework/winapi/WndCore.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QPushButton>

#include <atomic>

namespace qvpn {
namespace {

// MessageBoxA and MessageBeep read this from any thread without a lock; exchange hands back the
// replaced handler so the installer can restore it.
std::atomic<MessageBoxHandler*> g_handler{nullptr};

int ShowOnScreen(HWND owner, const CString& text, const CString& caption, UINT type) {
    // With no GUI-thread context or no application, no box can exist, so 0 is returned; 0 matches
    // none of the IDs.
    if (!OnGuiThread() || !QCoreApplication::instance())
        return 0;
    // A dead or null owner gives a box with no parent.
    QWidget* parent = IsWindow(owner) ? owner->widget.data() : nullptr;
    QMessageBox box(parent);
    box.setWindowTitle(ToQString(caption.GetString(), caption.GetLength()));
    box.setText(ToQString(text.GetString(), text.GetLength()));
    // Only the icon bits are compared here: MB_YESNO | MB_ICONQUESTION selects Question here and
    // the Yes/No buttons below.
    switch (type & MB_ICONMASK) {
    case MB_ICONHAND:
        box.setIcon(QMessageBox::Critical);
        break;
    case MB_ICONQUESTION:
        box.setIcon(QMessageBox::Question);
        break;
    case MB_ICONEXCLAMATION:
        box.setIcon(QMessageBox::Warning);
        break;
    case MB_ICONASTERISK:
        box.setIcon(QMessageBox::Information);
        break;
    default:
        break;
    }
    // Each button is paired with the ID to return if it turns out to be the one clicked.
    std::vector<std::pair<QAbstractButton*, int>> buttons;
    auto add = [&](const char* label, QMessageBox::ButtonRole role, int id) {
        buttons.emplace_back(box.addButton(QString::fromUtf8(label), role), id);
    };
    // Any button type other than these three, MB_OK included, gets a single OK-role button.
    switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL:
        add("확인", QMessageBox::AcceptRole, IDOK);
        add("취소", QMessageBox::RejectRole, IDCANCEL);
        break;
    case MB_YESNO:
        add("예(&Y)", QMessageBox::YesRole, IDYES);
        add("아니요(&N)", QMessageBox::NoRole, IDNO);
        break;
    case MB_YESNOCANCEL:
        add("예(&Y)", QMessageBox::YesRole, IDYES);
        add("아니요(&N)", QMessageBox::NoRole, IDNO);
        add("취소", QMessageBox::RejectRole, IDCANCEL);
        break;
    default:
        add("확인", QMessageBox::AcceptRole, IDOK);
        break;
    }
    box.exec();
    for (auto& [button, id] : buttons)
        if (box.clickedButton() == button)
            return id;
    // Closed without a button: cancel where there is one, else the only answer.
    switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL:
    case MB_YESNOCANCEL:
        return IDCANCEL;
    case MB_YESNO:
        return IDNO;
    default:
        return IDOK;
    }
}

} // namespace

MessageBoxHandler* SetMessageBoxHandler(MessageBoxHandler* handler) {
    return g_handler.exchange(handler);
}

MessageBoxHandler* CurrentMessageBoxHandler() {
    return g_handler.load();
}

// Installing here and restoring m_previous in the destructor lets recorders nest, as long as they
// are destroyed in reverse order of construction.
MessageBoxRecorder::MessageBoxRecorder() : m_previous(SetMessageBoxHandler(this)) {}

MessageBoxRecorder::~MessageBoxRecorder() {
    SetMessageBoxHandler(m_previous);
}

void MessageBoxRecorder::Answer(int result) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_answers.push_back(result);
}

std::vector<MessageBoxRecorder::Box> MessageBoxRecorder::Boxes() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_boxes;
}

std::vector<UINT> MessageBoxRecorder::Beeps() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_beeps;
}

void MessageBoxRecorder::Beep(UINT type) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_beeps.push_back(type);
}

int MessageBoxRecorder::Show(HWND owner, const CString& text, const CString& caption, UINT type) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_boxes.push_back(Box{owner, text, caption, type});
    // Queued answers are used first in, first out, one for each box shown.
    if (!m_answers.empty()) {
        int answer = m_answers.front();
        m_answers.pop_front();
        return answer;
    }
    return (type & MB_TYPEMASK) == MB_YESNO || (type & MB_TYPEMASK) == MB_YESNOCANCEL ? IDYES : IDOK;
}

int ShowMessageBoxOnScreen(HWND owner, const CString& text, const CString& caption, UINT type) {
    int result = 0;
    // ShowOnScreen must run on the GUI thread; result stays 0 when it cannot show a box.
    CallOnGui([&] { result = ShowOnScreen(owner, text, caption, type); });
    return result;
}

} // namespace qvpn

using namespace qvpn;

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
    // A null text becomes empty and a null caption becomes "Error" before either path sees them.
    CString t(text ? text : ""), c(caption ? caption : "Error");
    if (MessageBoxHandler* handler = g_handler.load())
        return handler->Show(owner, t, c, type);
    return ShowMessageBoxOnScreen(owner, t, c, type);
}
