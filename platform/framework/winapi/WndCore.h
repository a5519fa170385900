#pragma once
// Window records, the Qt widgets behind them, and the dispatch of messages. Framework-internal.

#include "platform/base/String.h"
#include "platform/framework/winapi/GdiInternal.h"
#include "platform/framework/winapi/User.h"
#include "platform/framework/winapi/WindowObject.h"

#include <QEvent>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <vector>

class QEventLoop;

namespace qvpn {

class HostBase;

// A window class: how its widget is made and what its default procedure does beyond the
// generic one. `defProc` answers true when it handled the message.
struct WndClass {
    const char* name;
    QWidget* (*createWidget)(HWND hwnd, QWidget* parent);
    bool (*defProc)(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
    bool qtPaints = false; // Qt's widget paints it (edit, combo box)
};
const WndClass* FindWndClass(const char* name);

} // namespace qvpn

struct HWND__ {
    QPointer<QWidget> widget;           // the whole window
    QPointer<QWidget> client;           // the client area (the same widget unless the frame is our own)
    qvpn::WindowObject* wnd = nullptr;  // the attached object
    qvpn::WindowObject* temp = nullptr; // a plain object made for a window without one, owned
    const qvpn::WndClass* cls = nullptr;
    CString className;
    int id = 0;
    DWORD style = 0;
    DWORD exStyle = 0;
    CString text;
    HWND parent = nullptr;
    std::vector<HWND> children;
    bool topLevel = false;
    bool frameless = false;
    bool dead = false;
    int busy = 0;
    HICON iconBig = nullptr;
    HICON iconSmall = nullptr;
    HFONT font = nullptr;
    std::map<UINT_PTR, int> timers;
    bool trackLeave = false;
    bool trackNcLeave = false;
    QSize lastClientSize{-1, -1};
    int lastSizeType = -1;
    // Painting.
    bool eraseDue = true;
    bool updatePending = false;
    bool inPaint = false;
    bool paintErase = false;
    QPainter* paintPainter = nullptr;
    QRegion paintRegion;
    std::unique_ptr<QImage> ncSurface;
    bool ncFresh = false;
    bool inNcPaint = false;
    // A caption drag that the framework carries out itself (no window manager to do it).
    bool moving = false;
    QPoint moveOffset;
    std::unique_ptr<QImage> clientOverlay;
    RECT clientInWindow{0, 0, 0, 0};
    // Dialogs.
    bool isDialog = false;
    QEventLoop* modalLoop = nullptr;
    bool endDialog = false;
    INT_PTR modalResult = 0;
    int defId = IDOK;
    // State of the standard controls.
    int checkState = 0;
    bool pushed = false;
    HGDIOBJ image = nullptr;
    bool ownsImage = false;
    int rangeLow = 0;
    int rangeHigh = 100;
    int pos = 0;
    int step = 10;
    COLORREF barColor = CLR_INVALID;
    COLORREF barBack = CLR_INVALID;
    std::vector<CString> items;
    std::vector<LPARAM> itemData;
    bool ownsFont = false;
    DWORD accRole = 0; // set by SetWindowAccessibleRole
    // The edit's one-step undo of changes made through messages (Qt's own undo empties a
    // password line instead of undoing).
    bool hasUndo = false;
    CString undoBefore;
    CString undoAfter;
};

namespace qvpn {

// A widget that hands its events to the window record it belongs to.
class HostBase {
public:
    virtual ~HostBase() = default;
    virtual bool BaseEvent(QEvent* e) = 0;
    HWND hwnd = nullptr;
    bool nonClient = false;
};

bool HostEvent(HostBase* host, QWidget* widget, QEvent* e);

template <class Base>
class Host : public Base, public HostBase {
public:
    template <class... A>
    explicit Host(HWND h, bool nc, A&&... args) : Base(std::forward<A>(args)...) {
        hwnd = h;
        nonClient = nc;
    }
    bool BaseEvent(QEvent* e) override { return Base::event(e); }

protected:
    bool event(QEvent* e) override { return HostEvent(this, this, e); }
};

// Records.
bool IsLive(HWND hwnd);
void AddLive(HWND hwnd);
void RemoveLive(HWND hwnd);
// Deletes a dead record once no message for it is on the stack.
void FreeRecordLater(HWND hwnd);
// Deletes the plain object made for a window without one (when one is attached, or the window goes).
void DropTempObject(HWND hwnd);
// A widget that only hosts the record (for the classes that paint themselves).
QWidget* NewHostWidget(HWND hwnd, QWidget* parent);
HWND HwndOfWidget(const QWidget* widget); // nearest hosting record upward
// Keeps a record alive while a message for it is on the stack.
class BusyGuard {
public:
    explicit BusyGuard(HWND h);
    ~BusyGuard();
    BusyGuard(const BusyGuard&) = delete;
    BusyGuard& operator=(const BusyGuard&) = delete;

private:
    HWND m_h;
};

// Threads.
bool OnGuiThread();
// Runs `fn` on the GUI thread, waiting for it; runs it directly there. Returns false when no
// GUI thread can run it (no application).
bool CallOnGui(const std::function<void()>& fn);
template <class R, class F>
R OnGui(R failed, F fn) {
    if (OnGuiThread())
        return fn();
    R result = failed;
    CallOnGui([&] { result = fn(); });
    return result;
}
// Processes events on the GUI thread until `done` answers true (or waits when elsewhere).
void PumpUntil(const std::function<bool()>& done, int timeoutMs = -1);
// Makes the framework's object on the GUI thread (once, and only there).
void EnsureCore();

// Dispatch.
LRESULT Dispatch(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// Runs PreTranslateMessage from the target up to its top-level window; TRUE = eaten.
BOOL PreTranslateWalk(MSG* msg);
// Sends WM_COMMAND with the notification to the control's parent.
void NotifyParent(HWND control, UINT code);
// The message being dispatched (innermost), or nullptr.
const MSG* CurrentMessage();

// The event behind the message being handled, for the default handling to pass on to Qt.
struct EventContext {
    HWND hwnd;
    UINT message;
    QEvent* event;
    HostBase* host;
    bool used;
};
EventContext*& CurrentEvent();
// Runs Qt's own handling of the current event when it belongs to this message.
bool RunQtDefault(HWND hwnd, UINT message);

// Creation and destruction.
struct CreateParams {
    DWORD exStyle = 0;
    const char* className = "";
    LPCSTR text = nullptr;
    DWORD style = 0;
    RECT rect{0, 0, 0, 0}; // window rectangle: screen for top-level, parent client for children
    HWND parent = nullptr;
    int id = 0;
    WindowObject* object = nullptr;
    bool dialog = false;
    HFONT font = nullptr;
};
HWND CreateWindowRecord(const CreateParams& p, LPCREATESTRUCT cs);
void ApplyStyleToWidget(HWND hwnd);
// True where the window system applies window shapes (X11); a frameless window elsewhere is made
// translucent so that its window region still shows.
bool WindowSystemShapes();
// Asks WM_GETMINMAXINFO and applies the minimum tracking size to the top-level window.
void ApplyMinMaxInfo(HWND hwnd);
void UpdateWidgetText(HWND hwnd);
// Computes the client rectangle in window coordinates by WM_NCCALCSIZE and places the client.
void LayoutNonClient(HWND hwnd);
// The standard frame of a style: insets of the client inside the window.
RECT FrameInsets(DWORD style, DWORD exStyle);
void SendSizeIfChanged(HWND hwnd);
void PaintClient(HWND hwnd, QWidget* widget, QEvent* e);
void PaintNonClient(HWND hwnd, QWidget* widget);
// Makes the frame's surface the window's logical size at the ratio; true when it made a new one.
bool EnsureNcSurface(HWND hwnd, QSize size, qreal dpr);
// Repaints part of the client at once (RDW_UPDATENOW) or later.
void Repaint(HWND hwnd, const QRegion* region, bool now);
// The pointer's last position seen in a mouse event (screen), or the cursor's.
QPoint LastMousePos();
void SetLastMousePos(QPoint p);
// Key state as seen by the messages being handled.
void SetKeyDown(int vk, bool down);
int VirtualKey(int qtKey);

// Makes assistive technology ask the framework about its widgets (called once by the core).
void InstallAccessibility();
// Names each edit and combo box among the window's children after its label.
void NameFieldsAfterLabels(HWND parent);

// Registration of the standard control classes (called once by the core).
void RegisterStandardClasses();
void RegisterWndClass(const WndClass* cls);

} // namespace qvpn
