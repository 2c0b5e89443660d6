// ErrCode: the 32-bit result of every library call. Bits 31-30 severity,
// 29-28 always 0, 27-16 class, 15-0 number; 0 is success.
#pragma once
#include <cstdint>

using ErrCode = uint32_t;

enum ErrSeverity : uint32_t { ErrMessage = 0, ErrWarning = 1, ErrError = 2, ErrFatal = 3 };

// Error classes.
enum ErrClass : uint32_t {
    ClassRuntime = 2001, // number = run-time error number (see err_runtime)
    ClassStore = 3501,
    ClassUserAgent = 3502,
    ClassHeaderFile = 3503,
    ClassParameter = 3504,
    ClassProgram = 3515,
    ClassReports = 3600,
    ClassCatalogue = 4000,
};

constexpr ErrCode err_make(uint32_t severity, uint32_t cls, uint32_t number) {
    return (severity & 3u) << 30 | (cls & 0xFFFu) << 16 | (number & 0xFFFFu);
}
constexpr uint32_t err_severity(ErrCode c) {
    return c >> 30;
}
constexpr uint32_t err_class(ErrCode c) {
    return (c >> 16) & 0xFFFu;
}
constexpr uint32_t err_number(ErrCode c) {
    return c & 0xFFFFu;
}
// The high word as the catalogue functions take it: class and severity.
constexpr uint32_t err_class_and_severity(ErrCode c) {
    return c >> 16;
}

// The codes of each class, with their names.
#include "util/err_catalogue.h"
#include "util/err_dorn.h"
#include "util/err_hdr.h"
#include "util/err_params.h"
#include "util/err_program.h"
#include "util/err_reports.h"
#include "util/err_runtime.h"
#include "util/err_store.h"
#include "util/err_ua.h"
