// The view window's reading of the store: a message's record, its body
// parts and their content, through a user-agent session given by the
// caller (so that printing can be tested on a store of the test's own).
#pragma once
#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "uaapi/uaapi.h"
#include "util/errcode.h"

namespace wintbx {

// One body part of a shown or printed message.
struct AttachmentEntry {
    int32_t reference = 0; // the part's number; for a forwarded message its refno
    int32_t size = 0;
    int32_t type = 0;
    bool recognised = false;
    bool ole2 = false;
    bool fileMissing = false;
    HICON icon = nullptr;
    HWND forwardedView = nullptr;
    bool storedPart = false;
    std::string program;   // command line with "%s", or an extension
    std::string typeName;  // document type shown to the user
    std::string converter; // "none", "copytotemp" or a converter
    std::string extension; // with its dot
    std::string name;      // the part's own name in the store
    std::string tempFile;  // written to a temporary file already
};

// One view window's data (window word 4 points to it).
struct ViewLetterData {
    int32_t refno = 0;
    HWND folderWindow = nullptr;
    int row = -1;
    int currentPart = 0;
    int importance = 1, priority = 0, sensitivity = 0;
    bool replyRequested = false;
    int32_t replyBy = 0;
    bool fromWriteWindow = false;
    std::string subject;
    UaEntryRecord record{};
    std::vector<AttachmentEntry> parts;
    std::vector<std::string> tempFiles; // removed when the window closes
};

// Fields of the record (in memory order).
int32_t RecLong(const UaEntryRecord& r, int offset);
int16_t RecShort(const UaEntryRecord& r, int offset);
// A message: class 2 and kind 1, 2 or 7.
bool RecIsMessage(const UaEntryRecord& r);
// Text fields of the record, up to their first NUL.
std::string RecordText(const UaEntryRecord& r, int offset, int size);
int RecordImportance(const UaEntryRecord& r);
int RecordPriority(const UaEntryRecord& r);
int RecordSensitivity(const UaEntryRecord& r);
bool RecordUnread(const UaEntryRecord& r);
int32_t RecordMessageFlags(const UaEntryRecord& r);

ErrCode ReadEntryRecord(UaSession* ua, UaHandle entry, UaEntryRecord* record, std::string* subject);
// The parts' numbers, sizes, types and names (forwarded messages: their refno).
ErrCode ReadPartList(UaSession* ua, UaHandle entry, std::vector<AttachmentEntry>* parts);
// A body part opened for reading, with its entry when that was not open
// already; the destructor closes what it opened.
class OpenedPart {
  public:
    OpenedPart(UaSession* ua, int32_t refno, int32_t number);
    ~OpenedPart();
    OpenedPart(const OpenedPart&) = delete;
    OpenedPart& operator=(const OpenedPart&) = delete;
    ErrCode status() const { return rc_; }
    UaHandle handle() const { return part_; }

  private:
    UaSession* ua_;
    UaHandle entry_ = 0, part_ = 0;
    ErrCode rc_ = 0;
};

// Calls piece for each chunk of up to 1024 bytes of an open body part until
// the content ends; a piece that answers false stops the reading.
ErrCode ReadPartContent(UaSession* ua, UaHandle part,
                        const std::function<bool(const std::string&)>& piece);
// The path of the part's own file in the store.
ErrCode ReadPartPath(UaSession* ua, UaHandle part, std::string* path);
// The whole content (for parts that fit the text area).
ErrCode ReadPartText(UaSession* ua, int32_t refno, int32_t number, std::string* text);

// Store time of now.
int32_t StoreTimeNow();

} // namespace wintbx
