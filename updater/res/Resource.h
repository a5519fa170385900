#pragma once
// Resource and control ids of the updater.

#define IDR_MAINFRAME 129
#define IDD_DAWNRIG_UPDATE_DIALOG 145
#define IDC_PROGRESS_TOTAL 1000
#define IDC_PROGRESS_FILE 1001
#define IDC_STATIC_FILE 1002
#define IDC_STATIC_STEP 1003
