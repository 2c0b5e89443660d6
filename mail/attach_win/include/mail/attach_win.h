// The attachments of a letter being written, shared by the client's write
// window and the provider's compose dialog: the Attach dialog "ATTACHDOC"
// (a common Open dialog with a hook), an attachment's program and icon, and
// opening an attachment in its program. What differs between the programs
// (texts, recognition, temporary files, starting programs, error boxes)
// comes in an AttachContext.
#pragma once
#include <windows.h>
// After windows.h, whose types it uses.
#include <commdlg.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "mail/docmagic.h"
#include "mail/store_letter.h"

namespace mail {

// One attachment: what is stored, and how it is shown and opened.
struct AttachmentItem {
    LetterAttachment letter;
    std::string name;      // name and extension, or the forwarded message's subject
    HICON icon = nullptr;  // of the program that opens it; shared, never destroyed by the item
    std::string program;   // command line with "%s", or an extension
    std::string typeName;  // document type shown to the user
    std::string converter; // "none", "copytotemp" or a converter program
    std::string extension; // with its dot
};

// A file's document type as the program's recognition gives it.
struct RecognisedFile {
    int32_t type = BodyBilateral;
    std::string program, typeName, converter, extension;
};

// A file's document type by the magic file (DFORMAT): its result; on a
// match out's program, type name and converter are the line's, and its
// extension the program's when the program names one (".doc"), else the
// line's. out->type is left to the caller. fields, when given, takes the
// matched line's fields.
int RecogniseByMagic(const std::string& path, const std::string& magicFile, RecognisedFile* out,
                     MagicFields* fields = nullptr);

// Strings the attachment code loads from the program's module.
constexpr UINT kStringAttachTitle = 112;   // "Bifoga dokument"
constexpr UINT kStringAskStart = 211;      // "Vill du starta ett program för att se %s?"
constexpr UINT kStringCannotShow = 218;    // "Dokumentet kan inte visas."
constexpr UINT kStringLastFileType = 353;  // "Sista filtyp"
constexpr UINT kStringAttachColumns = 600; // the table's column titles
constexpr UINT kStringAttachFilters = 601; // "Textfiler|*.txt|...|"
constexpr UINT kStringTypeLetter = 720;    // the type text of a forwarded message

struct AttachTexts {
    std::string title;        // "Bifoga dokument"
    std::string filters;      // "Textfiler|*.txt|...|", the last character the separator
    std::string lastFileType; // the custom filter's name, "Sista filtyp"
    std::string columns;      // the table's column titles
    std::string letter;       // the type text of a forwarded message, "Brev"
    std::string cannotShow;   // "Dokumentet kan inte visas."
    std::string askStart;     // "Vill du starta ett program för att se %s?"
};

// A new temporary path for a copy of source with the extension.
using TempFileFunction = std::function<ErrCode(const std::string& source,
                                               const std::string& extension, std::string* out)>;

struct AttachContext {
    HINSTANCE instance = nullptr; // holds the template "ATTACHDOC"
    AttachTexts texts;
    std::string profileFile, userSection; // [User.<name>] LastExtension
    std::string defaultViewer, editor;
    std::function<std::string(int32_t type)> typeText;
    std::function<RecognisedFile(const std::string& path)> recognise;
    // Shows code (with text for its %s, or null) in a box owned by owner.
    std::function<void(HWND owner, ErrCode code, const char* text)> report;
    std::function<void(HWND dialog)> help; // F1 in the Attach dialog
    TempFileFunction tempFile;
    // Starts a command line with "%s" standing for file (no shell): 0 or
    // the start error.
    std::function<int(const std::string& commandLine, const std::string& file)> start;
    // Starts converter on source and target, then viewer on target once it
    // has ended: 0 or the code to show.
    std::function<ErrCode(const std::string& converter, const std::string& source,
                          const std::string& target, const std::string& viewer)>
        convertThenView;
    // Opens a forwarded message (none: it cannot be shown).
    std::function<void(HWND owner, const AttachmentItem& item)> openForwarded;
};

// The texts from the strings above in instance.
AttachTexts LoadAttachTexts(HINSTANCE instance);

constexpr ErrCode ErrAttachNothingSelected = 0x0DBB0004;
constexpr DWORD kAttachHelpContext = 29000;

// The body-part types the Attach dialog offers, in its order.
extern const int32_t kSelectableAttachmentTypes[4];

// A file as a new attachment: class 2001 (100 + the system's error) when
// it does not exist.
ErrCode MakeFileAttachment(const AttachContext& context, const std::string& path,
                           AttachmentItem* out);

// The row text of an attachment: name TAB type text TAB path, or name TAB
// the letter text for a forwarded message.
std::string AttachmentRowText(const AttachContext& context, const AttachmentItem& item);

// The Attach dialog on items: the common Open dialog with the template
// "ATTACHDOC", the hook (a program's export that calls AttachDocHook), the
// filters, the custom filter "Sista filtyp" from LastExtension, written
// back afterwards. *items takes the dialog's rows on OK (*chosen true).
// 0, or the dialog's failure.
ErrCode ChooseAttachmentFiles(HWND owner, const AttachContext& context, LPOFNHOOKPROC hook,
                              std::vector<AttachmentItem>* items, bool* chosen);
// The body of the Attach dialog's hook procedure.
UINT_PTR AttachDocHook(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// The custom filter of a common dialog with the user's LastExtension
// (filter index 0), or "*.*" and index 1 without one; after the dialog its
// pattern is kept as LastExtension when it is at most 5 characters.
std::vector<char> LastFileTypeFilter(const AttachContext& context, DWORD* filterIndex);
void KeepLastFileType(const AttachContext& context, const std::vector<char>& filter);

// The program that opens an attachment and its icon, as the buttons are
// made: the program text (an extension for a non-text entry without one)
// resolved by the system's association, else the DefaultViewer for a
// non-text entry; the icon from the program's file.
void ResolveAttachmentProgram(const AttachContext& context, AttachmentItem* item);
// The program Windows associates with an extension in *program (a program
// text that is not an extension stays), looked up on an empty file made
// by tempFile; 0, or 269 when none (emptied).
int FindProgramForExtension(const TempFileFunction& tempFile, std::string* program);
// A new unique path in dir named after source's first letters, with the
// extension (with or without its dot; none: the unique name's own): 0, a
// class 2000 code when the system gives no name, or allTaken when every
// name tried with the extension exists.
ErrCode UniqueTempPath(const std::string& dir, const std::string& source,
                       const std::string& extension, ErrCode allTaken, std::string* out);

// A click on an attachment button of a letter being written.
void OpenWriteAttachment(HWND window, const AttachContext& context, AttachmentItem* item);

} // namespace mail
