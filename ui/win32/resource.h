// Resource ids of the Windows front end, shared by the resource script and the dialog code.
#pragma once

#define IDD_ABOUTBOX 100
#define IDS_ABOUTBOX 101
#define IDD_ROVEXSET_DIALOG 102
#define IDS_HISTORY 103
#define IDD_HISTORY 104
#define IDR_MAINFRAME 128

// Controls of the history window (dialog 104); "关闭" is IDCANCEL.
#define IDC_HISTORY_LIST 1100
#define IDC_HISTORY_DIFF 1101
#define IDC_HISTORY_RESTORE 1102
#define IDC_HISTORY_DIFF_LABEL 1103

#ifndef IDC_STATIC
#define IDC_STATIC (-1)
#endif
