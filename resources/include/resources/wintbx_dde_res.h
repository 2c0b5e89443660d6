// String ids of the client's DDE service and its spooler link.
#pragma once

#define IDS_DDE_CONFIRM_SEND_AND_FETCH 23000
#define IDS_DDE_CONFIRM_DOCUMENT 23001
