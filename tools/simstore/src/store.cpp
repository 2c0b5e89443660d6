#include "simstore/store.h"

#include <cstdio>

#include "platform/time.h"
#include "simstore/asn.h"
#include "simstore/bridge.h"

namespace simstore {

using namespace asn;

namespace {

std::string utcNow() {
    plat::CivilTime t = plat::utc_civil(plat::utc_now());
    char text[16];
    std::snprintf(text, sizeof text, "%02d%02d%02d%02d%02d%02dZ", t.year % 100, t.month, t.day,
                  t.hour, t.minute, t.second);
    return text;
}

// Country or ADMD: a NumericString when all digits, else PrintableString.
std::string nameString(const std::string& value) {
    bool digits = !value.empty();
    for (char c : value)
        digits = digits && c >= '0' && c <= '9';
    return text(value, UNIVERSAL, digits ? NUMERIC_STRING : PRINTABLE_STRING);
}

bool asksReport(const std::string& bits) {
    return bits.size() > 3 && bits[3] == '1';
}

// Heading attributes of an IPM; the notification kind of an IPN.
void readContent(const std::string& content, StoredEntry& e) {
    Reader top(content);
    Element info = top.next();
    if (info.is(CONTEXT, 1)) {
        e.ipmEntryType = IPM_RN;
        Reader ipn = top.enter(info);
        Element m;
        while (!ipn.atEnd()) {
            m = ipn.next();
            if (m.is(UNIVERSAL, SET))
                ipn = Reader(m.contents, 1);
            else if (m.is(CONTEXT, 0) && m.constructed) {
                Reader choice = ipn.enter(m);
                Element f;
                if (choice.peek(f)) e.ipmEntryType = f.is(CONTEXT, 0) ? IPM_NRN : IPM_RN;
            }
        }
        return;
    }
    if (!info.is(CONTEXT, 0) || !info.constructed)
        throw AsnError("content is neither an IPM nor an IPN");
    e.ipmEntryType = IPM_MESSAGE;
    Reader ipm = top.enter(info);
    Element first = ipm.next();
    if (first.is(UNIVERSAL, SEQUENCE)) { // explicit form
        ipm = Reader(first.contents, 1);
        first = ipm.next();
    }
    if (!first.is(UNIVERSAL, SET)) throw AsnError("IPM without a heading");
    Reader heading = ipm.enter(first);
    while (!heading.atEnd()) {
        Element f = heading.next();
        if (f.is(APPLICATION, 11))
            e.thisIpm = std::string(f.whole);
        else if (f.is(CONTEXT, 0))
            e.p2Originator = set(f.contents);
        else if (f.is(CONTEXT, 8))
            e.subject = toString(f);
    }
}

} // namespace

StoredEntry* Mailbox::find(int32_t sequenceNumber) {
    for (auto& e : entries)
        if (e.sequenceNumber == sequenceNumber) return &e;
    return nullptr;
}

MessageStore::MessageStore() : clock(utcNow) {}

Mailbox& MessageStore::addMailbox(const std::string& address, const std::string& password) {
    Mailbox box;
    box.address = address;
    box.orName = orNameOf(address);
    box.password = password;
    boxes_.push_back(std::move(box));
    return boxes_.back();
}

Mailbox* MessageStore::findMailbox(const std::string& orName) {
    for (auto& b : boxes_)
        if (sameOrName(b.orName, orName)) return &b;
    return nullptr;
}

Mailbox* MessageStore::findAddress(const std::string& address) {
    return findMailbox(orNameOf(address));
}

int32_t MessageStore::checkBind(const std::string& orName, const std::string& password,
                                Mailbox** mailbox) {
    *mailbox = nullptr;
    Mailbox* box = nullptr;
    try {
        box = findMailbox(orName);
    } catch (const AsnError&) {
        return BIND_AUTHENTICATION_ERROR;
    }
    // An unknown user and a wrong password get the same answer.
    if (!box || box->password != password) return BIND_AUTHENTICATION_ERROR;
    *mailbox = box;
    return BIND_OK;
}

std::string MessageStore::nextMtsIdentifier() {
    std::string gdi =
        cons(APPLICATION, 1, nameString(country)) + cons(APPLICATION, 2, nameString(admd));
    if (!prmd.empty()) gdi += nameString(prmd);
    std::string local = "SIM" + std::to_string(nextLocalId_++);
    return cons(APPLICATION, 4, cons(APPLICATION, 3, gdi) + text(local));
}

int32_t MessageStore::deliver(Mailbox& box, StoredEntry entry) {
    entry.sequenceNumber = box.nextSequenceNumber++;
    entry.status = ENTRY_NEW;
    if (entry.deliveryTime.empty()) entry.deliveryTime = clock();
    ++box.delivered;
    box.entries.push_back(std::move(entry));
    return box.entries.back().sequenceNumber;
}

StoredEntry makeMessageEntry(const std::string& content, int32_t contentType,
                             const std::string& originatorName, int32_t priority,
                             const std::string& mtsIdentifier, const std::string& submissionTime) {
    StoredEntry e;
    e.entryType = ENTRY_DELIVERED_MESSAGE;
    e.content = content;
    e.contentType = contentType;
    e.originatorName = originatorName;
    e.priority = priority;
    e.mtsIdentifier = mtsIdentifier;
    e.submissionTime = submissionTime;
    readContent(content, e);
    return e;
}

SubmissionOutcome MessageStore::submit(Mailbox& sender, const Submission& s) {
    SubmissionOutcome out;
    out.mtsIdentifier = nextMtsIdentifier();
    out.submissionTime = clock();
    // Checked before anything is delivered: a bad content delivers nothing.
    StoredEntry message = makeMessageEntry(s.content, s.contentType, sender.orName, s.priority,
                                           out.mtsIdentifier, out.submissionTime);
    std::string perRecipient;
    for (const auto& r : s.recipients) {
        Mailbox* box = nullptr;
        try {
            box = findMailbox(r.orName);
        } catch (const AsnError&) {
            box = nullptr;
        }
        std::string now = clock();
        Reader nameReader(r.orName);
        Element name = nameReader.next();
        std::string fields = cons(CONTEXT, 0, name.contents);
        if (box) {
            StoredEntry copy = message;
            copy.deliveryTime = now;
            deliver(*box, std::move(copy));
            ++out.delivered;
            if (!asksReport(r.reportRequest)) continue;
            fields += explicitCtx(1, cons(CONTEXT, 0, text(now, CONTEXT, 0)));
        } else {
            fields += explicitCtx(1, cons(CONTEXT, 1,
                                          integer(NDR_UNABLE_TO_TRANSFER, CONTEXT, 0) +
                                              integer(NDR_DIAG_UNRECOGNISED_OR_NAME, CONTEXT, 1)));
        }
        perRecipient += set(fields);
    }
    if (!perRecipient.empty()) {
        StoredEntry report;
        report.entryType = ENTRY_DELIVERED_REPORT;
        report.mtsIdentifier = out.mtsIdentifier;
        report.priority = s.priority;
        report.submissionTime = out.submissionTime;
        std::string fields = out.mtsIdentifier;
        if (!s.contentIdentifier.empty()) fields += text(s.contentIdentifier, APPLICATION, 10);
        fields += seq(perRecipient);
        report.report = set(fields);
        deliver(sender, std::move(report));
        ++out.reportsGenerated;
    }
    return out;
}

} // namespace simstore
