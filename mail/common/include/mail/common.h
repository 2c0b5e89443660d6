// Helpers of the client, the spooler and the provider that draw nothing:
// the client's error codes and the text of its error box, filter strings
// of the common dialogs, the user's store directory, small text helpers
// and font descriptions.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "util/errcode.h"

struct MsgRec;

namespace mail {

// --- Error codes -------------------------------------------------------------

// Classes the client builds besides its own (ClassProgram, 3515).
constexpr uint32_t ClassSystemError = 2000; // a system file error number
constexpr uint32_t ClassMissingFile = 2001; // 100 + the error of a missing file
constexpr uint32_t ClassNotStarted = 2002;  // 100 + the error of a program not started

// The codes of class 3515 are named in util/err_program.h (ProgErr*).
// A program that could not be started: 0x87D20064 plus the system's result.
constexpr ErrCode ErrProgramNotStarted = err_make(ErrError, ClassNotStarted, 100); // 0x87D20064

// --- The error box -----------------------------------------------------------

enum class BoxIcon { Information, Exclamation, Error };

// What ReportError shows: the Win32 layer only adds the caption (the owner's
// title), the wait cursor and MessageBox.
struct ErrorBox {
    std::string text;
    BoxIcon icon = BoxIcon::Error;
    bool systemModal = false; // else task-modal
    ErrCode code = 0;         // the code shown (a bare system error made class 2000)
};

// The code as ReportError shows it: with a session open, a code whose
// absolute value (as a signed 32-bit number) is below 100 is a system
// error: class 2000, severity 2.
ErrCode ReportedCode(ErrCode code, bool sessionOpen);

// The box for code with the report's two numbers and text. catalogueText:
// the catalogue's text of the code (null when there is none), looked up by
// the caller with the parameters set (GetApiMessage / MsGetMessage).
ErrorBox ReportErrorBox(ErrCode code, int32_t value1, int32_t value2, const char* text,
                        const char* catalogueText);

// The same with the lookup done in an open catalogue (msg may be null or
// not open: then the "No such error" text).
ErrorBox ReportErrorBox(MsgRec* msg, ErrCode code, int32_t value1, int32_t value2, const char* text,
                        bool sessionOpen);

// The box shown when the catalogue cannot be opened (system-modal, error
// icon): "Unable to open the message file %s Errcode=%i:%i Creating dumpfile."
ErrorBox CatalogueFailureBox(const std::string& file, ErrCode openError);

// --- Strings -----------------------------------------------------------------

// LoadFilterString's core: every occurrence of the text's last character
// becomes a NUL, and a second NUL ends the list. An empty text gives an
// empty result (LoadFilterString then answers 0). The result fits size
// bytes or is empty.
std::vector<char> BuildFilterString(const std::string& text, size_t size);

// ASCII letters and digits only, at most 255.
std::string KeepAlphanumeric(const std::string& text);
// Cut to maximum characters, trailing blanks removed.
std::string TrimTrailingBlanks(const std::string& text, size_t maximum);
// Every "/" becomes ";"; a leading ";" is dropped.
std::string SlashesToSemicolons(const std::string& text);
// Up to count integers separated by blanks, commas or tabs.
std::vector<long> ParseNumbers(const std::string& text, size_t count);
// The name and extension after a path's last "\", "/" or ":".
std::string FileNameOf(const std::string& path);
// The name's extension from its last dot, with the dot; "" without one.
std::string ExtensionOf(const std::string& path);

// The user's store directory: storePath, "\" when missing, and the user
// name's first eight ASCII letters and digits in upper case
// (users::store_directory_name). An empty directory name (no letter or
// digit in the name) gives "": the caller must not open a store then.
std::string AppendUserDirectory(const std::string& storePath, const std::string& userName);

// --- Font descriptions -------------------------------------------------------

// The LOGFONT fields kept as "ViewFont", "FolderFont", "PrinterFont".
struct FontSpec {
    int16_t height = -13, width = 0, escapement = 0, orientation = 0, weight = 400;
    uint8_t italic = 0, underline = 0, strikeOut = 0, charSet = 0;
    uint8_t outPrecision = 1, clipPrecision = 2, quality = 2, pitchAndFamily = 34;
    std::string faceName = "MS Sans serif"; // at most 31 characters, no ","
};
// "height,width,...,pitchAndFamily,faceName" (each number followed by ",").
std::string WriteFontSpec(const FontSpec& font);
// 0, or -1 when a field is missing or out of range (out then holds the
// fallback: the default FontSpec).
int ParseFontSpec(const std::string& text, FontSpec* out);

} // namespace mail
