// Window records, threads, posted messages and dispatch.
#include "platform/framework/winapi/WndCore.h"
#include "platform/framework/winapi/HandleSet.h"
#include "platform/framework/winapi/QtBridge.h"

#include "platform/base/LastError.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QThread>

#include <future>
#include <mutex>
#include <strings.h>
#include <unordered_set>
#include <vector>

namespace qvpn {
namespace {

HandleSet<HWND>& LiveSet() {
    static HandleSet<HWND> live;
    return live;
}

const QEvent::Type kCallEvent = static_cast<QEvent::Type>(QEvent::User + 0x51);
const QEvent::Type kPostedEvent = static_cast<QEvent::Type>(QEvent::User + 0x52);
const QEvent::Type kFreeEvent = static_cast<QEvent::Type>(QEvent::User + 0x53);

// A call from another thread; the caller is released when it has run or is dropped.
struct CallEvent : QEvent {
    CallEvent(std::function<void()> f, std::shared_ptr<std::promise<void>> p)
        : QEvent(kCallEvent), fn(std::move(f)), done(std::move(p)) {}
    // If the event is destroyed without running, for example when Qt discards events queued for a
    // deleted receiver, the destructor still fulfils the promise so a waiting CallOnGui returns
    // instead of blocking.
    ~CallEvent() override {
        if (!ran)
            done->set_value();
    }
    std::function<void()> fn;
    std::shared_ptr<std::promise<void>> done;
    bool ran = false;
};

struct PostedEvent : QEvent {
    explicit PostedEvent(const MSG& m) : QEvent(kPostedEvent), msg(m) {}
    MSG msg;
};

struct FreeEvent : QEvent {
    explicit FreeEvent(HWND h) : QEvent(kFreeEvent), hwnd(h) {}
    HWND hwnd;
};

// Per-thread stack of the messages being dispatched; a message sent while another is handled is
// pushed on top, so the back is the innermost.
std::vector<MSG>& MessageStack() {
    thread_local std::vector<MSG> stack;
    return stack;
}

// Key state recorded from key events, indexed by virtual key 1..255; the mutex guards it because
// GetKeyState may be called from any thread.
std::mutex g_keyMutex;
bool g_keys[256] = {};

class CoreObject : public QObject {
public:
    bool event(QEvent* e) override {
        if (e->type() == kCallEvent) {
            auto* c = static_cast<CallEvent*>(e);
            c->fn();
            // Marking `ran` before set_value keeps the destructor from fulfilling the promise a
            // second time, which std::promise rejects with an exception.
            c->ran = true;
            c->done->set_value();
            return true;
        }
        if (e->type() == kPostedEvent) {
            MSG m = static_cast<PostedEvent*>(e)->msg;
            // A posted message whose record was destroyed while queued is dropped; otherwise it
            // gets the same pre-translation walk as a key before it is dispatched.
            if (IsLive(m.hwnd)) {
                BusyGuard guard(m.hwnd);
                if (!PreTranslateWalk(&m))
                    Dispatch(m.hwnd, m.message, m.wParam, m.lParam);
            }
            return true;
        }
        if (e->type() == kFreeEvent) {
            HWND h = static_cast<FreeEvent*>(e)->hwnd;
            // A record that a message on some dispatch stack still refers to is not freed yet; the
            // event re-posts itself and is tried again on a later pass of the loop.
            if (h->busy == 0)
                delete h;
            else
                QCoreApplication::postEvent(this, new FreeEvent(h));
            return true;
        }
        return QObject::event(e);
    }

    // The message loop's pre-translation for keys: every key event passes PreTranslateMessage
    // of its window and that window's parents before the window sees it.
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() != QEvent::KeyPress && e->type() != QEvent::KeyRelease)
            return false;
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget)
            return false;
        auto* key = static_cast<QKeyEvent*>(e);
        if (IsPropagation(key, widget))
            return false; // the same event on its way up to a parent
        HWND h = HwndOfWidget(widget);
        int vk = VirtualKey(key->key());
        bool down = e->type() == QEvent::KeyPress;
        // Key state is recorded for every key, even those of Qt's own windows, so GetKeyState
        // stays right wherever focus is.
        SetKeyDown(vk, down);
        // Keys of Qt's own windows (a message box, a combo box's list) are theirs.
        if (!h || !h->widget || h->widget->window() != widget->window())
            return false;
        BusyGuard guard(h);
        // lParam is a repeat count of 1, with bit 30 (the key was already down) set for an
        // auto-repeated press.
        MSG m{h,
              static_cast<UINT>(down ? WM_KEYDOWN : WM_KEYUP),
              static_cast<WPARAM>(vk),
              static_cast<LPARAM>(key->isAutoRepeat() ? (1 | (1 << 30)) : 1),
              static_cast<DWORD>(key->timestamp()),
              POINT{0, 0}};
        if (PreTranslateWalk(&m))
            return true;
        // Only printable text yields WM_CHAR, carrying the first byte of its CString form; the
        // char message gets its own walk, so a handler can eat it apart from the key-down.
        if (down && !key->text().isEmpty() && key->text()[0].isPrint()) {
            CString ch = FromQString(key->text());
            MSG c{h, WM_CHAR, static_cast<WPARAM>(static_cast<unsigned char>(ch.IsEmpty() ? 0 : ch[0])),
                  1, m.time,  POINT{0, 0}};
            if (PreTranslateWalk(&c))
                return true;
        }
        return false;
    }

private:
    // Qt hands a key that a widget ignored to its parent, through this filter again. Only the
    // event's own route tells that apart from a new event that happens to reuse the address:
    // the next stop of a route is the parent of its last one. Routes of the events in flight are
    // kept (a few: nested loops, such as a message box's, add their own).
    bool IsPropagation(const QKeyEvent* key, QWidget* widget) {
        // An event already on a route counts as propagation only when this widget is the parent of
        // the route's last stop; either way the route moves on to this widget.
        for (Route& r : m_routes) {
            if (r.event != key || r.type != key->type())
                continue;
            bool up = r.last && r.last->parentWidget() == widget;
            r.last = widget;
            return up;
        }
        // At most 16 routes are kept, and the oldest is dropped first.
        if (m_routes.size() >= kRoutes)
            m_routes.erase(m_routes.begin());
        m_routes.push_back(Route{key, key->type(), widget});
        return false;
    }
    struct Route {
        const QEvent* event;
        QEvent::Type type;
        QPointer<QWidget> last;
    };
    static constexpr size_t kRoutes = 16;
    std::vector<Route> m_routes;
};

CoreObject* g_core = nullptr;

} // namespace

bool IsLive(HWND hwnd) {
    return LiveSet().Contains(hwnd);
}

void AddLive(HWND hwnd) {
    LiveSet().Add(hwnd);
}

void RemoveLive(HWND hwnd) {
    LiveSet().Remove(hwnd);
}

// Freeing goes through the event queue so that a record destroyed inside its own message handler
// stays allocated until that handler has returned.
void FreeRecordLater(HWND hwnd) {
    if (g_core)
        QCoreApplication::postEvent(g_core, new FreeEvent(hwnd));
}

// Guards on one record add up; a FreeEvent frees the record only once the count is back to zero.
BusyGuard::BusyGuard(HWND h) : m_h(h) {
    ++m_h->busy;
}

BusyGuard::~BusyGuard() {
    --m_h->busy;
}

HWND HwndOfWidget(const QWidget* widget) {
    // A host whose record was destroyed has its hwnd cleared, so the walk passes over it to an
    // enclosing live window.
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        if (auto* host = dynamic_cast<const HostBase*>(w))
            if (host->hwnd && IsLive(host->hwnd))
                return host->hwnd;
    }
    return nullptr;
}

bool OnGuiThread() {
    QCoreApplication* app = QCoreApplication::instance();
    // Without an application object no thread counts as the GUI thread.
    return app && QThread::currentThread() == app->thread();
}

void EnsureCore() {
    // Only the GUI thread creates the core, and only once; later calls, and calls from other
    // threads, return at once.
    if (g_core || !OnGuiThread())
        return;
    g_core = new CoreObject;
    // Owned by the application, so it goes when a program ends normally.
    g_core->setParent(QCoreApplication::instance());
    // As a filter on the application it sees every object's events, which is how eventFilter gets
    // each widget's key events.
    QCoreApplication::instance()->installEventFilter(g_core);
    // Programs end when their application object says so, not when a message box closes
    // before the first window shows (that would end every later modal run at once).
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        app->setQuitOnLastWindowClosed(false);
    // The core is a child of the application and is deleted with it; clearing the pointer then
    // stops PostMessageA, FreeRecordLater and CallOnGui from posting to it.
    QObject::connect(QCoreApplication::instance(), &QObject::destroyed, [] { g_core = nullptr; });
    RegisterStandardClasses();
    InstallAccessibility();
}

bool CallOnGui(const std::function<void()>& fn) {
    if (OnGuiThread()) {
        fn();
        return true;
    }
    // From another thread the call is posted to the core and this thread blocks on the promise
    // until it is fulfilled.
    if (!g_core || !QCoreApplication::instance())
        return false;
    auto done = std::make_shared<std::promise<void>>();
    auto future = done->get_future();
    auto* event = new CallEvent(fn, done);
    bool ran = false;
    auto* flag = &ran;
    // The wrapper sets `ran` only after fn returns. The flag lives on this stack, which stays
    // valid because this thread waits until the event has run or been destroyed, so the result is
    // false when the event was dropped unrun.
    event->fn = [fn, flag] {
        fn();
        *flag = true;
    };
    QCoreApplication::postEvent(g_core, event);
    future.wait();
    return ran;
}

void PumpUntil(const std::function<bool()>& done, int timeoutMs) {
    // A negative timeout waits forever. On the GUI thread each pass processes events, waiting up
    // to 10 ms for new ones; elsewhere it sleeps 1 ms, so `done` must be made true by another
    // thread.
    QDeadlineTimer deadline(timeoutMs < 0 ? QDeadlineTimer::Forever : QDeadlineTimer(timeoutMs));
    while (!done() && !deadline.hasExpired()) {
        if (OnGuiThread())
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
        else
            QThread::msleep(1);
    }
}

const MSG* CurrentMessage() {
    auto& stack = MessageStack();
    return stack.empty() ? nullptr : &stack.back();
}

EventContext*& CurrentEvent() {
    thread_local EventContext* ctx = nullptr;
    return ctx;
}

bool RunQtDefault(HWND hwnd, UINT message) {
    EventContext* ctx = CurrentEvent();
    // Qt's handling runs at most once per event, and only for the message the event was turned
    // into; a handler for another message, or a second call, gets false.
    if (!ctx || ctx->used || ctx->hwnd != hwnd || ctx->message != message)
        return false;
    ctx->used = true;
    ctx->host->BaseEvent(ctx->event);
    return true;
}

LRESULT Dispatch(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // A record that is no longer live gets 0, and its procedure is not called.
    if (!IsLive(hwnd))
        return 0;
    BusyGuard guard(hwnd);
    auto& stack = MessageStack();
    // The message is pushed before the procedure runs and popped after it, so CurrentMessage, both
    // in the procedure and in anything it calls, sees it. A window without an attached object gets
    // the generic default procedure.
    stack.push_back(MSG{hwnd, message, wParam, lParam, GetMessageTime(), POINT{0, 0}});
    LRESULT result = hwnd->wnd ? hwnd->wnd->WindowProc(message, wParam, lParam)
                               : DefWindowProcA(hwnd, message, wParam, lParam);
    stack.pop_back();
    return result;
}

BOOL PreTranslateWalk(MSG* msg) {
    // The walk runs from the target through its parents. It stops at the first object that eats
    // the message, at a record that is no longer live, or after the top-level window. Each level
    // is guarded because a PreTranslateMessage may destroy windows.
    for (HWND h = msg->hwnd; h && IsLive(h); h = h->parent) {
        BusyGuard guard(h);
        if (h->wnd && h->wnd->PreTranslateMessage(msg))
            return TRUE;
        if (h->topLevel)
            break;
    }
    return FALSE;
}

void NotifyParent(HWND control, UINT code) {
    if (!IsLive(control) || !control->parent)
        return;
    // wParam packs the control id in its low word and the code in its high word; lParam carries
    // the control's handle.
    Dispatch(control->parent, WM_COMMAND, MAKEWPARAM(control->id, code), reinterpret_cast<LPARAM>(control));
}

void SetKeyDown(int vk, bool down) {
    // Keys outside 1..255 are ignored, matching the size of the table.
    if (vk <= 0 || vk > 255)
        return;
    std::lock_guard<std::mutex> lock(g_keyMutex);
    g_keys[vk] = down;
}

int VirtualKey(int key) {
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return VK_RETURN;
    case Qt::Key_Escape:
        return VK_ESCAPE;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return VK_TAB;
    case Qt::Key_Backspace:
        return VK_BACK;
    case Qt::Key_Space:
        return VK_SPACE;
    case Qt::Key_Shift:
        return VK_SHIFT;
    case Qt::Key_Control:
        return VK_CONTROL;
    case Qt::Key_Alt:
        return VK_MENU;
    case Qt::Key_Left:
        return VK_LEFT;
    case Qt::Key_Right:
        return VK_RIGHT;
    case Qt::Key_Up:
        return VK_UP;
    case Qt::Key_Down:
        return VK_DOWN;
    case Qt::Key_Home:
        return VK_HOME;
    case Qt::Key_End:
        return VK_END;
    case Qt::Key_Insert:
        return VK_INSERT;
    case Qt::Key_Delete:
        return VK_DELETE;
    default:
        break;
    }
    // Function keys map in order: Qt::Key_F5 gives VK_F1 + 4, which is VK_F5.
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        return VK_F1 + (key - Qt::Key_F1);
    // Qt's codes for digits and capital letters equal their ASCII values, which are also their
    // virtual-key codes, so they pass through unchanged; any other key keeps only its low byte.
    if ((key >= Qt::Key_0 && key <= Qt::Key_9) || (key >= Qt::Key_A && key <= Qt::Key_Z))
        return key;
    return key & 0xFF;
}

namespace {
std::vector<const WndClass*>& Classes() {
    static std::vector<const WndClass*> classes;
    return classes;
}
} // namespace

void RegisterWndClass(const WndClass* cls) {
    Classes().push_back(cls);
}

// Names compare case-insensitively and the first registered match wins; a null name finds nothing.
const WndClass* FindWndClass(const char* name) {
    for (const WndClass* c : Classes())
        if (name && strcasecmp(c->name, name) == 0)
            return c;
    return nullptr;
}

} // namespace qvpn

using namespace qvpn;

SHORT GetKeyState(int key) {
    // Shift, Ctrl and Alt count as down when either Qt's live modifier state or the recorded key
    // events say so.
    if (key == VK_SHIFT || key == VK_CONTROL || key == VK_MENU) {
        Qt::KeyboardModifiers mods = QGuiApplication::queryKeyboardModifiers();
        bool down = key == VK_SHIFT     ? mods & Qt::ShiftModifier
                    : key == VK_CONTROL ? mods & Qt::ControlModifier
                                        : mods & Qt::AltModifier;
        std::lock_guard<std::mutex> lock(g_keyMutex);
        down = down || g_keys[key];
        return static_cast<SHORT>(down ? 0x8000 : 0);
    }
    // Mouse buttons come from Qt's current state, not from recorded events.
    if (key == VK_LBUTTON || key == VK_RBUTTON) {
        Qt::MouseButtons b = QGuiApplication::mouseButtons();
        bool down = key == VK_LBUTTON ? b & Qt::LeftButton : b & Qt::RightButton;
        return static_cast<SHORT>(down ? 0x8000 : 0);
    }
    if (key <= 0 || key > 255)
        return 0;
    std::lock_guard<std::mutex> lock(g_keyMutex);
    // Only the high bit, meaning down, is ever set in the result.
    return static_cast<SHORT>(g_keys[key] ? 0x8000 : 0);
}

SHORT GetAsyncKeyState(int key) {
    return GetKeyState(key);
}

DWORD GetMessageTime() {
    // Times are milliseconds since the first call in the process, truncated to 32 bits.
    static QElapsedTimer* timer = [] {
        auto* t = new QElapsedTimer;
        t->start();
        return t;
    }();
    return static_cast<DWORD>(timer->elapsed());
}

BOOL PostMessageA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // Posting fails with ERROR_INVALID_HANDLE for a destroyed record or when there is no core to
    // receive it. Delivery happens later on the GUI thread, where the record is checked again.
    if (!IsLive(hwnd) || !g_core) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    QCoreApplication::postEvent(
        g_core, new PostedEvent(MSG{hwnd, message, wParam, lParam, GetMessageTime(), POINT{0, 0}}));
    return TRUE;
}

LRESULT SendMessageA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!IsLive(hwnd))
        return 0;
    // Other threads block until the GUI thread has dispatched; 0 comes back if it could not run
    // there.
    return OnGui<LRESULT>(0, [&]() -> LRESULT { return Dispatch(hwnd, message, wParam, lParam); });
}

BOOL IsWindow(HWND hwnd) {
    // `dead` is set during teardown, just before the record leaves the live set.
    return IsLive(hwnd) && !hwnd->dead;
}

namespace qvpn {

// Both return nullptr for a destroyed window; the QPointer also gives nullptr once Qt has deleted
// the widget.
QWidget* WindowWidget(HWND hwnd) {
    return IsWindow(hwnd) ? hwnd->widget.data() : nullptr;
}

QWidget* ClientWidget(HWND hwnd) {
    return IsWindow(hwnd) ? hwnd->client.data() : nullptr;
}

} // namespace qvpn
