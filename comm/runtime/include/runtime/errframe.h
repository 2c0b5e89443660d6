// Error frames of the communication program. A fallible routine takes its
// caller's 16-bit error word last, sets it to 0 on entry and, on failure,
// stores a code in it and raises the code. A raise abandons every routine up
// to the innermost protected body, whose handler sees the code and passes,
// translates or absorbs it.
//
// A protected body is a callable run by Err_protect:
//
//     ErrWord code = Err_protect([&] { work(err); });
//     if (code != 0) { ...handler...; Err_raise(code); }   // pass it on
//
// Raises are C++ exceptions of type ErrRaise; nothing but Err_protect should
// catch them. A std::bad_alloc that leaves a body is treated as a raise of
// ERR_NO_MEMORY.
#pragma once
#include <cstdint>
#include <new>

using ErrWord = int16_t;

// Codes of the runtime.
constexpr ErrWord ERR_INVALID = 1;  // impossible argument or value
constexpr ErrWord ERR_TOO_MANY = 3; // a third profile, run loop nested too deep
constexpr ErrWord ERR_NO_MEMORY = 4;
constexpr ErrWord ERR_FILE_STATE = 10;     // file object in the wrong state
constexpr ErrWord ERR_FILE_DIRECTION = 11; // reading a file opened for writing, or the reverse
constexpr ErrWord ERR_FILE_OPEN = 12;      // bad path or mode, file cannot be opened
constexpr ErrWord ERR_FILE_HANDLES = 13;   // no file handle to be had
constexpr ErrWord ERR_FILE_IO = 14;        // input or output error
constexpr ErrWord ERR_MBUF_CEILING = 60;   // pool memory ceiling reached
constexpr ErrWord ERR_MBUF_NO_DATA = 61;   // reading past the end (stored, not raised)
constexpr ErrWord ERR_MBUF_FILE = 62;     // file error in a file element or a buffer file operation
constexpr ErrWord ERR_MBUF_INTERNAL = 63; // bad element kind, bad block request, empty chain
constexpr ErrWord ERR_OS_CALL = 100;      // an operating-system call failed
constexpr ErrWord ERR_OS_MEMORY = 101;    // a global-memory call failed
constexpr ErrWord ERR_PATH_TOO_LONG = 111;
constexpr ErrWord ERR_STOP_RUN = 160;
constexpr ErrWord ERR_CHS_HEADER = 320;    // character-set file header cannot be read
constexpr ErrWord ERR_CHS_TABLE = 321;     // character-set table cannot be read or is out of range
constexpr ErrWord ERR_CHS_NO_TABLES = 322; // a conversion needs tables that are not loaded

// What a raise throws. The code is always positive.
struct ErrRaise {
    ErrWord code;
};

// Number of protected bodies open now.
int Err_depth();
// The code with which the most recent protected body was resumed, 0 when it
// started (and ran) normally. Kept until the next body is entered.
ErrWord Err_lastCode();

// Leaves the innermost protected body with code (a code <= 0 is raised as
// ERR_INVALID). Does not return.
[[noreturn]] void Err_raise(ErrWord code);

// Stores code in err and raises it: the shape of a routine that only detects
// an error.
[[noreturn]] inline void Err_fail(ErrWord& err, ErrWord code) {
    err = code > 0 ? code : ERR_INVALID;
    Err_raise(err);
}

namespace errframe_detail {
int enter();                              // opens a frame, answers the depth before it
void leave(int depth);                    // normal exit: back to depth
ErrWord resumed(int depth, ErrWord code); // raise came back to this frame
} // namespace errframe_detail

// Runs body as a protected body. Answers 0 when the body ran to its end (or
// returned early), else the raised code; either way the depth is as before.
template <class Body> ErrWord Err_protect(Body&& body) {
    const int depth = errframe_detail::enter();
    try {
        body();
    } catch (const ErrRaise& r) {
        return errframe_detail::resumed(depth, r.code);
    } catch (const std::bad_alloc&) {
        return errframe_detail::resumed(depth, ERR_NO_MEMORY);
    } catch (...) {
        errframe_detail::leave(depth);
        throw;
    }
    errframe_detail::leave(depth);
    return 0;
}
