// Texts of X.400 reports and notifications (class 3600): each kind of value
// is numbered from its base. Not results; their texts are shown in report
// summaries and statuses.
#pragma once
#include "util/errcode.h"

struct ReportTextRange {
    uint16_t base;
    uint16_t count; // values 0 .. count - 1 have a text
};

inline constexpr ReportTextRange ReportNonDeliveryReason{0, 9};
inline constexpr ReportTextRange ReportNonDeliveryDiagnostic{1000, 50};
inline constexpr ReportTextRange ReportMtsUserType{2000, 7};
inline constexpr ReportTextRange ReportNonReceiptReason{3000, 2}; // also a sent message's status
inline constexpr ReportTextRange ReportDiscardReason{4000, 3};

inline constexpr ReportTextRange ReportTextRanges[] = {
    ReportNonDeliveryReason, ReportNonDeliveryDiagnostic, ReportMtsUserType, ReportNonReceiptReason,
    ReportDiscardReason};

// The message number of value in range.
constexpr uint16_t report_number(ReportTextRange range, uint32_t value) {
    return static_cast<uint16_t>(range.base + value);
}
// The same as a code (severity 0), the form an entry's status takes.
constexpr ErrCode report_code(ReportTextRange range, uint32_t value) {
    return err_make(ErrMessage, ClassReports, report_number(range, value));
}
