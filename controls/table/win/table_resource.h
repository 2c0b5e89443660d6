// Resource ids of qvtable.dll, shared with its resource script.
#pragma once

// Dialog "TableStyle".
#define IDC_TS_TEXT 256
#define IDC_TS_ID 257
#define IDC_TS_NOTIFY 258
#define IDC_TS_NOREDRAW 259
#define IDC_TS_MULTIPLE 260
#define IDC_TS_EXTENDED 261
#define IDC_TS_HSCROLL 262
#define IDC_TS_SORT 263
#define IDC_TS_NOINTEGRAL 264
#define IDC_TS_DRAGDROP 265
