// The header vocabulary: field names known by index, and the keywords of
// header values.
#include "lms/hdr_util.h"

// Holds two tables of header words and the lookups on the field names. A name's place in its table
// is its number: HdrKnownIndex turns a name into that number and HdrIsListField takes the same
// number, so inserting or reordering entries changes what both mean. The counts are derived from
// the tables, and static assertions pin them, so a change of length has to be made on purpose.
const char* const HdrFieldNames[] = {
    "To",
    "Cc",
    "Bcc",
    "Reply-To",
    "Message-ID",
    "In-Reply-To",
    "References",
    "Subject",
    "Autoforwarded",
    "Content-Identifier",
    "Conversion",
    "Delivery-Date",
    "Expiry-Date",
    "Importance",
    "Incomplete-Copy",
    "Language",
    "Latest-Delivery-Time",
    "Message-Type",
    "Obsoletes",
    "Priority",
    "Reply-By",
    "Sensitivity",
    "X400-Content-Type",
    "X400-MTS-Identifier",
    "X400-Originator",
    "X400-Received",
    "X400-Recipients",
    "X-QV-REFNO",
    "X-QV-BODY",
    "From",
    "X-Comment",
    "X-QV-Status",
    "X-QV-Submission",
    "X-QV-Reporting",
    "X-QV-Hdr-Type",
    "X-QV-Direction",
    "Type",
    "Subject-Ipn",
    "Originator",
    "Actual-Recipient",
    "Preferred-Recipient",
    "Conversion-EITs",
    "Receipt-Time",
    "Acknowledge-Mode",
    "Supplementary-Info",
    "Reason",
    "Discard-Reason",
    "Autoforward-Comment",
    "Sender",
    "Notification-Recipients",
    "Deferred-Delivery",
    "X-QV-MS-SEQNO",
    "X-QV-CONTENT-SIZE",
    "X-QV-FLAGS",
    "X-QV-FOLDER",
    "X-QV-REFERENCE",
    "X-QVPost-version",
    "X-QV-MS-FLAGS",
    "X-QV-Sender",
    "X-QV-RFC-Orig",
    "X-QV-Deleted",
    "X-QV-MS-Status",
    "Report-Actual-Recipient",
    "Report-Intended-Recipient",
    "Report-Type",
    "DR-Delivery-Time",
    "X-QV-Trace",
    "DR-Type-Of-MTS-User",
    "Report-Supplementary",
    "NDR-Diagnostic",
    "NDR-Reason",
};
const int HdrFieldNameCount = sizeof HdrFieldNames / sizeof HdrFieldNames[0];

// Some words stand here more than once, such as "Normal" at 36 and 40 and "None" at 42 and 46.
// Text alone therefore does not identify an index; a search from the start stops at the lower one.
const char* const HdrKeywords[] = {
    "",
    "Comment",
    "Reference",
    "Time",
    "Type",
    "Size",
    "Number",
    "External",
    "IA5Text",
    "ISO8859",
    "Message",
    "Teletex",
    "G3Fax",
    "Tel",
    "Receipt Notification Requested",
    "Receipt",
    "Non Receipt Notification Requested",
    "Non-Receipt",
    "Reply Requested",
    "Reply",
    "Delivery Report Requested",
    "Delivery",
    "Non Delivery Report Requested",
    "Non-Delivery",
    "Extension",
    "Automatically",
    "Manually",
    "Discarded",
    "Expired",
    "Obsoleted",
    "Terminated",
    "Autoforwarded",
    "Reason",
    "Diagnostic",
    "Supplementary",
    "Type-of-MTS-user",
    "Normal",
    "Non-urgent",
    "Urgent",
    "Low",
    "Normal",
    "High",
    "None",
    "Personal",
    "Private",
    "Company-confidential",
    "None",
    "Failed",
    "Delivered",
    "Read",
    "Report",
    "Notification",
    "Message",
    "In",
    "Out",
    "Receipt",
    "Non-Receipt",
    "Recipient-Improperly-Specified",
    "Status",
    "Forwarded",
    "ObjId",
    "This-Recipient",
    "Rfc",
    "New",
    "Listed",
    "Processed",
};
const int HdrKeywordCount = sizeof HdrKeywords / sizeof HdrKeywords[0];

// Catches an added or dropped entry at compile time. Two swapped entries keep the count and go
// unnoticed.
static_assert(sizeof HdrFieldNames / sizeof HdrFieldNames[0] == 71);
static_assert(sizeof HdrKeywords / sizeof HdrKeywords[0] == 66);

// Compares through HdrNameEqual, so case does not matter: "reply-to" gives 3. Null and unknown
// names give -1.
int HdrKnownIndex(const char* name) {
    if (!name) return -1;
    for (int i = 0; i < HdrFieldNameCount; ++i)
        if (HdrNameEqual(HdrFieldNames[i], name)) return i;
    return -1;
}

// The numbers are places in HdrFieldNames: To, Cc, Bcc, Reply-To, X400-Recipients, From,
// Notification-Recipients and X-QV-Trace. The -1 of an unknown name falls to the default and is no
// list.
bool HdrIsListField(int index) {
    switch (index) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 26:
    case 29:
    case 49:
    case 66:
        return true;
    default:
        return false;
    }
}
