/*
 * Each BEGIN_MESSAGE_MAP…END_MESSAGE_MAP pair builds a function-local static entry array, ended by
 * a null-pfn sentinel, and a map that links to its base class's GetThisMessageMap. Lookups
 * therefore walk from the most derived class down to CCmdTarget's empty root. Each entry's pfn is
 * a captureless lambda that casts the target to the declaring class and unpacks wParam and lParam
 * into the member handler's arguments. Reflected entries sit at WM_REFLECT_BASE plus the message,
 * so a parent can hand a control's notification to the control's own map before its own entries
 * run. CRuntimeClass and RUNTIME_CLASS give IsKindOf on top of dynamic_cast.
 */
#pragma once
// Message maps: static tables per class (message, notification code, control id → handler),
// searched from the class up through its bases, as MFC's BEGIN_MESSAGE_MAP tables are.

#include "platform/framework/winapi/Types.h"

class CCmdTarget;
class CWnd;
class CDC;

#define afx_msg

// A handler thunk: unpacks the message for the member function and answers the result.
// `handled` starts TRUE; an _EX reflection handler may clear it to let the parent see the message.
typedef LRESULT (*AFX_PMSG)(CCmdTarget* target, WPARAM wParam, LPARAM lParam, BOOL* handled);

// Stored in nSig. FindMessageEntry accepts only AfxMessage and FindCommandEntry only AfxCommand,
// so a message entry and a command entry for WM_COMMAND never match each other's lookups.
enum AfxEntryKind : UINT_PTR {
    AfxMessage = 0, // nMessage matches
    AfxCommand = 1, // WM_COMMAND with nCode and an id in [nID, nLastID]
};

// nCode, nID and nLastID are read only for AfxCommand entries, and message entries fill them with
// 0. An entry whose pfn is null ends the table, so every table needs that sentinel last.
struct AFX_MSGMAP_ENTRY {
    UINT nMessage;
    UINT nCode;
    UINT nID;
    UINT nLastID;
    UINT_PTR nSig;
    AFX_PMSG pfn;
};

// A null pfnGetBaseMap marks the root map (CCmdTarget's) and stops the chain walk. Every map made
// by END_MESSAGE_MAP has a non-null link.
struct AFX_MSGMAP {
    const AFX_MSGMAP* (*pfnGetBaseMap)();
    const AFX_MSGMAP_ENTRY* lpEntries;
};

// Reflected messages reach the control's own map as WM_REFLECT_BASE + the message.
#define WM_REFLECT_BASE 0xBC00

class CObject;

// Run-time class checks (IsKindOf(RUNTIME_CLASS(CButton))) on C++'s own type information.
struct CRuntimeClass {
    const char* m_lpszClassName;
    // Answers whether the object is of the class or of one derived from it.
    bool (*m_pfnIsKind)(const CObject* object);
};

class CObject {
public:
    virtual ~CObject() = default;
    // A null class answers FALSE instead of being called.
    BOOL IsKindOf(const CRuntimeClass* cls) const { return cls && cls->m_pfnIsKind(this); }
};

namespace qvpn {
// The CRuntimeClass is a function-local static per T, so RUNTIME_CLASS(T) yields the same pointer
// on every call, and pointers for one class compare equal. The name from the first call for a T is
// the one kept.
template <class T>
const CRuntimeClass* RuntimeClassOf(const char* name) {
    static const CRuntimeClass cls{name,
                                   [](const CObject* o) { return dynamic_cast<const T*>(o) != nullptr; }};
    return &cls;
}
} // namespace qvpn

// #theClass turns the class token into its name string. For example, RUNTIME_CLASS(CButton)
// records "CButton".
#define RUNTIME_CLASS(theClass) (::qvpn::RuntimeClassOf<theClass>(#theClass))
// The type information comes from the language; these only keep the system's declarations valid.
#define DECLARE_DYNAMIC(theClass)
#define DECLARE_DYNCREATE(theClass)
#define IMPLEMENT_DYNAMIC(theClass, baseClass)
#define IMPLEMENT_DYNCREATE(theClass, baseClass)

class CCmdTarget : public CObject {
public:
    // Looks up a WM_COMMAND-style entry (code and id) through the map chain and runs it.
    virtual BOOL OnCmdMsg(UINT id, int code, WPARAM wParam, LPARAM lParam, LRESULT* result);
    // The first command-kind entry for (message, code, id) through the chain, or nullptr.
    const AFX_MSGMAP_ENTRY* FindCommandEntry(UINT message, UINT code, UINT id) const;
    // The first entry of the chain for a message (entry kind AfxMessage), or nullptr.
    const AFX_MSGMAP_ENTRY* FindMessageEntry(UINT message) const;

    // Virtual, so lookups start from the object's most derived map. DECLARE_MESSAGE_MAP overrides
    // it in each class that declares a map.
    virtual const AFX_MSGMAP* GetMessageMap() const { return GetThisMessageMap(); }
    // The static form is what a derived map stores as its base link, so it always names this
    // class's own table, not the object's.
    static const AFX_MSGMAP* GetThisMessageMap();
};

// The macro ends with private:, so members written after it in the class body are private unless
// another access label follows.
#define DECLARE_MESSAGE_MAP()                                                                                \
protected:                                                                                                   \
    static const AFX_MSGMAP* GetThisMessageMap();                                                            \
    const AFX_MSGMAP* GetMessageMap() const override;                                                        \
                                                                                                             \
private:

// Opens both function bodies and the entry array. ThisClass lets the entry lambdas cast their
// target, and TheBaseClass is read by END_MESSAGE_MAP to link the base map. Entries go between
// this and END_MESSAGE_MAP, each supplying its own trailing comma.
#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                                               \
    const AFX_MSGMAP* theClass::GetMessageMap() const {                                                      \
        return GetThisMessageMap();                                                                          \
    }                                                                                                        \
    const AFX_MSGMAP* theClass::GetThisMessageMap() {                                                        \
        using ThisClass [[maybe_unused]] = theClass;                                                         \
        typedef baseClass TheBaseClass;                                                                      \
        static const AFX_MSGMAP_ENTRY _messageEntries[] = {

// Appends the null-pfn sentinel the lookups stop at, then builds, once on the first call, the
// static map that links to the base class's GetThisMessageMap.
#define END_MESSAGE_MAP()                                                                                    \
    { 0, 0, 0, 0, AfxMessage, nullptr }                                                                      \
    }                                                                                                        \
    ;                                                                                                        \
    static const AFX_MSGMAP messageMap = {&TheBaseClass::GetThisMessageMap, &_messageEntries[0]};            \
    return &messageMap;                                                                                      \
    }

// The lookups call an entry with the object whose map chain held it, which is ThisClass or derived
// from it, so the static_cast goes to the same class or a base.
#define AFX_THIS(t) static_cast<ThisClass*>(t)
// Builds a message-kind entry whose body can read t, wParam, lParam and handled. The (void) casts
// silence unused-parameter warnings for bodies that use none, and the body must end in a return.
#define AFX_ENTRY(msg, body)                                                                                 \
    {msg, 0, 0, 0, AfxMessage, [](CCmdTarget* t, WPARAM wParam, LPARAM lParam, BOOL* handled) -> LRESULT {   \
         (void)wParam;                                                                                       \
         (void)lParam;                                                                                       \
         (void)handled;                                                                                      \
         body                                                                                                \
     }},

// Commands and control notifications.
#define ON_CONTROL(code, id, memberFxn)                                                                      \
    {WM_COMMAND,                                                                                             \
     (UINT)(code),                                                                                           \
     (UINT)(id),                                                                                             \
     (UINT)(id),                                                                                             \
     AfxCommand,                                                                                             \
     [](CCmdTarget* t, WPARAM, LPARAM, BOOL*) -> LRESULT {                                                   \
         (AFX_THIS(t)->*(memberFxn))();                                                                      \
         return 0;                                                                                           \
     }},
// Each of these sets nID and nLastID to the same id, so such an entry matches a single control.
// Only the reflect forms below span a range.
#define ON_COMMAND(id, memberFxn) ON_CONTROL(CN_COMMAND, id, memberFxn)
#define ON_BN_CLICKED(id, memberFxn) ON_CONTROL(BN_CLICKED, id, memberFxn)
#define ON_BN_DOUBLECLICKED(id, memberFxn) ON_CONTROL(BN_DOUBLECLICKED, id, memberFxn)
#define ON_CBN_SELCHANGE(id, memberFxn) ON_CONTROL(CBN_SELCHANGE, id, memberFxn)
#define ON_CBN_EDITCHANGE(id, memberFxn) ON_CONTROL(CBN_EDITCHANGE, id, memberFxn)
#define ON_EN_SETFOCUS(id, memberFxn) ON_CONTROL(EN_SETFOCUS, id, memberFxn)
#define ON_EN_KILLFOCUS(id, memberFxn) ON_CONTROL(EN_KILLFOCUS, id, memberFxn)
#define ON_EN_CHANGE(id, memberFxn) ON_CONTROL(EN_CHANGE, id, memberFxn)
#define ON_STN_CLICKED(id, memberFxn) ON_CONTROL(STN_CLICKED, id, memberFxn)

// Notifications reflected to the control's own class.
#define ON_CONTROL_REFLECT(code, memberFxn)                                                                  \
    {WM_REFLECT_BASE + WM_COMMAND,                                                                           \
     (UINT)(code),                                                                                           \
     0,                                                                                                      \
     0xFFFF,                                                                                                 \
     AfxCommand,                                                                                             \
     [](CCmdTarget* t, WPARAM, LPARAM, BOOL*) -> LRESULT {                                                   \
         (AFX_THIS(t)->*(memberFxn))();                                                                      \
         return 0;                                                                                           \
     }},
// The handler answers TRUE to keep the notification from the parent, FALSE to pass it on.
#define ON_CONTROL_REFLECT_EX(code, memberFxn)                                                               \
    {WM_REFLECT_BASE + WM_COMMAND,                                                                           \
     (UINT)(code),                                                                                           \
     0,                                                                                                      \
     0xFFFF,                                                                                                 \
     AfxCommand,                                                                                             \
     [](CCmdTarget* t, WPARAM, LPARAM, BOOL* handled) -> LRESULT {                                           \
         *handled = (AFX_THIS(t)->*(memberFxn))();                                                           \
         return 0;                                                                                           \
     }},
// Reflect entries span ids 0 to 0xFFFF, and ReflectChildNotify looks them up with id 0, so only
// the notification code decides a match.
#define ON_BN_CLICKED_REFLECT(memberFxn) ON_CONTROL_REFLECT(BN_CLICKED, memberFxn)
#define ON_EN_SETFOCUS_REFLECT(memberFxn) ON_CONTROL_REFLECT(EN_SETFOCUS, memberFxn)
#define ON_EN_KILLFOCUS_REFLECT(memberFxn) ON_CONTROL_REFLECT(EN_KILLFOCUS, memberFxn)
// Reflection passes the control kind (message minus WM_CTLCOLORMSGBOX) in lParam. A null brush
// clears handled, so the parent's OnCtlColor falls back to Default.
#define ON_WM_CTLCOLOR_REFLECT()                                                                             \
    AFX_ENTRY(WM_REFLECT_BASE + WM_CTLCOLOR,                                                                 \
              HBRUSH b = AFX_THIS(t)->CtlColor(CDC::FromHandle((HDC)wParam), (UINT)lParam);                  \
              *handled = b != nullptr; return (LRESULT)b;)
// Always answers TRUE and leaves handled set, so the parent's OnDrawItem stops once the control
// has drawn itself.
#define ON_WM_DRAWITEM_REFLECT()                                                                             \
    AFX_ENTRY(WM_REFLECT_BASE + WM_DRAWITEM, AFX_THIS(t)->DrawItem((LPDRAWITEMSTRUCT)lParam); return TRUE;)

// Any message, with the raw parameters.
#define ON_MESSAGE(message, memberFxn) AFX_ENTRY(message, return (AFX_THIS(t)->*(memberFxn))(wParam, lParam);)

// The handler's int becomes the message result as is.
#define ON_WM_CREATE() AFX_ENTRY(WM_CREATE, return AFX_THIS(t)->OnCreate((LPCREATESTRUCT)lParam);)
#define ON_WM_DESTROY() AFX_ENTRY(WM_DESTROY, AFX_THIS(t)->OnDestroy(); return 0;)
// lParam packs the client width in its low word and the height in its high word. For example,
// 0x00C80140 gives 320 by 200.
#define ON_WM_SIZE()                                                                                         \
    AFX_ENTRY(WM_SIZE, AFX_THIS(t)->OnSize((UINT)wParam, LOWORD(lParam), HIWORD(lParam)); return 0;)
// GET_X_LPARAM and GET_Y_LPARAM keep the sign, so a position left of or above the origin comes
// through negative, where LOWORD would turn -1 into 65535.
#define ON_WM_MOVE()                                                                                         \
    AFX_ENTRY(WM_MOVE, AFX_THIS(t)->OnMove(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)); return 0;)
#define ON_WM_PAINT() AFX_ENTRY(WM_PAINT, AFX_THIS(t)->OnPaint(); return 0;)
#define ON_WM_ERASEBKGND()                                                                                   \
    AFX_ENTRY(WM_ERASEBKGND, return AFX_THIS(t)->OnEraseBkgnd(CDC::FromHandle((HDC)wParam));)
#define ON_WM_NCPAINT() AFX_ENTRY(WM_NCPAINT, AFX_THIS(t)->OnNcPaint(); return 0;)
#define ON_WM_NCACTIVATE() AFX_ENTRY(WM_NCACTIVATE, return AFX_THIS(t)->OnNcActivate((BOOL)wParam);)
#define ON_WM_NCCALCSIZE()                                                                                   \
    AFX_ENTRY(WM_NCCALCSIZE, AFX_THIS(t)->OnNcCalcSize((BOOL)wParam, (NCCALCSIZE_PARAMS*)lParam); return 0;)
#define ON_WM_NCHITTEST() AFX_ENTRY(WM_NCHITTEST, return AFX_THIS(t)->OnNcHitTest(CPoint(lParam));)
#define ON_WM_NCMOUSEMOVE()                                                                                  \
    AFX_ENTRY(WM_NCMOUSEMOVE, AFX_THIS(t)->OnNcMouseMove((UINT)wParam, CPoint(lParam)); return 0;)
#define ON_WM_NCLBUTTONDOWN()                                                                                \
    AFX_ENTRY(WM_NCLBUTTONDOWN, AFX_THIS(t)->OnNcLButtonDown((UINT)wParam, CPoint(lParam)); return 0;)
#define ON_WM_NCLBUTTONUP()                                                                                  \
    AFX_ENTRY(WM_NCLBUTTONUP, AFX_THIS(t)->OnNcLButtonUp((UINT)wParam, CPoint(lParam)); return 0;)
#define ON_WM_NCMOUSELEAVE() AFX_ENTRY(WM_NCMOUSELEAVE, AFX_THIS(t)->OnNcMouseLeave(); return 0;)
#define ON_WM_MOUSEMOVE()                                                                                    \
    AFX_ENTRY(WM_MOUSEMOVE, AFX_THIS(t)->OnMouseMove((UINT)wParam, CPoint(lParam)); return 0;)
#define ON_WM_MOUSELEAVE() AFX_ENTRY(WM_MOUSELEAVE, AFX_THIS(t)->OnMouseLeave(); return 0;)
#define ON_WM_LBUTTONDOWN()                                                                                  \
    AFX_ENTRY(WM_LBUTTONDOWN, AFX_THIS(t)->OnLButtonDown((UINT)wParam, CPoint(lParam)); return 0;)
#define ON_WM_LBUTTONUP()                                                                                    \
    AFX_ENTRY(WM_LBUTTONUP, AFX_THIS(t)->OnLButtonUp((UINT)wParam, CPoint(lParam)); return 0;)
#define ON_WM_LBUTTONDBLCLK()                                                                                \
    AFX_ENTRY(WM_LBUTTONDBLCLK, AFX_THIS(t)->OnLButtonDblClk((UINT)wParam, CPoint(lParam)); return 0;)
// The low and high words of lParam become the second and third handler arguments, and wParam
// becomes the first.
#define ON_WM_KEYDOWN()                                                                                      \
    AFX_ENTRY(WM_KEYDOWN, AFX_THIS(t)->OnKeyDown((UINT)wParam, LOWORD(lParam), HIWORD(lParam)); return 0;)
#define ON_WM_CHAR()                                                                                         \
    AFX_ENTRY(WM_CHAR, AFX_THIS(t)->OnChar((UINT)wParam, LOWORD(lParam), HIWORD(lParam)); return 0;)
#define ON_WM_SETFOCUS()                                                                                     \
    AFX_ENTRY(WM_SETFOCUS, AFX_THIS(t)->OnSetFocus(CWnd::FromHandle((HWND)wParam)); return 0;)
#define ON_WM_KILLFOCUS()                                                                                    \
    AFX_ENTRY(WM_KILLFOCUS, AFX_THIS(t)->OnKillFocus(CWnd::FromHandle((HWND)wParam)); return 0;)
#define ON_WM_TIMER() AFX_ENTRY(WM_TIMER, AFX_THIS(t)->OnTimer((UINT_PTR)wParam); return 0;)
#define ON_WM_CLOSE() AFX_ENTRY(WM_CLOSE, AFX_THIS(t)->OnClose(); return 0;)
// lParam here is not the system's: OnWndMsg folds each WM_CTLCOLOR* message into an AFX_CTLCOLOR
// on its own stack and passes its address, so the pointer is valid only during the call.
#define ON_WM_CTLCOLOR()                                                                                     \
    AFX_ENTRY(WM_CTLCOLOR, const auto* cc = (const AFX_CTLCOLOR*)lParam;                                     \
              return (LRESULT)AFX_THIS(t)->OnCtlColor(CDC::FromHandle(cc->hDC), CWnd::FromHandle(cc->hWnd),  \
                                                      cc->nCtlType);)
// Always answers TRUE once OnDrawItem returns.
#define ON_WM_DRAWITEM()                                                                                     \
    AFX_ENTRY(WM_DRAWITEM, AFX_THIS(t)->OnDrawItem((int)wParam, (LPDRAWITEMSTRUCT)lParam); return TRUE;)
#define ON_WM_GETMINMAXINFO()                                                                                \
    AFX_ENTRY(WM_GETMINMAXINFO, AFX_THIS(t)->OnGetMinMaxInfo((MINMAXINFO*)lParam); return 0;)
// The handler's handle is returned cast to the message result.
#define ON_WM_QUERYDRAGICON() AFX_ENTRY(WM_QUERYDRAGICON, return (LRESULT)AFX_THIS(t)->OnQueryDragIcon();)
#define ON_WM_SYSCOMMAND()                                                                                   \
    AFX_ENTRY(WM_SYSCOMMAND, AFX_THIS(t)->OnSysCommand((UINT)wParam, lParam); return 0;)
#define ON_WM_SHOWWINDOW()                                                                                   \
    AFX_ENTRY(WM_SHOWWINDOW, AFX_THIS(t)->OnShowWindow((BOOL)wParam, (UINT)lParam); return 0;)

// WM_CTLCOLOR's parameters as the map passes them (the Win32 WM_CTLCOLOR* messages are folded
// into WM_CTLCOLOR with the kind, as MFC does).
struct AFX_CTLCOLOR {
    HWND hWnd;
    HDC hDC;
    // The message's offset from WM_CTLCOLORMSGBOX; for example, WM_CTLCOLORMSGBOX itself gives 0.
    UINT nCtlType;
};
