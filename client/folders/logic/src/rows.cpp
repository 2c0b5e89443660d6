// Row texts, row flags and the columns of a folder window.
#include "folders/rows.h"

#include <cstring>

#include "util/err_ua.h"

namespace folders {

namespace {

// The offset need not be a multiple of four, so the bytes are copied out; reading through a cast
// pointer would break alignment and aliasing rules. The value is taken in the machine's own byte
// order.
int32_t Long(const UaEntryRecord& r, int offset) {
    int32_t v;
    std::memcpy(&v, r.bytes + offset, sizeof v);
    return v;
}

// Stops at the first zero or after size bytes, whichever comes first, so a field filled to its
// last byte without a terminator is read whole and no further.
std::string Text(const UaEntryRecord& r, int offset, int size) {
    const char* p = reinterpret_cast<const char*>(r.bytes + offset);
    size_t n = 0;
    while (n < static_cast<size_t>(size) && p[n])
        ++n;
    return std::string(p, n);
}

struct NumberedText {
    int id;
    const char* text;
};
// Texts with a leading comma are appended as they stand to a base text. Ids 1000 to 1010 must stay
// without gaps, since SentInfo uses a status number in that range directly as an id.
constexpr NumberedText kTexts[] = {
    {119, "Från"},
    {120, "Till"},
    {400, "Listat"},
    {401, "Klart för hämtning"},
    {402, "Svar önskas"},
    {403, "Oläst"},
    {404, "Vidarebefordrat"},
    {405, "Besvarat"},
    {406, "Läst"},
    {407, ", förverkat"},
    {408, ", bråttom"},
    {409, ", viktigt"},
    {410, ", mindre viktigt"},
    {411, ", konfidentiellt"},
    {412, ", personligt"},
    {413, ", privat"},
    {414, ", svar"},
    {415, ", vidarebefordrat till dig"},
    {429, ", svar"},
    {430, ", väntar på svar"},
    {433, ", vidarebefordrat från dig"},
    {434, ", svar önskas"},
    {1000, "Utkast"},
    {1001, "Klart"},
    {1002, "Presentera"},
    {1003, "Sänt"},
    {1004, "Levererat"},
    {1005, "Läst"},
    {1006, "Besvarat"},
    {1007, "Fel"},
    {1008, "Ej accepterat"},
    {1009, "Presentationsproblem"},
    {1010, "Ogiltig mottagarspecifikation"},
};

// Each single value must have a row in kTexts; an id without one makes FolderText return an empty
// string, and the words vanish from the row without any error.
enum InfoText : int {
    TextFrom = 119,
    TextTo = 120,
    TextListed = 400,
    TextFetchReady = 401,
    TextReplyWanted = 402,
    TextUnread = 403,
    TextForwardedOn = 404,
    TextAnswered = 405,
    TextRead = 406,
    TextExpired = 407,
    TextUrgent = 408,
    TextImportant = 409,
    TextLessImportant = 410,
    TextConfidential = 411,
    TextPersonal = 412,
    TextPrivate = 413,
    TextReply = 414,
    TextForwardedToYou = 415,
    TextSentReply = 429,
    TextAwaitingReply = 430,
    TextForwardedByYou = 433,
    TextSentReplyWanted = 434,
    TextStatusFirst = 1000,
    TextStatusLast = 1010,
};

// The callback may be unset. That gives the same empty string as a status without text.
std::string StatusText(const RowContext& c, ErrCode status) {
    return c.statusText ? c.statusText(status) : std::string();
}

// Builds one base word for the state and then appends the suffixes in a fixed order: status,
// expiry, urgency, sensitivity, reply, forwarding.
std::string ReceivedInfo(const EntrySummary& e, const RowContext& c) {
    std::string s;
    // The first match wins, so the order is the precedence. A letter that is both unread and wants
    // a reply shows "Svar önskas", and a listed one shows its listing even when it has been
    // answered.
    if (e.msFlags & MsFlagListed)
        s = FolderText(e.msFlags & MsFlagMarkedForFetch ? TextFetchReady : TextListed);
    else if (e.msgFlags & MsgRepliedTo)
        s = FolderText(TextAnswered);
    else if (e.msgFlags & MsgReplyRequested)
        s = FolderText(TextReplyWanted);
    else if (IsUnreadReceived(e))
        s = FolderText(TextUnread);
    else if (e.msgFlags & MsgForwardedOn)
        s = FolderText(TextForwardedOn);
    else
        s = FolderText(TextRead);
    // Status 0 and UaStatusReceived add nothing. The comma is added only together with a text, so
    // an unknown status leaves no loose separator behind.
    if (e.status != 0 && e.status != UaStatusReceived) {
        std::string t = StatusText(c, e.status);
        if (!t.empty()) s += ", " + t;
    }
    // Expiry 0 means that none is set. A letter whose expiry equals now has not yet expired.
    if (e.expiry != 0 && e.expiry < c.now) s += FolderText(TextExpired);
    // At most one of the three is added. Importance 0 counts only together with priority 1; with
    // priority 0 it adds nothing.
    if (e.priority == 2)
        s += FolderText(TextUrgent);
    else if (e.importance == 2)
        s += FolderText(TextImportant);
    else if (e.importance == 0 && e.priority == 1)
        s += FolderText(TextLessImportant);
    if (e.sensitivity == 3)
        s += FolderText(TextConfidential);
    else if (e.sensitivity == 2)
        s += FolderText(TextPrivate);
    else if (e.sensitivity == 1)
        s += FolderText(TextPersonal);
    if (e.msgFlags & MsgIsReply) s += FolderText(TextReply);
    if (e.msgFlags & (MsgForwardedToUser | MsgForwardedByUser)) s += FolderText(TextForwardedToYou);
    return s;
}

std::string SentInfo(const EntrySummary& e, const RowContext& c) {
    std::string s;
    // The number within the status doubles as the text id. The class is tested too, because the
    // number alone does not tell which class a status belongs to.
    int number = static_cast<int>(err_number(e.status));
    if (err_class(e.status) == ClassUserAgent && number >= TextStatusFirst &&
        number <= TextStatusLast)
        s = FolderText(number);
    else if (e.status != 0)
        s = StatusText(c, e.status);
    if (e.msgFlags & MsgIsReply) s += FolderText(TextSentReply);
    // Awaiting a reply hides the reply-wanted suffix. Without it, the wish is shown only for a
    // draft or a letter ready to send; once the status moves on, it adds nothing.
    if (e.msgFlags & MsgAwaitingReply)
        s += FolderText(TextAwaitingReply);
    else if ((e.status == UaStatusDraft || e.status == UaStatusReadyToSend) &&
             (e.msgFlags & MsgReplyRequested))
        s += FolderText(TextSentReplyWanted);
    if (e.msgFlags & MsgForwardedByUser) s += FolderText(TextForwardedByYou);
    return s;
}

} // namespace

// Indexed in the order in which FormatFolderRow writes its cells. A new or moved cell must be
// changed here, in the widths and in the order as well.
const int16_t kFolderColumnTypes[kFolderColumns] = {
    ColumnTypeNumber, ColumnTypeText,   ColumnTypeText,   ColumnTypeText,
    ColumnTypeDate,   ColumnTypeNumber, ColumnTypeNumber, ColumnTypeText};
const int16_t kFolderColumnWidths[kFolderColumns] = {0, 200, 100, 150, 70, 40, 80, 30};
// The values count from 1 and use each number from 1 to 8 once, unlike the array index, which
// starts at 0.
const int16_t kFolderColumnOrder[kFolderColumns] = {1, 2, 4, 5, 6, 7, 8, 3};

EntrySummary SummaryOf(const UaEntryRecord& r) {
    EntrySummary e;
    e.refno = Long(r, UaOffRefno);
    e.storeFlags = Long(r, UaOffFlags);
    e.cls = r.bytes[UaOffClass];
    e.kind = r.bytes[UaOffKind];
    e.contentSize = Long(r, UaOffContentSize);
    e.msFlags = Long(r, UaOffMsFlags);
    e.status = static_cast<ErrCode>(Long(r, UaOffStatus));
    e.submission = Long(r, UaOffSubmission);
    e.msgFlags = Long(r, UaOffMsgFlags);
    e.subject = Text(r, UaOffSubject, UaSubjectSize);
    e.sender = Text(r, UaOffSender, UaSenderSize);
    e.expiry = Long(r, UaOffExpiry);
    e.importance = r.bytes[UaOffImportance];
    e.priority = r.bytes[UaOffPriority];
    e.sensitivity = r.bytes[UaOffSensitivity];
    // The count is read as a signed byte: 0xFF becomes -1, not 255.
    e.documents = static_cast<int8_t>(r.bytes[UaOffBodyParts]);
    return e;
}

// Only received letters can be unread; the same store bits on a sent letter are ignored.
bool IsUnreadReceived(const EntrySummary& e) {
    return e.kind == KindReceived && (e.storeFlags & UnreadKindMask) != 0;
}

uint32_t RowFlags(const EntrySummary& e) {
    uint32_t f = IsUnreadReceived(e) ? 0u : static_cast<uint32_t>(RowRead);
    // Draft and ready exclude each other and also suppress the listing flags, even if msFlags has
    // them set.
    if (e.status == UaStatusDraft)
        f |= RowDraft;
    else if (e.status == UaStatusReadyToSend)
        f |= RowReady;
    else {
        if (e.msFlags & MsFlagListed) f |= RowListed;
        if (e.msFlags & MsFlagMarkedForFetch) f |= RowMarkedForFetch;
    }
    return f;
}

// The class is tested first, so the two folders that take every kind still list message entries
// only.
bool ListedInFolder(int folder, const EntrySummary& e) {
    if (e.cls != ClassMessageEntry) return false;
    if (folder == UaFolderNotifications || folder == UaFolderForwarded) return true;
    return e.kind == KindSentLetter || e.kind == KindReceived;
}

std::string FolderText(int id) {
    for (const NumberedText& t : kTexts)
        if (t.id == id) return t.text;
    return {};
}

// A tab separates cells and a line break could end the row, so each is replaced one for one by a
// space. The length is kept: "\r\n" becomes two spaces.
std::string CellText(const std::string& text) {
    std::string s = text;
    for (char& ch : s)
        if (ch == '\t' || ch == '\r' || ch == '\n') ch = ' ';
    return s;
}

std::string FormatMessageInfo(const EntrySummary& e, const RowContext& c) {
    if (e.cls != ClassMessageEntry) return {};
    std::string s;
    if (e.kind == KindReceived)
        s = ReceivedInfo(e, c);
    else if (e.kind == KindSentLetter)
        s = SentInfo(e, c);
    // The status text comes from the callback and may hold tabs, so the whole text is cleaned
    // here, and the limit is applied last, after all suffixes.
    s = CellText(s);
    if (s.size() > kMessageInfoMax) s.resize(kMessageInfoMax);
    return s;
}

// Every cell ends with a tab, the last one too, so a row holds exactly as many tabs as there are
// columns, for example "17\tHej\tAnna\tLäst\t\t1234\t2\tFrån\t".
std::string FormatFolderRow(const EntrySummary& e, const RowContext& c, uint32_t* flags) {
    std::string row = std::to_string(e.refno);
    row += '\t';
    row += CellText(e.subject);
    row += '\t';
    row += CellText(e.sender);
    row += '\t';
    row += FormatMessageInfo(e, c);
    row += '\t';
    // Without a submission time the cell stays empty, but its tab is still written so that the
    // later cells keep their places.
    if (e.submission != 0)
        row += mail::FormatStoreTime(c.intl, e.submission, mail::StyleRelative, true, c.now);
    row += '\t';
    row += std::to_string(e.contentSize);
    row += '\t';
    row += std::to_string(e.documents);
    row += '\t';
    row += FolderText(e.kind == KindReceived ? TextFrom : TextTo);
    row += '\t';
    if (flags) *flags = RowFlags(e);
    return row;
}

// Folders below kFirstUserFolder get brackets, others a leading space. Here tabs stand only
// between the four cells: folder 40 with 5 entries and nothing unread gives " Projekt\t5\t\tMitt
// fack".
std::string FolderListRow(int32_t number, const std::string& name, const std::string& description,
                          int32_t userEntries, int32_t unread) {
    std::string row = number < kFirstUserFolder ? "[" + CellText(name) + "]" : " " + CellText(name);
    row += '\t';
    row += std::to_string(userEntries);
    row += '\t';
    if (unread > 0) row += std::to_string(unread);
    row += '\t';
    row += CellText(description);
    return row;
}

// These two folders appear only in debug mode; every other number is shown.
bool ShownInFolderList(int32_t number, bool debug) {
    if (number == UaFolderNotifications || number == UaFolderForwarded) return debug;
    return true;
}

} // namespace folders
