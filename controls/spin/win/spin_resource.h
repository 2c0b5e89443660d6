// Resource ids of qvscroll.dll, shared with its resource script.
#pragma once

// RegisterSpinClass loads this string as the window class name and returns false when LoadStringA
// finds it missing or empty, so registration depends on its presence.
#define IDS_CLASS 0
#define IDS_TITLE 1
#define IDS_VERTICAL 3
#define IDS_HORIZONTAL 4
#define IDS_FLAG_VERTICAL 5
#define IDS_FLAG_HORIZONTAL 6
#define IDS_FLAG_TEXTHASRANGE 7
#define IDS_FLAG_NOPEGSCROLL 8
#define IDS_FLAG_INVERTRANGE 9
#define IDS_OUTOFRANGE 10

#define IDD_STYLE 1
#define IDC_SS_ID 100
#define IDC_SS_TEXT 101
#define IDC_SS_VERTICAL 102
#define IDC_SS_HORIZONTAL 103
#define IDC_SS_TEXTHASRANGE 104
#define IDC_SS_NOPEGSCROLL 105
#define IDC_SS_INVERTRANGE 106
