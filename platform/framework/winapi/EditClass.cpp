/*
 * Runs a single-line edit control on a QLineEdit. NewEdit wires Qt signals back to the window's
 * text and to EN_ notifications for the parent. EditDefProc answers edit messages by acting on the
 * line edit and converts between character positions and CP949 byte offsets. Editing keys and
 * context-menu choices are re-sent as the window's own messages, so a window procedure can
 * intercept them. Paste, cut, clear and undoable replace record before/after text for a one-step
 * undo, which EM_UNDO toggles.
 */
#include "platform/framework/winapi/Clipboard.h"
#include "platform/framework/winapi/StandardClasses.h"
#include "platform/framework/winapi/WndCore.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>

#include <cstdlib>

namespace qvpn {

// The parent's colours for a control (WM_CTLCOLOR*) applied to its palette.
void ApplyCtlColors(HWND h, UINT message, QPalette::ColorRole backRole) {
    // Only a child window that has a widget can take its parent's colours.
    if (!h->parent || !h->client)
        return;
    // A temporary DC holding the default text colour goes to the parent, which may change that
    // colour and return a brush. The DC is freed at the end in every case.
    HDC dc = NewDc(HDC__::Info);
    dc->textColor = GetSysColor(COLOR_WINDOWTEXT);
    auto brush = reinterpret_cast<HBRUSH>(
        Dispatch(h->parent, message, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(h)));
    // The parent's handler may destroy this window, so liveness and the widget are checked again.
    if (IsLive(h) && h->client) {
        QPalette pal = h->client->palette();
        // Without a usable brush, the background is the window colour for the Base role and button
        // face for any other role.
        QColor back = ToQColor(GetSysColor(backRole == QPalette::Base ? COLOR_WINDOW : COLOR_BTNFACE));
        if (auto* b = GdiAs<BrushObj>(brush, GdiKind::Brush); b && !b->hollow)
            back = ToQColor(b->color);
        QColor text = ToQColor(dc->textColor);
        // The palette is set only when a colour differs, so a paint that finds them unchanged
        // leaves the widget alone.
        if (pal.color(backRole) != back || pal.color(QPalette::Text) != text) {
            pal.setColor(backRole, back);
            pal.setColor(QPalette::Text, text);
            h->client->setPalette(pal);
        }
    }
    FreeDc(dc);
}

namespace {

QLineEdit* EditOf(HWND h) {
    // Null when the window's widget is not a QLineEdit; EditDefProc then handles nothing.
    return dynamic_cast<QLineEdit*>(h->client.data());
}

// The edit's context menu: each entry is the edit's own message, as the platform's menu is,
// so a control class sees every undo, cut and paste whatever asked for it.
void ShowEditMenu(HWND h, QLineEdit* edit, QPoint at) {
    QMenu menu(edit);
    bool writable = !edit->isReadOnly();
    // Cut and copy are disabled while the text is masked.
    bool secret = edit->echoMode() != QLineEdit::Normal;
    bool selected = edit->hasSelectedText();
    auto add = [&](const char* label, UINT message, bool enabled) {
        QAction* action = menu.addAction(QString::fromUtf8(label));
        action->setEnabled(enabled);
        action->setData(message);
    };
    // Undo availability is asked through EM_CANUNDO, so a class that overrides it decides.
    add("실행 취소(&U)", EM_UNDO, writable && Dispatch(h, EM_CANUNDO, 0, 0));
    menu.addSeparator();
    add("잘라내기(&T)", WM_CUT, writable && selected && !secret);
    add("복사(&C)", WM_COPY, selected && !secret);
    add("붙여넣기(&P)", WM_PASTE, writable && IsClipboardFormatAvailable(CF_TEXT));
    add("삭제(&D)", WM_CLEAR, writable && selected);
    menu.addSeparator();
    add("모두 선택(&A)", EM_SETSEL, !edit->text().isEmpty());
    // exec runs a nested event loop during which the window may be destroyed, so IsLive is checked
    // before anything is sent.
    QAction* chosen = menu.exec(edit->mapToGlobal(at));
    if (!chosen || !IsLive(h))
        return;
    UINT message = chosen->data().toUInt();
    // Select-all is sent as EM_SETSEL from 0 to -1, where -1 means the end of the text.
    if (message == EM_SETSEL)
        Dispatch(h, EM_SETSEL, 0, -1);
    else
        Dispatch(h, message, 0, 0);
}

QWidget* NewEdit(HWND h, QWidget* parent) {
    auto* w = new Host<QLineEdit>(h, false, parent);
    w->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(w, &QWidget::customContextMenuRequested, w, [h, w](const QPoint& at) {
        if (IsLive(h))
            ShowEditMenu(h, w, at);
    });
    // Every change, typed or set in code, keeps h->text in step in CP949.
    QObject::connect(w, &QLineEdit::textChanged, w, [h](const QString& text) {
        if (IsLive(h))
            h->text = FromQString(text);
    });
    // textEdited is not emitted for setText, so the parent gets EN_UPDATE then EN_CHANGE for edits
    // only.
    QObject::connect(w, &QLineEdit::textEdited, w, [h] {
        if (IsLive(h)) {
            NotifyParent(h, EN_UPDATE);
            NotifyParent(h, EN_CHANGE);
        }
    });
    return w;
}

// Character positions to and from the CP949 byte offsets the messages use.
int ByteOffset(const QString& text, int chars) {
    // The CP949 byte count of the first `chars` characters: for "가a", ByteOffset(text, 1) is 2.
    return FromQString(text.left(chars)).GetLength();
}
// Returns the smallest character count whose byte offset reaches `bytes`. An offset inside a
// two-byte character rounds up: for "가a", 1 gives 1. An offset past the end gives the text length.
int CharOffset(const QString& text, int bytes) {
    int count = 0;
    for (int i = 0; i <= text.size(); ++i) {
        if (ByteOffset(text, i) >= bytes)
            return i;
        count = i;
    }
    return count;
}

// Runs a change and keeps the text before and after it for the one-step undo.
template <class F>
void Undoable(HWND h, QLineEdit* edit, F change) {
    // The undo record is replaced only if the text actually changed, so a paste with nothing to
    // paste keeps the previous record.
    CString before = FromQString(edit->text());
    change();
    CString after = FromQString(edit->text());
    if (after != before) {
        h->hasUndo = true;
        h->undoBefore = before;
        h->undoAfter = after;
    }
}

QKeyEvent* KeyOf(HWND h) {
    EventContext* ctx = CurrentEvent();
    // Only the key event being dispatched right now to this same window counts; otherwise null.
    return ctx && ctx->hwnd == h ? dynamic_cast<QKeyEvent*>(ctx->event) : nullptr;
}

bool IsPasteKey(HWND h) {
    QKeyEvent* k = KeyOf(h);
    if (!k)
        return false;
    // Shift+Insert counts as paste, as well as the standard paste sequence.
    return k->matches(QKeySequence::Paste) ||
           (k->key() == Qt::Key_Insert && (k->modifiers() & Qt::ShiftModifier));
}

// The editing keys become the edit's own messages, so that a control class that handles them
// sees every use; Qt's redo has no counterpart and would upset the one-step undo.
// True when the key is one of them; `message` is then the message to send (WM_NULL: none).
bool IsEditKey(HWND h, UINT* message) {
    QKeyEvent* k = KeyOf(h);
    if (!k)
        return false;
    // Undo maps to EM_UNDO and Cut to WM_CUT; Redo maps to WM_NULL so the key is swallowed. Copy
    // is left to Qt.
    if (k->matches(QKeySequence::Undo))
        *message = EM_UNDO;
    else if (k->matches(QKeySequence::Cut))
        *message = WM_CUT;
    else if (k->matches(QKeySequence::Redo))
        *message = WM_NULL;
    else
        return false;
    return true;
}

bool EditDefProc(HWND h, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    QLineEdit* edit = EditOf(h);
    *result = 0;
    if (!edit)
        return false;
    switch (message) {
    case WM_PAINT: {
        // Read-only or disabled edits ask the parent with WM_CTLCOLORSTATIC, and the others with
        // WM_CTLCOLOREDIT.
        bool grey = (h->style & (ES_READONLY | WS_DISABLED)) != 0;
        ApplyCtlColors(h, grey ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT, QPalette::Base);
        // If the parent's colour handler destroyed the window, the message is reported handled and
        // nothing further touches it.
        if (!IsLive(h))
            return true;
        if (h->paintErase) {
            PAINTSTRUCT ps;
            BeginPaint(h, &ps);
            EndPaint(h, &ps);
        }
        return false; // Qt paints the edit
    }
    case WM_KEYDOWN:
        // Paste keys go through WM_PASTE, so the undo record and any class override see them;
        // returning true stops Qt's own paste.
        if (IsPasteKey(h)) {
            Dispatch(h, WM_PASTE, 0, 0);
            return true;
        }
        if (UINT editMessage = WM_NULL; IsEditKey(h, &editMessage)) {
            if (editMessage != WM_NULL)
                Dispatch(h, editMessage, 0, 0);
            return true;
        }
        return false;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        // Qt's focus handling runs first. The parent is then told with EN_SETFOCUS or
        // EN_KILLFOCUS, if the window survived.
        RunQtDefault(h, message);
        if (IsLive(h))
            NotifyParent(h, message == WM_SETFOCUS ? EN_SETFOCUS : EN_KILLFOCUS);
        return true;
    case WM_PASTE:
        // Read-only edits ignore paste, cut and clear, but still report them handled.
        if (!edit->isReadOnly())
            Undoable(h, edit, [edit] { edit->paste(); });
        return true;
    case WM_CUT:
        if (!edit->isReadOnly())
            Undoable(h, edit, [edit] { edit->cut(); });
        return true;
    case WM_COPY:
        edit->copy();
        return true;
    case WM_CLEAR:
        if (!edit->isReadOnly())
            Undoable(h, edit, [edit] { edit->del(); });
        return true;
    case WM_UNDO:
    case EM_UNDO:
        // The one-step record applies only while the text still equals its after-state. A paste
        // turning "ab" into "abX" undoes to "ab", and a second undo gives "abX". After any other
        // change, Qt's undo is used instead.
        if (h->hasUndo && FromQString(edit->text()) == h->undoAfter) {
            // Undoing twice redoes, as the platform's one-step undo does.
            std::swap(h->undoBefore, h->undoAfter);
            edit->setText(ToQString(h->undoAfter.GetString(), h->undoAfter.GetLength()));
            *result = TRUE;
        } else {
            *result = edit->isUndoAvailable();
            edit->undo();
        }
        return true;
    case EM_CANUNDO:
        *result = (h->hasUndo && FromQString(edit->text()) == h->undoAfter) || edit->isUndoAvailable();
        return true;
    case EM_SETSEL: {
        QString text = edit->text();
        // Both ends are byte offsets. A negative start removes the selection and a negative end
        // means the end of the text. In "가나", 2 to 4 selects the second character.
        int start = static_cast<int>(static_cast<intptr_t>(wParam));
        int end = static_cast<int>(lParam);
        if (start < 0) {
            edit->deselect();
            return true;
        }
        int from = CharOffset(text, start);
        int to = end < 0 ? static_cast<int>(text.size()) : CharOffset(text, end);
        // A reversed range still works: the selection starts at the smaller end and its length is
        // the difference.
        edit->setSelection(std::min(from, to), std::abs(to - from));
        return true;
    }
    case EM_GETSEL: {
        QString text = edit->text();
        // With no selection, both ends are the cursor position. The start's byte offset goes in
        // the low word and the end's in the high word.
        int from = edit->hasSelectedText() ? edit->selectionStart() : edit->cursorPosition();
        int to = edit->hasSelectedText() ? edit->selectionEnd() : from;
        *result = MAKELONG(ByteOffset(text, from), ByteOffset(text, to));
        return true;
    }
    case EM_REPLACESEL: {
        // lParam is a CP949 string; a nonzero wParam makes the insertion undoable.
        QString text = ToQString(reinterpret_cast<LPCSTR>(lParam));
        if (wParam)
            Undoable(h, edit, [edit, text] { edit->insert(text); });
        else
            edit->insert(text);
        return true;
    }
    case EM_SETREADONLY:
        if (wParam)
            h->style |= ES_READONLY;
        else
            h->style &= ~static_cast<DWORD>(ES_READONLY);
        // The flag lives in h->style, which WM_PAINT also reads to choose the read-only colours.
        ApplyStyleToWidget(h);
        *result = TRUE;
        return true;
    case EM_LIMITTEXT:
        // A limit of zero sets the maximum to 32767 characters.
        edit->setMaxLength(wParam ? static_cast<int>(wParam) : 32767);
        return true;
    case EM_SETPASSWORDCHAR:
        // Any nonzero character turns masking on; the character itself is not kept.
        if (wParam)
            h->style |= ES_PASSWORD;
        else
            h->style &= ~static_cast<DWORD>(ES_PASSWORD);
        ApplyStyleToWidget(h);
        return true;
    default:
        return false;
    }
}

} // namespace

// Edit windows are created by NewEdit and default-handled by EditDefProc.
const WndClass kEditClass{"Edit", &NewEdit, &EditDefProc, true};

} // namespace qvpn
