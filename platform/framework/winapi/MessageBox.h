#pragma once
// Message boxes. On screen a box is a Qt message box run modally; a handler installed in its
// place (tests, scripted runs) answers each box instead and may record it.

#include "platform/base/String.h"
#include "platform/framework/winapi/WinUser.h"

#include <deque>
#include <mutex>
#include <vector>

// MessageBoxA: IDOK, IDCANCEL, IDYES or IDNO; texts are CP949.
int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);
#define MessageBox MessageBoxA

namespace qvpn {

// Answers message boxes, and hears beeps, in place of the screen and the speaker.
class MessageBoxHandler {
public:
    virtual ~MessageBoxHandler() = default;
    virtual int Show(HWND owner, const CString& text, const CString& caption, UINT type) = 0;
    // MessageBeep with its sound type (MB_ICONEXCLAMATION, ...).
    virtual void Beep(UINT type) { (void)type; }
};

// The handler installed, or nullptr.
MessageBoxHandler* CurrentMessageBoxHandler();

// Installs a handler (nullptr: the screen again); answers the one it replaces.
MessageBoxHandler* SetMessageBoxHandler(MessageBoxHandler* handler);

// Shows the box on the screen whatever handler is installed, for a handler that only looks on.
int ShowMessageBoxOnScreen(HWND owner, const CString& text, const CString& caption, UINT type);

// A handler that records every box and beep and answers from a queue of answers (then the box's default:
// IDOK, or IDYES for MB_YESNO). Installs itself for its lifetime.
class MessageBoxRecorder : public MessageBoxHandler {
public:
    struct Box {
        HWND owner;
        CString text;
        CString caption;
        UINT type;
    };
    MessageBoxRecorder();
    ~MessageBoxRecorder() override;
    MessageBoxRecorder(const MessageBoxRecorder&) = delete;
    MessageBoxRecorder& operator=(const MessageBoxRecorder&) = delete;

    void Answer(int result);
    std::vector<Box> Boxes() const;
    std::vector<UINT> Beeps() const;
    int Show(HWND owner, const CString& text, const CString& caption, UINT type) override;
    void Beep(UINT type) override;

private:
    mutable std::mutex m_mutex;
    std::deque<int> m_answers;
    std::vector<Box> m_boxes;
    std::vector<UINT> m_beeps;
    MessageBoxHandler* m_previous;
};

} // namespace qvpn
