#pragma once
// CDialog: dialogs built from the template tables of the program's resources, modal with a
// nested event loop, and the data exchange that binds template controls to member objects.

#include "platform/framework/classes/GdiObjects.h"
#include "platform/framework/classes/Wnd.h"
#include "platform/framework/winapi/Resources.h"

class CDataExchange {
public:
    CDataExchange(CWnd* dialog, BOOL saveAndValidate)
        : m_bSaveAndValidate(saveAndValidate), m_pDlgWnd(dialog) {}
    BOOL m_bSaveAndValidate;
    CWnd* m_pDlgWnd;
    // The control's handle; nullptr (and the exchange marked failed) when the dialog has none.
    HWND PrepareCtrl(int id);
    BOOL m_bFailed = FALSE;
};

// Binds the control `id` to `control`, whose class then draws and handles it.
void DDX_Control(CDataExchange* dx, int id, CWnd& control);
void DDX_Text(CDataExchange* dx, int id, CString& value);
void DDX_Check(CDataExchange* dx, int id, int& value);

class CDialog : public CWnd {
public:
    CDialog() = default;
    explicit CDialog(UINT idTemplate, CWnd* parent = nullptr);

    UINT m_nIDHelp = 0;
    UINT m_nIDTemplate = 0;
    CWnd* m_pParentWnd = nullptr;

    // Runs the dialog until EndDialog; its result, or -1 when it could not be made.
    virtual INT_PTR DoModal();
    // A modeless dialog.
    BOOL Create(UINT idTemplate, CWnd* parent = nullptr);
    void EndDialog(int result);
    virtual BOOL OnInitDialog();
    virtual void OnOK();
    virtual void OnCancel();
    BOOL PreTranslateMessage(MSG* msg) override;
    void NextDlgCtrl() const;
    void PrevDlgCtrl() const;
    void GotoDlgCtrl(CWnd* control);
    void SetDefID(UINT id);
    DWORD GetDefID() const;
    // Dialog units to pixels with this dialog's template font.
    void MapDialogRect(LPRECT rect) const;

protected:
    afx_msg LRESULT HandleInitDialog(WPARAM wParam, LPARAM lParam);
    BOOL CreateFromTemplate(CWnd* owner, bool modal);

private:
    CFont m_font;
    int m_baseX = 0;
    int m_baseY = 0;
    DECLARE_MESSAGE_MAP()
};

namespace qvpn {
// Dialog base units (average character width and height) of a template font.
SIZE DialogBaseUnits(const char* faceUtf8, WORD pointSize);
// A template rectangle in dialog units as pixels with those base units.
RECT DialogUnitsToPixels(SIZE base, int x, int y, int cx, int cy);
} // namespace qvpn
