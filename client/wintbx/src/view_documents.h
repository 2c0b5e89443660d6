// Documents of a message opened in other programs: recognising a part's
// type, writing it to a temporary file, converters, the question for a
// program and the start of the viewer.
#pragma once
#include <windows.h>

#include <string>

#include "view_store.h"

namespace wintbx {

// The client's temporary directory "Telbrix.tmp" in the system's, made
// owner-only and emptied on the first call of a run.
const std::string& TempDirectory();
// A new unique path in the temporary directory with the extension (with or
// without its dot; none: the unique name's own).
ErrCode TempFileName(std::string* out, const std::string& source, const std::string& extension);
// Creates path (owner-only, not replacing a file) with the part's content.
ErrCode WritePartToFile(UaSession* ua, const std::string& path, UaHandle part);
ErrCode CopyFileBlocks(const std::string& target, const std::string& source);
// One document in a temporary file with its extension.
ErrCode PartToTempFile(UaSession* ua, int32_t refno, const AttachmentEntry& part, std::string* out);

struct RecogniseSettings {
    std::string magicFile;
    std::string defaultViewer;
};
RecogniseSettings CurrentRecogniseSettings();
// Fills type name, program, converter, extension and icon of a part that is
// not a forwarded message; the code to report (a missing magic file), or 0.
ErrCode RecognisePart(UaSession* ua, int32_t refno, AttachmentEntry* part,
                      const RecogniseSettings& settings);

// Opens the document in its program. ask: ask before starting; choose:
// always ask for the command line (Ctrl held). received: a part of a
// received message, whose runnable types are never started by themselves.
void OpenAttachment(HWND view, int32_t refno, AttachmentEntry* part, bool ask, bool choose,
                    bool received, std::vector<std::string>* tempFiles);
// Asks with the question string, then opens the part with the profile's editor.
void AskToOpenWithEditor(HWND view, int32_t refno, AttachmentEntry* part, UINT question,
                         std::vector<std::string>* tempFiles);
// The type's own name (string 711 + type) or the part's type name.
std::string PartTypeText(const AttachmentEntry& part);
std::string BodyTypeText(int32_t type);

// Starts converter on source and target and keeps viewer (with "%s" for
// the target) for the frame's timer to start once the converter has ended:
// 0 or the code to show.
ErrCode ConvertThenView(const std::string& converter, const std::string& source,
                        const std::string& target, const std::string& viewer);

INT_PTR CALLBACK DISPLAYUNKNOWNMSGPROC(HWND, UINT, WPARAM, LPARAM);

} // namespace wintbx
