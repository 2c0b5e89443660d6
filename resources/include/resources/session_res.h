// Identifiers of the client's communication resources: the settings
// dialogs "COMMPARM", "MODEMPARMS", "PADPARAMS" and "INSTALLDORN", and the
// strings of sessions and driver installation.
#pragma once

// Strings.
#define IDS_INSTALL_MORE_DRIVERS 54 // last item of the driver list
#define IDS_INSTALL_DRIVERS_TITLE 55
#define IDS_CANNOT_OPEN_FILE 227 // "%s" file, "%s" reason
#define IDS_NO_ERROR_CORRECTION 228
#define IDS_SESSION_PENDING 812
#define IDS_DRIVER_EXISTS 24000 // "%s" file: replace it?

// "COMMPARM".
#define IDC_CM_OPERATOR 1025
#define IDC_CM_DRIVER 1026
#define IDC_CM_PHONE 1027
#define IDC_CM_PAD 1028
#define IDC_CM_MODEM 1029

// "MODEMPARMS".
#define IDC_MO_PORT 353
#define IDC_MO_MODEL 354
#define IDC_MO_BAUD 363
#define IDC_MO_INIT 365
#define IDC_MO_OUTSIDE 366
#define IDC_MO_DIAL 367
#define IDC_MO_HANGUP_SUFFIX 1003
#define IDC_MO_ERROR_CORRECTION 1029
#define IDC_MO_HANGUP_PREFIX 1030

// "PADPARAMS".
#define IDC_PA_X25 1001
#define IDC_PA_IP 1002
#define IDC_PA_ACCOUNT 1003
#define IDC_PA_PASSWORD 1004

// "INSTALLDORN".
#define IDC_IN_LIST 1031
