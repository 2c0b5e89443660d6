// Subject, flags, IDs, read plans and the other rules of the provider.
#include "mapi/rules.h"

#include <cctype>
#include <cstdlib>

#include "mail/docmagic.h"
#include "util/err_ua.h"

namespace mapi {

// Collects small conversions and decisions that keep no state between calls: how subjects, flags,
// recipient kinds, IDs, file names and document lists are written and read back, and what a read
// should deliver. Several functions come in pairs that must agree on a format, such as the subject
// with its type in double angle brackets, or the decimal message ID. The body type test is shared
// by the note decision, the read plan and the choice of file extension, so a change to it shows in
// all three.
std::string StoredSubject(const std::string& subject, const std::string& messageType) {
    std::string stored = subject.substr(0, kStoredSubjectMax);
    if (!messageType.empty() &&
        static_cast<long>(messageType.size()) < 59 - static_cast<long>(stored.size()))
        stored += " <<" + messageType + ">>";
    return stored;
}

// Undoes the suffix of StoredSubject: "Rapport <<IPM.Test>>" gives "Rapport" and "IPM.Test".
// Without a complete pair of brackets the whole text is the subject and there is no type. The
// first " <<" counts, even when it belongs to the subject itself.
SubjectParts SplitStoredSubject(const std::string& stored) {
    size_t open = stored.find(" <<");
    if (open != std::string::npos) {
        size_t close = stored.find(">>", open + 3);
        if (close != std::string::npos)
            return {stored.substr(0, open), stored.substr(open + 3, close - open - 3)};
    }
    return {stored, std::nullopt};
}

// An empty type matches every subject. Otherwise the type may occur anywhere in the stored text,
// not just between the brackets.
bool SubjectMatchesType(const std::string& stored, const std::string& messageType) {
    return messageType.empty() || stored.find(messageType) != std::string::npos;
}

bool IsReadableMessage(const EntryFacts& e) {
    return e.entryClass == EntryClassMessage &&
           (e.kind == EntryKindSent || e.kind == EntryKindReceived);
}

bool IsUnread(const EntryFacts& e) {
    return e.entryClass == EntryClassMessage && e.kind == EntryKindReceived &&
           (e.headerFlags & HeaderUnreadBits) != 0;
}

// For received entries the sent flag comes from a stored bit; for other kinds it is derived from
// the status number. Entries of another class have no flags at all.
Ulong MessageFlagsOf(const EntryFacts& e, bool extendedMode) {
    if (e.entryClass != EntryClassMessage) return 0;
    Ulong flags = 0;
    if (e.messageFlags & EntryReceiptRequested) flags |= MapiReceiptRequested;
    uint32_t status = err_number(e.status);
    if (e.kind == EntryKindReceived) {
        if (e.messageFlags & EntryReceivedSent) flags |= MapiSent;
    } else {
        if (status >= err_number(UaStatusSubmitted)) flags |= MapiSent;
        // A non-received entry counts as unread unless its status lies in the range from receipted
        // to replied, both ends included.
        if (status < err_number(UaStatusReceipted) || status > err_number(UaStatusReplied))
            flags |= MapiUnread;
        if (status >= err_number(UaStatusSomeFailed) && extendedMode) flags |= MessageSomeFailed;
    }
    if (IsUnread(e)) flags |= MapiUnread;
    return flags;
}

// Any class other than Cc and Bcc, MapiOrig included, is stored as a To recipient, so
// ClassOfStoredKind does not give MapiOrig back.
int16_t StoredKindOfClass(Ulong recipClass) {
    switch (recipClass) {
    case MapiCc:
        return StoredCopy;
    case MapiBcc:
        return StoredBlindCopy;
    default:
        return StoredTo;
    }
}

std::optional<Ulong> ClassOfStoredKind(int kind) {
    switch (kind) {
    case StoredTo:
        return MapiTo;
    case StoredCopy:
        return MapiCc;
    case StoredBlindCopy:
        return MapiBcc;
    default:
        return std::nullopt;
    }
}

// Notification values outside 0 to 3 count as level 0. The receipt request is one extra bit: (2,
// true) gives 10 | 4 = 14, and (2, false) gives 10.
uint32_t ReceiptRequest(int notifications, bool receiptRequested) {
    static const uint32_t kLevels[] = {0, 18, 10, 11};
    uint32_t value = notifications >= 0 && notifications <= 3 ? kLevels[notifications] : 0;
    return receiptRequested ? value | 4 : value;
}

// Three recipients starting with "Bo" give "Bo + 2"; with one or none the first name is returned
// as it is.
std::string RecipientsText(const std::string& firstName, size_t count) {
    if (count <= 1) return firstName;
    return firstName + " + " + std::to_string(count - 1);
}

std::string MessageId(uint32_t refno) {
    return std::to_string(refno);
}

// Accepts decimal digits alone: no sign, blank or trailing text. Null, empty text and zero give no
// ID, so 0 never comes back as a reference number.
std::optional<uint32_t> ParseMessageId(const char* text) {
    if (!text || !*text) return std::nullopt;
    uint64_t value = 0;
    for (const char* p = text; *p; ++p) {
        if (*p < '0' || *p > '9') return std::nullopt;
        value = value * 10 + static_cast<uint64_t>(*p - '0');
        // Checked after each digit, so value is at most 0xFFFFFFFF before the next multiplication
        // and the 64-bit arithmetic cannot overflow however long the text is.
        if (value > 0xFFFFFFFFull) return std::nullopt;
    }
    if (value == 0) return std::nullopt;
    return static_cast<uint32_t>(value);
}

// Takes 64 bits so that a large internal code is compared before it is narrowed; 0x100000000
// becomes MapiEFailure and not 0, which would mean success.
Ulong CallerResult(uint64_t code) {
    return code <= kLastMapiResult ? static_cast<Ulong>(code) : MapiEFailure;
}

bool IsTextBodyType(int32_t type) {
    return type == 0 || type == 5 || type == 13 || type == 100;
}

bool UsableAsNote(int32_t type, int32_t size) {
    return IsTextBodyType(type) && size >= 0 && size < kNoteTextLimit;
}

// Each part is a pair of body type and size. The flags are tested from the strongest down:
// envelope only, then suppressed attachments, then body as file. With no flags and a first part
// usable as a note, two parts give the note from the first and one file, starting at index 1.
ReadPlan PlanRead(const std::vector<std::pair<int32_t, int32_t>>& parts, Ulong flags) {
    ReadPlan plan;
    size_t n = parts.size();
    if (flags & MapiEnvelopeOnly) return plan;
    if (flags & MapiSuppressAttach) {
        if (flags & MapiBodyAsFile) {
            plan.fileCount = n ? 1 : 0;
            return plan;
        }
        if (n == 0) return plan;
        // The size is tested before the type, so an oversized first part ends in MapiETextTooLarge
        // whatever its type is. A part of acceptable size that is not text leaves the note out
        // without an error.
        if (parts[0].second >= kNoteTextLimit || parts[0].second < 0)
            plan.result = MapiETextTooLarge;
        else
            plan.noteFromFirst = IsTextBodyType(parts[0].first);
        return plan;
    }
    if (flags & MapiBodyAsFile) {
        plan.fileCount = n;
        return plan;
    }
    // A first part that cannot serve as the note stays among the files, so its content is still
    // delivered.
    if (n && UsableAsNote(parts[0].first, parts[0].second)) {
        plan.noteFromFirst = true;
        plan.firstFile = 1;
    }
    plan.fileCount = n - plan.firstFile;
    return plan;
}

std::string WithCrLf(const std::string& text) {
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (size_t i = 0; i < text.size(); ++i) {
        // Adds a CR just where one is missing, so "a\nb" becomes "a\r\nb" and text that already
        // has CR LF is unchanged. Applying it twice is harmless.
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
        out += text[i];
    }
    return out;
}

std::string AttachmentExtension(const std::string& typeExtension, int32_t bodyType) {
    // Only a dot followed by three letters is taken: ".doc" gives "doc", while ".c" or ".mp3"
    // falls back to TXT or BIN by body type.
    if (typeExtension.size() == 4 && typeExtension[0] == '.') {
        bool letters = true;
        for (size_t i = 1; i < 4; ++i)
            letters = letters && std::isalpha(static_cast<unsigned char>(typeExtension[i]));
        if (letters) return typeExtension.substr(1);
    }
    return IsTextBodyType(bodyType) ? "TXT" : "BIN";
}

int32_t AttachmentBodyType(int recognised, const std::string& name) {
    constexpr int32_t kIa5 = 0, kBilateral = 14;
    if (recognised == mail::kMagicMatched) {
        bool bilateral = name.size() == 9;
        // The name must be the nine letters BILATERAL in any case; the length test before the loop
        // keeps both index accesses in range.
        for (size_t i = 0; bilateral && i < 9; ++i)
            bilateral = std::toupper(static_cast<unsigned char>(name[i])) == "BILATERAL"[i];
        return bilateral ? kBilateral : kIa5;
    }
    if (recognised == mail::kMagicText) return kIa5;
    if (recognised <= mail::kMagicBinary || recognised == mail::kMagicNoMagicFile)
        return kBilateral;
    // No body type could be chosen for this recognition result.
    return -1;
}

// Replaces the last three characters without looking for a dot, so the path must end in a
// three-letter extension: "MAPIDLL1.TMP" with "TXT" gives "MAPIDLL1.TXT".
std::string WithExtension(const std::string& tempPath, const std::string& ext) {
    if (tempPath.size() < 3) return tempPath;
    return tempPath.substr(0, tempPath.size() - 3) + ext;
}

std::string FileNameOf(const std::string& path) {
    size_t at = path.find_last_of("\\/:");
    return at == std::string::npos ? path : path.substr(at + 1);
}

std::string TimeZoneText(const std::string& utcOffset) {
    std::string text = utcOffset.empty() ? "+1" : utcOffset.substr(0, 31);
    char* end = nullptr;
    long offset = std::strtol(text.c_str(), &end, 10);
    if (end == text.c_str()) offset = 1;
    // The sign is turned because a TZ value counts hours west of UTC as positive: "+2" gives
    // "TZ=CET-2". Empty or non-numeric input is treated as +1.
    return "TZ=CET" + std::to_string(-offset);
}

std::vector<DocumentPath> SplitDocuments(char delimiter, const std::string& paths,
                                         const std::string& names) {
    auto split = [delimiter](const std::string& s) {
        std::vector<std::string> pieces;
        size_t start = 0;
        for (;;) {
            size_t at = s.find(delimiter, start);
            pieces.push_back(s.substr(start, at == std::string::npos ? at : at - start));
            if (at == std::string::npos) return pieces;
            start = at + 1;
        }
    };
    std::vector<std::string> pathPieces = split(paths);
    std::vector<std::string> namePieces = split(names);
    std::vector<DocumentPath> docs;
    // The paths decide the number of documents. Surplus names are ignored, and a missing or empty
    // name is replaced by the path.
    for (size_t i = 0; i < pathPieces.size(); ++i) {
        std::string name = i < namePieces.size() ? namePieces[i] : "";
        docs.push_back({pathPieces[i], name.empty() ? pathPieces[i] : name});
    }
    return docs;
}

std::string PlainTextNameOf(const std::string& value) {
    std::string upper = value;
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // The search runs on the uppercase copy, which has the same length, so the position also holds
    // in the original, from which the name is cut with its case kept: "freeform=Bo;C=SE" gives
    // "Bo".
    size_t at = upper.find("FREEFORM");
    if (at == std::string::npos) return "";
    size_t eq = value.find('=', at);
    if (eq == std::string::npos) return "";
    size_t end = value.find(';', eq + 1);
    std::string name = value.substr(eq + 1, end == std::string::npos ? end : end - eq - 1);
    return name.substr(0, 127);
}

// Keeps empty pieces, so "a;b;" with ';' gives "a", "b" and "", and empty text gives one empty
// piece.
std::vector<std::string> SplitDocumentList(const std::string& text, char delimiter) {
    std::vector<std::string> pieces;
    size_t start = 0;
    for (;;) {
        size_t at = text.find(delimiter, start);
        pieces.push_back(text.substr(start, at == std::string::npos ? at : at - start));
        if (at == std::string::npos) return pieces;
        start = at + 1;
    }
}

} // namespace mapi
