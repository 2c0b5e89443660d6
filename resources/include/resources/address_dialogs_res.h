// Identifiers of the address dialogs that the mail client and the Simple
// MAPI provider share: the O/R-name dialogs "ORNAME" and "ADDRBOOKORNAME"
// (their field controls are those of mail/orname.h), the form dialogs
// "ADDRESSFORM" and "ADDRBOOKFORM" and the form chooser "ADDRESS_FORMS".
#pragma once

#define IDC_ORNAME_SHORT_MARK 99
#define IDC_ORNAME_FULL_MARK 1022
#define IDC_ORNAME_DDA_GROUP 1018
#define IDC_ORNAME_FREEFORM_LABEL 969
#define IDC_ORNAME_SHORTNAME_LABEL 967
#define IDC_ORNAME_MORE 22001
// The receipts group and the kind buttons (also of "WRADDREC").
#define IDC_RECEIPT_GROUP 2301
#define IDC_RECEIPT_LEVEL 2302
#define IDC_REPLY_REQUESTED 2303
#define IDC_KIND_TO 2304 // 2304 + kind: To, copy, blind copy
#define IDC_KIND_COPY 2305
#define IDC_KIND_BLIND_COPY 2306

// The form dialogs: prompt 2100 + n and field 2200 + n of field n (the
// first pair is in the template).
#define IDC_FORM_PROMPT_BASE 2100
#define IDC_FORM_FIELD_BASE 2200
#define IDC_FORM_ADDRESS_BOOK_GROUP 2307
#define IDC_FORM_SEND 1009 // "Till &utkorg" of a letter form

// "ADDRESS_FORMS".
#define IDC_FORMS_LIST 1055
