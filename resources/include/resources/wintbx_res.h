// Identifiers of the client's resources: string numbers, dialog controls
// and the frame's MDI constants. Included by resources/wintbx.rc and by
// the Win32 code of client/wintbx; the command identifiers are those of
// client/frame/logic (frame/commands.h).
#pragma once

// Strings.
#define IDS_NO_CLASS 1
#define IDS_NO_WINDOW 2
#define IDS_TITLE 50
#define IDS_LANGUAGE 51
#define IDS_CHANGE_MS_PASSWORD 53
#define IDS_ABOUT_PREFIX 56
#define IDS_SESSION_RUNNING 226
#define IDS_PROFILE_MISSING 227
#define IDS_REGENERATE 265
#define IDS_RESTART 266
#define IDS_RECEIPTS_NONE 310
#define IDS_IMPORTANCE_LOW 320
#define IDS_SENSITIVITY_NONE 330
#define IDS_PRIORITY_NORMAL 340
#define IDS_HEADER_NONE 662
#define IDS_SYSFOLDER_FIRST 610 // + folder number 0..14: name TAB description
#define IDS_TEXT_PLAIN 711
#define IDS_TEXT_TELETEX 716
#define IDS_TEXT_ACCENTED 811
#define IDS_MODE_STANDARD 770
#define IDS_MODE_ENHANCED 771
#define IDS_MODE_REAL 772
#define IDS_FPU_YES 773
#define IDS_FPU_NO 774

// The frame.
#define IDC_MDICLIENT 3244
#define IDM_FIRSTCHILD 9250
#define WINDOW_MENU_POSITION 5

// Log-on and About.
#define IDC_TITLE 100
#define IDC_VERSION 101
#define IDC_SERVICEICON 103
#define IDC_MODE 104
#define IDC_FREEMEM 105
#define IDC_RESOURCES 106
#define IDC_FPU 107
#define IDC_USERNAME 122
#define IDC_PASSWORD 123

// Settings dialogs.
#define IDC_SP_IMPORTANCE 271
#define IDC_SP_PRIORITY 273
#define IDC_SP_SENSITIVITY 275
#define IDC_SP_RECEIPTS 277
#define IDC_CP_WASTEBASKET 441
#define IDC_CP_SAVEDESKTOP 444
#define IDC_CP_TOOLBARTEXT 445
#define IDC_CP_CHARSET 449
#define IDC_CP_TOOLBAR 452
#define IDC_CP_PRINTHEADER 454
#define IDC_CP_NEWERFIRST 456
#define IDC_CP_TEXTKIND 457
#define IDC_PW_FIELD 801
#define IDC_UP_NAME 301
#define IDC_UP_PASSWORD 303
#define IDC_UP_MSPASSWORD 305
#define IDC_UP_GROUP 310
#define IDC_UP_FREEFORM 343
#define IDC_UP_OK 1014
#define IDC_UP_C 903
#define IDC_UP_A 906
#define IDC_UP_P 909
#define IDC_UP_O 912
#define IDC_UP_S 915
#define IDC_UP_G 918
#define IDC_UP_I 921
#define IDC_UP_GQ 924
#define IDC_UP_X121 927
#define IDC_UP_TID 930
#define IDC_UP_OU1 933
#define IDC_UP_OU2 936
#define IDC_UP_OU3 939
#define IDC_UP_OU4 942
#define IDC_UP_NID 945
#define IDC_UP_DDTYPE 948
#define IDC_UP_DDVALUE 949
#define IDC_DU_PROMPT 2100 // + question number 1..10
#define IDC_DU_ANSWER 2200 // + question number 1..10

// Tool bar: buttons 3501..3510, their texts 3511..3520.
#define IDC_TB_FIRST 3501
#define IDC_TB_TEXT_FIRST 3511
