// The entry record: field access, byte order on disk, the attribute tables
// over the record and over folder descriptions.
#include <cstddef>
#include <cstring>
#include <utility>

#include "ua_internal.h"

// Gives access to the fields of an entry record by byte offset, converts the record between memory
// order and big-endian file order, and holds the tables that map attribute ids to places in the
// entry record and the folder description. The record stays in memory order while it is worked on;
// ua_regen.cpp swaps a copy just before handing it to the store.
int32_t ua_rec_long(const UaEntryRecord& r, int offset) {
    return ua_get32(r.bytes, offset);
}
void ua_rec_set_long(UaEntryRecord& r, int offset, int32_t v) {
    ua_put32(r.bytes, offset, v);
}
int16_t ua_rec_short(const UaEntryRecord& r, int offset) {
    return ua_get16(r.bytes, offset);
}
void ua_rec_set_short(UaEntryRecord& r, int offset, int16_t v) {
    ua_put16(r.bytes, offset, v);
}

// Kinds 1, 2 and 7 are outgoing, incoming and forwarded messages; kinds 3 to 6 of the same class
// are notifications and do not count.
bool ua_rec_is_message(const UaEntryRecord& r) {
    int k = ua_rec_kind(r);
    return ua_rec_class(r) == 2 && (k == 1 || k == 2 || k == 7);
}

namespace {

// The file order is big-endian; memory order is the machine's, which the
// targets have little-endian.
void reverse(UaEntryRecord* r, int offset, int width) {
    uint8_t* p = r->bytes + offset;
    for (int i = 0; i < width / 2; ++i)
        std::swap(p[i], p[width - 1 - i]);
}

} // namespace

// Swapping the same bytes twice restores them, so one routine serves both directions. The numbers
// at 20 to 40 are common to all entries; from 44 on the layout depends on class and kind, so a new
// numeric field needs its line in the matching case.
void UaSwapEntryRecord(UaEntryRecord* r) {
    for (int off : {20, 24, 28, 32, 36, 40})
        reverse(r, off, 4);
    int cls = ua_rec_class(*r), kind = ua_rec_kind(*r);
    if (cls == 1) {
        if (kind == 1) {
            reverse(r, 44, 4);
            reverse(r, 48, 2);
            reverse(r, 50, 4);
        }
    } else if (cls == 2) {
        switch (kind) {
        case 3:
        case 4:
            reverse(r, 44, 4);
            reverse(r, 48, 4);
            reverse(r, 54, 2);
            break;
        case 5:
        case 6:
            // The refno at 48 stays in memory order.
            reverse(r, 44, 4);
            reverse(r, 52, 2);
            reverse(r, 54, 2);
            break;
        case 1:
        case 2:
        case 7:
            reverse(r, 44, 4);
            reverse(r, 112, 2);
            reverse(r, 196, 4);
            reverse(r, 200, 4);
            break;
        }
    }
}

namespace {

// A row gives the attribute, its value type, and its offset and size in UaEntryRecord. The kParEnd
// row marks the end and has to stay last.
ParEntry entry_rows[] = {
    {UaAttrReplyBy, 0, 0, nullptr, kParInt32, UaOffReplyBy, 4},
    {UaAttrRecipientCount, 0, 0, nullptr, kParInt16, UaOffRecipients, 2},
    {UaAttrEntryFlags, 0, 0, nullptr, kParInt32, UaOffMsgFlags, 4},
    {UaAttrSubmissionTime, 0, 0, nullptr, kParInt32, UaOffSubmission, 4},
    {UaAttrSender, 0, 0, nullptr, kParChars, UaOffSender, UaSenderSize},
    {UaAttrSubject, 0, 0, nullptr, kParChars, UaOffSubject, UaSubjectSize},
    {UaAttrMsSeqNo, 0, 0, nullptr, kParInt32, UaOffMsSeqNo, 4},
    {UaAttrMsFlags, 0, 0, nullptr, kParInt32, UaOffMsFlags, 4},
    {UaAttrPriority, 0, 0, nullptr, kParInt8, UaOffPriority, 1},
    {UaAttrImportance, 0, 0, nullptr, kParInt8, UaOffImportance, 1},
    {UaAttrSensitivity, 0, 0, nullptr, kParInt8, UaOffSensitivity, 1},
    {UaAttrContentSize, 0, 0, nullptr, kParInt32, UaOffContentSize, 4},
    {kParEnd, 0, 0, nullptr, 0, 0, 0},
};

ParEntry folder_rows[] = {
    {UaAttrFolderNumber, 0, 0, nullptr, kParInt32, offsetof(LmsFolderInfo, number), 4},
    {UaAttrFolderName, 0, 0, nullptr, kParChars, offsetof(LmsFolderInfo, name), 20},
    {UaAttrFolderDescription, 0, 0, nullptr, kParChars, offsetof(LmsFolderInfo, description), 80},
    {UaAttrFolderUserEntries, 0, kParNotSettable, nullptr, kParInt32,
     offsetof(LmsFolderInfo, userEntries), 4},
    {UaAttrFolderUnread, 0, kParNotSettable, nullptr, kParOwner,
     offsetof(LmsFolderInfo, unreadUser), 4},
    {kParEnd, 0, 0, nullptr, 0, 0, 0},
};

} // namespace

// Hands out the shared array itself, so a change made through the pointer is seen by later
// callers.
ParEntry* ua_entry_table() {
    return entry_rows;
}
ParEntry* ua_folder_table() {
    return folder_rows;
}
