// Storing a letter: body pieces, space check, recipients, summary, reply texts.
#include "mail/letter.h"

#include "mail/common.h"
#include "platform/file.h"

namespace mail {

// Only the reply-requested bit is ever cleared here. The reply and forwarded bits are only added,
// so when reply or forwarded is false a bit already in flags stays set.
uint32_t LetterEntryFlags(uint32_t flags, bool reply, bool replyRequested, bool forwarded) {
    if (reply) flags |= EntryReply;
    if (replyRequested)
        flags |= EntryReplyRequested;
    else
        flags &= ~static_cast<uint32_t>(EntryReplyRequested);
    if (forwarded) flags |= EntryHoldsForwarded;
    return flags;
}

int32_t BodyTypeForTextConversion(long textConversion) {
    switch (textConversion) {
    case 1:
        return BodyEightBitText;
    case 2:
        return BodyTeletex;
    default:
        return BodyIa5Text;
    }
}

bool IsTextBodyType(int32_t type) {
    return type == BodyIa5Text || type == BodyTeletex || type == BodyText13 ||
           type == BodyEightBitText;
}

// Works in two passes: the body is first split into lines without their ends, then the lines are
// packed into pieces with CR LF put back. "a\nb" and "a\r\nb" therefore both give the single piece
// "a\r\nb\r\n".
std::vector<std::string> ChunkLetterBody(const std::string& body) {
    std::vector<std::string> pieces;
    if (body.empty()) return pieces;
    std::vector<std::string> lines;
    size_t start = 0;
    for (;;) {
        size_t lf = body.find('\n', start);
        size_t end = lf == std::string::npos ? body.size() : lf;
        // A CR is dropped only when an LF follows it. At the end of the body, or in the middle of
        // a line, it is kept as text.
        size_t cut =
            end > start && lf != std::string::npos && body[end - 1] == '\r' ? end - 1 : end;
        lines.push_back(body.substr(start, cut - start));
        if (lf == std::string::npos) break;
        start = lf + 1;
    }
    std::string piece;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        bool last = i + 1 == lines.size();
        // The subtraction below cannot wrap: a piece of kPieceFull bytes or more has already been
        // pushed, so piece.size() is under 768 here. With 700 bytes held and a line of 400, 323
        // bytes fill the piece to 1023 and the other 77 start the next one.
        size_t at = 0;
        // A line longer than the room left goes on in the next piece.
        while (line.size() - at > kPieceLineMax - piece.size()) {
            size_t take = kPieceLineMax - piece.size();
            piece.append(line, at, take);
            at += take;
            pieces.push_back(std::move(piece));
            // A moved-from string has no guaranteed content, so it is cleared before it is filled
            // again.
            piece.clear();
        }
        piece.append(line, at, std::string::npos);
        // The CR LF is added after the room check, so a piece can reach 1025 bytes. A body that
        // ends in a line end yields an empty last line, and skipping it keeps "a\r\n" from gaining
        // a blank line.
        if (!(last && line.empty())) piece += "\r\n";
        if (piece.size() >= kPieceFull) {
            pieces.push_back(std::move(piece));
            piece.clear();
        }
    }
    if (!piece.empty()) pieces.push_back(std::move(piece));
    return pieces;
}

ErrCode CheckLetterSpace(uint64_t letterBytes, uint64_t freeKilobytes) {
    // With 10239 bytes this gives 9, so 19 free kilobytes are enough and 18 are refused.
    uint64_t kilobytes = letterBytes / 1024;
    return kilobytes + 10 > freeKilobytes ? UaErrDiskFull : 0;
}

int GetFreeDiskKilobytes(const std::string& path, uint64_t* kilobytes) {
    uint64_t bytes = 0;
    int rc = plat::disk_free(path, &bytes);
    // On failure the caller's *kilobytes is left untouched.
    if (rc != 0) return rc;
    *kilobytes = bytes / 1024;
    return 0;
}

std::string FreeFormToStored(const std::string& text) {
    std::string out = text;
    for (char& c : out)
        if (c == ',') c = '.';
    return out;
}

StoredRecipient StoredRecipientOf(const RecipientRow& row) {
    StoredRecipient r;
    r.kind = row.kind;
    r.flags = RecipientFlags(row.receiptLevel, row.replyRequested);
    r.address = row.address;
    // Returning here keeps an address without separators whole, even if it contains "FREEFORM=".
    if (row.address.find_first_of(";/") == std::string::npos) return r;
    size_t at = row.address.find("FREEFORM=");
    if (at == std::string::npos) at = row.address.find("freeform=");
    if (at == std::string::npos) return r;
    // 9 is the length of "FREEFORM=". The name runs to the next ";" or, without one, to the end of
    // the address, which is the form RowFromStored writes.
    size_t value = at + 9;
    size_t end = row.address.find(';', value);
    r.freeForm = FreeFormToStored(
        row.address.substr(value, end == std::string::npos ? std::string::npos : end - value));
    // What stands on both sides of the name is joined, and the ";" that ended the name goes with
    // it: "C=SE;FREEFORM=Smith;S=Smith;" becomes "C=SE;S=Smith;".
    r.address =
        row.address.substr(0, at) + (end == std::string::npos ? "" : row.address.substr(end + 1));
    return r;
}

bool AnyReplyRequested(const std::vector<RecipientRow>& rows) {
    for (const RecipientRow& r : rows)
        if (r.replyRequested) return true;
    return false;
}

std::string ToSummary(const std::string& recipientField, const std::vector<RecipientRow>& rows) {
    std::string s = recipientField;
    // Three rows with "Anna" first give "Anna + 2". With no field text and no rows the summary is
    // empty.
    if (s.empty() && !rows.empty()) {
        s = rows.front().display;
        if (rows.size() > 1) s += " + " + std::to_string(rows.size() - 1);
    }
    if (s.size() > kSummaryMax) s.resize(kSummaryMax);
    return s;
}

std::string ReplyTitle(const std::string& subject) {
    return "Svar:" + subject;
}
std::string ForwardTitle(const std::string& subject) {
    return "Vidarebefordran:" + subject;
}
std::string ReEditTitle(const std::string& subject) {
    return "Skrivfönster" + subject;
}

namespace {
constexpr int kClassMessage = 2;
constexpr int kKindOwnLetter = 1, kKindReceived = 2, kKindForwardedCopy = 7;
} // namespace

SourceCheck CheckReplySource(int entryClass, int kind, ErrCode* code) {
    *code = 0;
    // The class is tested before the kind, so an entry that is no message is ignored with code 0
    // whatever its kind.
    if (entryClass != kClassMessage) return SourceCheck::Ignore;
    if (kind == kKindReceived || kind == kKindForwardedCopy) return SourceCheck::Take;
    if (kind == kKindOwnLetter) {
        *code = ProgErrReplyToOwn;
        return SourceCheck::Refuse;
    }
    return SourceCheck::Ignore;
}

SourceCheck CheckForwardSource(int entryClass, int kind, ErrCode* code) {
    *code = 0;
    if (entryClass == kClassMessage && kind == kKindOwnLetter) {
        *code = ProgErrForwardOwn;
        return SourceCheck::Refuse;
    }
    if (entryClass == kClassMessage && (kind == kKindReceived || kind == kKindForwardedCopy))
        return SourceCheck::Take;
    return SourceCheck::Ignore;
}

SourceCheck CheckReEditSource(int entryClass, ErrCode* code) {
    *code = entryClass == kClassMessage ? 0 : ProgErrNotLetter;
    // The result is read back from the code, so Refuse always comes with a nonzero code.
    return *code ? SourceCheck::Refuse : SourceCheck::Take;
}

bool ReEditFlag(int kind, uint32_t status, bool given) {
    if (kind != kKindOwnLetter) return true;
    bool ownState =
        err_class(status) == ClassUserAgent &&
        (err_number(status) == 1000 || err_number(status) == 1001 || err_number(status) == 1007 ||
         err_number(status) == 1008 || err_number(status) == 1009);
    bool report = err_class(status) == ClassReports && err_number(status) < 1000;
    // The condition groups as (ownState || report) ? given : true.
    return ownState || report ? given : true;
}

bool TakenByReplyToAll(int kind, uint16_t flags) {
    return kind != KindP1Recipient && !(flags & RcptLeftOutOfReplyToAll);
}

bool CopiedByReEdit(int kind) {
    return kind != KindP1Recipient && kind != 6;
}

bool LoadedIntoReEditBody(int partIndex, int32_t type, int32_t size, bool hasProgram) {
    // Both ends of the range count: 45000 bytes are loaded, 45001 are not, and a negative size is
    // turned down.
    return partIndex == 0 && IsTextBodyType(type) && size >= 0 && size <= kReEditBodyMax &&
           !hasProgram;
}

RecipientRow RowFromStored(int kind, const std::string& freeForm, const std::string& address,
                           uint16_t flags, bool normalise, const OrCodec& codec) {
    OrRowTexts texts = OrRowTextsOf(address, codec);
    RecipientRow row;
    row.kind = kind;
    row.origin = OriginDialog;
    row.receiptLevel = ReceiptLevelOf(flags);
    row.replyRequested = ReplyRequestedOf(flags);
    row.display = freeForm.empty() ? texts.display : freeForm;
    row.address = normalise ? texts.address : address;
    if (!freeForm.empty()) {
        // The ";" keeps the name a field of its own: "C=SE;S=Smith" with "Smith. John" becomes
        // "C=SE;S=Smith;FREEFORM=Smith. John". An empty address gets no leading ";".
        if (!row.address.empty() && row.address.back() != ';') row.address += ';';
        row.address += "FREEFORM=" + freeForm;
    }
    return row;
}

void QuoteWriter::Add(const std::string& piece) {
    for (char c : piece) {
        if (c == '\n') {
            // Across calls, lastWasCr_ tells whether the CR was already written, so "a\r" followed
            // by "\nb" gives "> a\r\n> b" without a second CR.
            if (!lastWasCr_) text_ += '\r';
            text_ += "\n> ";
        } else {
            text_ += c;
        }
        // Updated after every character, an LF included, so in "\r\n\n" the second LF gets a CR of
        // its own.
        lastWasCr_ = c == '\r';
    }
}

// Empty text still yields "> ", and text ending in an LF ends with a bare "> ", as the mark is
// written right after each LF.
std::string QuoteText(const std::string& text) {
    QuoteWriter w;
    w.Add(text);
    return w.text();
}

// Unlike QuoteText, the mark goes before each line, so no lines give an empty string and nothing
// follows the last CR LF.
std::string QuoteLines(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& line : lines)
        out += "> " + line + "\r\n";
    return out;
}

} // namespace mail
