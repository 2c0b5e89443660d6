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

// Strings.
#define IDS_MAPI_LANGUAGE 11 // the language of the catalogue and of the forms' sections
