#pragma once
// CVpnHelpDlg: the server-information dialog (template 164): what the letters and digits of the
// VPN server names mean, in bold on yellow.

#include "client/controls/FontStatic.h"

class CVpnHelpDlg : public CDialog {
public:
    CVpnHelpDlg();

    // The six lines the dialog shows, joined by newlines.
    static CString InfoText();

    CFontStatic m_stcInfo;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;

    DECLARE_MESSAGE_MAP()
};
