// Resource ids of the Simple MAPI provider tbxmapi.dll.
#pragma once

// The log-on dialog "IDENTIFY".
#define IDC_MAPI_SERVICE_TITLE 100
#define IDC_MAPI_VERSION 101
#define IDC_MAPI_SERVICE_ICON 103
#define IDC_MAPI_USER_NAME 16002
#define IDC_MAPI_PASSWORD 16003

// The details dialog of an address-book name.
#define IDD_MAPI_DETAILS 101
#define IDC_MAPI_DETAILS_NAME 101
#define IDC_MAPI_DETAILS_ADDRESS 102
#define IDC_MAPI_DETAILS_PLAIN 103

// The address book "ADDRESSBOOK".
#define IDC_MAPI_BOOK_NAMES 402
#define IDC_MAPI_BOOK_TABLE 1000
#define IDC_MAPI_BOOK_LABEL 1050
#define IDC_MAPI_BOOK_TO 2304
#define IDC_MAPI_BOOK_CC 2305
#define IDC_MAPI_BOOK_BCC 2306

// Strings.
#define IDS_MAPI_KIND_ORIGINATOR 3 // 3 + a recipient class: the kind's label
#define IDS_MAPI_KIND_TO 4
#define IDS_MAPI_KIND_CC 5
#define IDS_MAPI_KIND_BCC 6
#define IDS_MAPI_LANGUAGE 11 // the language of the catalogue and of the forms' sections
#define IDS_MAPI_BOOK_TITLES 12

// The compose dialog "COMPOSEMSGDLG".
#define IDC_MAPI_COMPOSE_SUBJECT 101
#define IDC_MAPI_COMPOSE_BODY 103
#define IDC_MAPI_COMPOSE_TO 105
#define IDC_MAPI_COMPOSE_ATTACH 1001
#define IDC_MAPI_COMPOSE_NEW_ADDRESS 1002
#define IDC_MAPI_COMPOSE_BOOK 1003
#define IDC_MAPI_COMPOSE_SEND 1004
#define IDC_MAPI_COMPOSE_ROWS 1006
#define IDC_MAPI_COMPOSE_FILES 1007
#define IDC_MAPI_COMPOSE_TO_LABEL 1010
#define IDC_MAPI_COMPOSE_SUBJECT_LABEL 1011
#define IDC_MAPI_COMPOSE_FILE_FIRST 3000 // + i: the button of attachment i
// The pictures of the attachment buttons, by body-part type.
#define IDB_MAPI_TEXT 104
#define IDB_MAPI_BINARY 105
#define IDB_MAPI_FORWARDED 106
#define IDS_MAPI_SAVE_QUESTION 113

// The Attach dialog "ATTACHDOC" and opening an attachment.
#define IDS_MAPI_ATTACH_TITLE 112
#define IDS_MAPI_ASK_START 211
#define IDS_MAPI_CANNOT_SHOW 218
#define IDS_MAPI_LAST_FILE_TYPE 353
#define IDS_MAPI_ATTACH_COLUMNS 600
#define IDS_MAPI_ATTACH_FILTERS 601
#define IDS_MAPI_TYPE_TEXT_BASE 711 // + body-part type: the type's text
#define IDS_MAPI_TYPE_LETTER 720
