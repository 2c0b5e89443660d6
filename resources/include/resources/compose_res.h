// Identifiers of the write window's resources: its strings, its controls,
// and the controls of the O/R-name, send-parameter, address-book and form
// chooser dialogs. Included by resources/wintbx_compose.rc and by the
// compose sources of client/wintbx.
#pragma once
#include "resources/address_dialogs_res.h"

// Strings.
#define IDS_ASK_SEND 52
#define IDS_WRITE_TITLE 100
#define IDS_WRITE_TO 101
#define IDS_WRITE_QUOTE 102
#define IDS_WRITE_SUBJECT 103
#define IDS_WRITE_ADDRESS_BOOK 105
#define IDS_WRITE_NEW_ADDRESS 106
#define IDS_WRITE_ATTACH 107
#define IDS_WRITE_SEND 109
#define IDS_RECIPIENT_COLUMNS 110
#define IDS_INSERT_FROM 111
#define IDS_ATTACH_TITLE 112
#define IDS_ASK_SAVE 113
#define IDS_REPLY_TITLE 114
#define IDS_FORWARD_TITLE 115
#define IDS_ASK_COPY_RECIPIENTS 116
#define IDS_FORM_X400 129
#define IDS_LAST_FILE_TYPE 353
#define IDS_ASK_REPLACE_SHORT_NAME 354
#define IDS_ATTACH_COLUMNS 600
#define IDS_ATTACH_FILTERS 601
#define IDS_INSERT_FILTERS 602
#define IDS_TYPE_TEXT_BASE 711 // + body-part type: 711 text, 716 teletex, 720 letter, 725 data
#define IDS_TYPE_LETTER 720
#define IDS_TYPE_DATA 725

// Write window controls.
#define IDC_WRITE_ATTACHMENTS 1000
#define IDC_WRITE_RECIPIENT_TABLE 1001
#define IDC_WRITE_TO_LABEL 998
#define IDC_WRITE_RECIPIENTS 999
#define IDC_WRITE_SUBJECT_LABEL 1002
#define IDC_WRITE_SUBJECT 1003
#define IDC_WRITE_BODY 1004
#define IDC_WRITE_ADDRESS_BOOK 1005
#define IDC_WRITE_NEW_ADDRESS 1006
#define IDC_WRITE_ATTACH 1007
#define IDC_WRITE_SEND 1009
#define IDC_WRITE_QUOTE 1012
#define IDC_WRITE_ATTACHMENT_FIRST 3000 // + attachment row
#define IDC_WRITE_ATTACHMENT_LAST 4000

// "WRSNDPAR".
#define IDC_SNDPAR_RECEIPT 1031
#define IDC_SNDPAR_IMPORTANCE 1033
#define IDC_SNDPAR_PRIORITY 1035
#define IDC_SNDPAR_SENSITIVITY 1037
#define IDC_SNDPAR_REPLY 1038
#define IDC_SNDPAR_DEFERRED 1041

// "WRADDREC".
#define IDC_ADDRREC_NAMES 1051

// Address book "ADDRLIST", "CREADDR", "CREGROUP".
#define IDC_BOOK_NAMES 402
#define IDC_BOOK_NEW_ADDRESS 403
#define IDC_BOOK_NEW_LIST 404
#define IDC_BOOK_DELETE 405
#define IDC_BOOK_EDIT 406
#define IDC_CREADDR_FORMS 415
#define IDC_GROUP_NAME 421
#define IDC_GROUP_NAMES 423
#define IDC_GROUP_ADD 424
#define IDC_GROUP_MEMBERS 427
#define IDC_GROUP_REMOVE 428
