#include "simstore/responder.h"

#include <algorithm>
#include <optional>

#include "ber/scratch.h"
#include "simstore/asn.h"
#include "simstore/bridge.h"
#include "x400/rose.h"

namespace simstore {

using namespace asn;

namespace {

const std::vector<int> kApplicationContext{2, 6, 0, 1, 4};
const std::vector<int> kBasicEncoding{2, 1, 1};

// Attribute types the store answers.
const std::vector<int> kThisIpm{2, 6, 1, 7, 1}, kSubject{2, 6, 1, 7, 4},
    kP2Originator{2, 6, 1, 7, 2}, kContent{2, 6, 4, 3, 1}, kContentLength{2, 6, 4, 3, 6},
    kCreationTime{2, 6, 4, 3, 11}, kEntryStatus{2, 6, 4, 3, 15}, kEntryType{2, 6, 4, 3, 16},
    kEnvelope{2, 6, 4, 3, 18}, kSubmissionTime{2, 6, 4, 3, 23}, kOriginator{2, 6, 4, 3, 27},
    kPriority{2, 6, 4, 3, 31}, kReport{2, 6, 4, 3, 34}, kSequenceNumber{2, 6, 4, 3, 39},
    kIpmEntryType{2, 6, 1, 6, 0};

struct OpError {
    int32_t code;
    std::string parameter;
};

std::string errorSet(int32_t problem) {
    return set(explicitCtx(0, integer(problem, UNIVERSAL, ENUMERATED)));
}

std::string sequenceNumberError(const std::vector<int32_t>& numbers) {
    std::string problems;
    for (int32_t n : numbers)
        problems +=
            set(explicitCtx(0, integer(0, UNIVERSAL, ENUMERATED)) + explicitCtx(1, integer(n)));
    return set(explicitCtx(1, set(problems)));
}

// The error codes each operation may return.
bool mayReturn(int32_t op, int32_t code) {
    static const std::vector<int32_t> submission{1, 4, 2, 3, 11, 12, 13, 15},
        query{21, 29, 25, 26, 28, 27}, fetch{21, 24, 29, 25, 26, 28, 27},
        erase{23, 29, 25, 26, 28, 27}, registerMs{21, 22, 29, 26, 27};
    const std::vector<int32_t>* codes = nullptr;
    switch (op) {
    case OP_SUBMISSION:
        codes = &submission;
        break;
    case OP_SUMMARIZE:
    case OP_LIST:
        codes = &query;
        break;
    case OP_FETCH:
        codes = &fetch;
        break;
    case OP_DELETE:
        codes = &erase;
        break;
    case OP_REGISTER_MS:
        codes = &registerMs;
        break;
    default:
        return false;
    }
    return std::find(codes->begin(), codes->end(), code) != codes->end();
}

// ---- what the store sends --------------------------------------------------

std::string external(int32_t indirect, const std::string& value) {
    return cons(UNIVERSAL, EXTERNAL,
                oid(kBasicEncoding) + integer(indirect) + explicitCtx(0, value));
}

std::string aare(int32_t result, int32_t diagnostic, const std::string& userValue) {
    std::string c = bitString("1", CONTEXT, 0);
    c += explicitCtx(1, oid(kApplicationContext));
    c += explicitCtx(2, integer(result));
    c += explicitCtx(3, explicitCtx(1, integer(diagnostic)));
    if (!userValue.empty()) c += cons(CONTEXT, 30, external(CTX_BIND, userValue));
    return cons(APPLICATION, 1, c);
}

std::string rors(int32_t invokeId, int32_t op, const std::string& result) {
    return cons(CONTEXT, 2, integer(invokeId) + seq(integer(op) + result));
}

std::string roer(int32_t invokeId, int32_t code, const std::string& parameter) {
    return cons(CONTEXT, 3, integer(invokeId) + integer(code) + parameter);
}

std::string rorj(std::optional<int32_t> invokeId, int32_t problemKind, int32_t problem) {
    return cons(CONTEXT, 4,
                (invokeId ? integer(*invokeId) : null()) + integer(problem, CONTEXT, problemKind));
}

// The malformed answer of a kind in place of a result.
std::string malformed(MalformedAnswer kind, int32_t invokeId, int32_t op) {
    switch (kind) {
    case MalformedAnswer::Garbage:
        return std::string("\x61\x06garbag", 8);
    case MalformedAnswer::ShortLength:
        return cons(CONTEXT, 2,
                    integer(invokeId) + std::string("\x30\x84\x7F\xFF\xFF\xFF\x02\x01\x01", 9));
    case MalformedAnswer::DeepNesting: {
        constexpr size_t depth = 100000;
        std::string deep;
        deep.reserve(depth * 4);
        for (size_t i = 0; i < depth; ++i)
            deep += "\x30\x80";
        for (size_t i = 0; i < depth; ++i)
            deep += std::string("\x00\x00", 2);
        return cons(CONTEXT, 2, integer(invokeId) + seq(integer(op) + deep));
    }
    case MalformedAnswer::UnknownInvokeId:
        return rors(invokeId + 1000, op, set(""));
    case MalformedAnswer::WrongTag:
        return rors(invokeId, op, std::string("\x04\x01\x00", 3));
    case MalformedAnswer::TrailingMember:
        break; // built from the result
    }
    return {};
}

std::string abrt() {
    return cons(APPLICATION, 4, integer(1, CONTEXT, 0));
}

std::string attribute(const std::vector<int>& type, const std::string& value) {
    return seq(oid(type) + seq(value)); // values: SEQUENCE OF
}

// An IPM with no heading fields whose one body part is the message
// (message [9]: empty parameters, the IPM as its data).
std::string forwarding(const std::string& content) {
    Reader r(content);
    Element ipm = r.next();
    if (!ipm.is(CONTEXT, 0)) return content;
    std::string part = cons(CONTEXT, 9, set("") + seq(ipm.contents));
    return cons(CONTEXT, 0, set("") + seq(part));
}

std::string hostileName() {
    std::string sa = cons(APPLICATION, 1, text("SE", UNIVERSAL, PRINTABLE_STRING)) +
                     cons(APPLICATION, 2, text(" ", UNIVERSAL, PRINTABLE_STRING)) +
                     cons(CONTEXT, 5, text(hostileSurname(), CONTEXT, 0));
    return cons(APPLICATION, 0, seq(sa));
}

// The attributes of an entry, of the requested types (every type the
// store knows when none is requested).
std::string entryInformation(const StoredEntry& e, const std::vector<std::vector<int>>& requested,
                             bool hostile, const std::string& recipientName) {
    auto wanted = [&](const std::vector<int>& t) {
        return requested.empty() ||
               std::find(requested.begin(), requested.end(), t) != requested.end();
    };
    std::string subject = hostile ? hostileSubject() : e.subject;
    std::string originator = hostile ? hostileName() : e.originatorName;
    std::string attrs;
    auto add = [&](const std::vector<int>& t, const std::string& v) {
        if (wanted(t)) attrs += attribute(t, v);
    };
    add(kEntryStatus, integer(e.status));
    add(kEntryType, integer(e.entryType));
    if (e.entryType == ENTRY_DELIVERED_MESSAGE) {
        add(kContent, text(e.content, UNIVERSAL, OCTET_STRING));
        add(kContentLength, integer(static_cast<int64_t>(e.content.size())));
        add(kPriority, integer(e.priority, APPLICATION, 7));
        add(kSubmissionTime, text(e.submissionTime, UNIVERSAL, UTC_TIME));
        add(kCreationTime, text(e.deliveryTime, UNIVERSAL, UTC_TIME));
        add(kOriginator, originator);
        // The content type as built-in [0], the tagging of the later
        // envelope that the capture checks decode (the client does not read
        // the envelope); this-recipient-name [4]: the mailbox's own name,
        // its tag replaced.
        std::string thisRecipient;
        if (!recipientName.empty()) {
            Reader r(recipientName);
            Element name;
            if (r.take(APPLICATION, 0, name)) thisRecipient = cons(CONTEXT, 4, name.contents);
        }
        add(kEnvelope, seq(e.mtsIdentifier + text(e.deliveryTime, UNIVERSAL, UTC_TIME) +
                           set(integer(e.contentType, CONTEXT, 0) + originator +
                               integer(e.priority, APPLICATION, 7) + thisRecipient +
                               text(e.submissionTime, CONTEXT, 7))));
        if (e.ipmEntryType != IPM_NONE)
            add(kIpmEntryType, integer(e.ipmEntryType, UNIVERSAL, ENUMERATED));
        if (!e.thisIpm.empty()) add(kThisIpm, e.thisIpm);
        if (e.ipmEntryType == IPM_MESSAGE) add(kSubject, text(subject, UNIVERSAL, TELETEX_STRING));
        if (!e.p2Originator.empty()) add(kP2Originator, e.p2Originator);
    } else {
        add(kReport, e.report);
    }
    // The attributes are a SET of at least one: none requested that the
    // entry has leaves it out.
    return seq(integer(e.sequenceNumber) + (attrs.empty() ? std::string() : set(attrs)));
}

// ---- what the client sends -------------------------------------------------

// A context member in explicit form, or the element itself in implicit form.
Element member(const Element& e) {
    Reader r(e.contents);
    Element first;
    if (e.constructed && r.peek(first) && first.whole.size() == e.contents.size()) return first;
    return e;
}

int32_t memberInteger(const Element& e) {
    Element m = member(e);
    return m.is(UNIVERSAL, INTEGER) || m.is(UNIVERSAL, ENUMERATED) || m.cls == CONTEXT
               ? toInteger(m)
               : throw AsnError("integer");
}

std::string password(const Element& credentials) {
    Element m = member(credentials);
    if (m.is(UNIVERSAL, SET) || m.is(UNIVERSAL, SEQUENCE)) m = member(Reader(m.contents).next());
    return toString(m);
}

struct Selector {
    bool hasRange = false;
    int32_t from = 0, to = 0;
    std::optional<Element> filter;
    int32_t limit = 0;
};

Selector readSelector(const Element& e) {
    Selector s;
    Element m = member(e);
    if (!m.is(UNIVERSAL, SET)) throw AsnError("selector is not a SET");
    Reader r(m.contents);
    while (!r.atEnd()) {
        Element f = r.next();
        if (f.is(CONTEXT, 1)) {
            // A CHOICE: [0] sequence-number range; [1] creation-time range is not kept.
            Element range = member(f);
            if (range.is(CONTEXT, 1)) continue;
            if (range.is(CONTEXT, 0)) range = member(range);
            if (!range.is(UNIVERSAL, SEQUENCE)) throw AsnError("range");
            Reader rr(range.contents);
            s.hasRange = true;
            s.from = 0;
            s.to = 0x7FFFFFFF;
            while (!rr.atEnd()) {
                Element lim = rr.next();
                if (lim.is(CONTEXT, 0))
                    s.from = memberInteger(lim);
                else if (lim.is(CONTEXT, 1))
                    s.to = memberInteger(lim);
            }
        } else if (f.is(CONTEXT, 2)) {
            s.filter = member(f);
        } else if (f.is(CONTEXT, 3)) {
            s.limit = memberInteger(f);
        }
    }
    return s;
}

bool sameValue(const StoredEntry& e, const std::vector<int>& type, const Element& value) {
    auto intIs = [&](int32_t have) { return toInteger(value) == have; };
    if (type == kEntryStatus) return intIs(e.status);
    if (type == kEntryType) return intIs(e.entryType);
    if (type == kIpmEntryType) return e.ipmEntryType != IPM_NONE && intIs(e.ipmEntryType);
    if (type == kSequenceNumber) return intIs(e.sequenceNumber);
    if (type == kPriority) return intIs(e.priority);
    if (type == kOriginator) {
        if (e.originatorName.empty()) return false;
        try {
            return sameOrName(e.originatorName, value.whole);
        } catch (const AsnError&) {
            return false;
        }
    }
    return false;
}

int32_t integerOf(const StoredEntry& e, const std::vector<int>& type, bool* known) {
    *known = true;
    if (type == kEntryStatus) return e.status;
    if (type == kEntryType) return e.entryType;
    if (type == kSequenceNumber) return e.sequenceNumber;
    if (type == kPriority) return e.priority;
    if (type == kContentLength) return static_cast<int32_t>(e.content.size());
    *known = false;
    return 0;
}

bool matches(const StoredEntry& e, const Element& filter, int depth) {
    if (depth > MAX_DEPTH) throw AsnError("filter nested too deep");
    if (filter.cls != CONTEXT) throw AsnError("filter alternative");
    Reader parts(filter.contents);
    switch (filter.number) {
    case 0: { // item
        Element item = member(filter);
        if (item.cls != CONTEXT) throw AsnError("filter item");
        if (item.number == 4) {
            Element type = member(item);
            bool known = false;
            integerOf(e, toOid(type), &known);
            return known;
        }
        Element assertion = member(item);
        Reader ar(assertion.contents);
        std::vector<int> type = toOid(ar.next());
        Element value = ar.next();
        if (item.number == 0 || item.number == 5) return sameValue(e, type, value);
        bool known = false;
        int32_t have = integerOf(e, type, &known);
        if (!known) return false;
        if (item.number == 2) return have >= toInteger(value);
        if (item.number == 3) return have <= toInteger(value);
        return false;
    }
    case 1:
    case 2: {
        Element list = member(filter);
        Reader r(list.is(UNIVERSAL, SET) ? list.contents : filter.contents);
        bool any = false, all = true;
        while (!r.atEnd()) {
            bool m = matches(e, r.next(), depth + 1);
            any = any || m;
            all = all && m;
        }
        return filter.number == 1 ? all : any;
    }
    case 3:
        return !matches(e, member(filter), depth + 1);
    default:
        throw AsnError("filter alternative");
    }
}

std::vector<StoredEntry*> select(Mailbox& box, const Selector& s) {
    std::vector<StoredEntry*> out;
    for (auto& e : box.entries) {
        if (s.hasRange && (e.sequenceNumber < s.from || e.sequenceNumber > s.to)) continue;
        if (s.filter && !matches(e, *s.filter, 0)) continue;
        out.push_back(&e);
    }
    return out;
}

std::vector<std::vector<int>> requestedTypes(const Element& e) {
    std::vector<std::vector<int>> types;
    Element list = member(e);
    Reader r(list.contents);
    while (!r.atEnd()) {
        Element selection = r.next();
        Reader sr(selection.contents);
        types.push_back(toOid(sr.next()));
    }
    return types;
}

Reader argumentSet(std::string_view argument) {
    Reader r(argument);
    Element set;
    if (!r.take(UNIVERSAL, SET, set) || !r.atEnd()) throw AsnError("argument is not one SET");
    return Reader(set.contents, 1);
}

Submission readSubmission(std::string_view argument) {
    Reader top(argument);
    Element arg;
    if (!top.take(UNIVERSAL, SEQUENCE, arg))
        throw AsnError("submission argument is not a SEQUENCE");
    Reader r = top.enter(arg);
    Element envelope = r.next(), content = r.next();
    if (!envelope.is(UNIVERSAL, SET) || !content.is(UNIVERSAL, OCTET_STRING))
        throw AsnError("submission envelope or content");
    Submission s;
    s.content = toString(content);
    Reader er(envelope.contents, 1);
    while (!er.atEnd()) {
        Element f = er.next();
        if (f.is(APPLICATION, 0))
            s.originatorName = std::string(f.whole);
        else if (f.is(APPLICATION, 6))
            s.contentType = toInteger(f);
        else if (f.is(APPLICATION, 10))
            s.contentIdentifier = toString(f);
        else if (f.is(APPLICATION, 7))
            s.priority = toInteger(f);
        else if (f.is(CONTEXT, 1)) {
            Reader rr(f.contents, 2);
            while (!rr.atEnd()) {
                Element one = rr.next();
                SubmittedRecipient rec;
                Reader fr(one.contents, 3);
                while (!fr.atEnd()) {
                    Element m = fr.next();
                    if (m.is(APPLICATION, 0))
                        rec.orName = std::string(m.whole);
                    else if (m.is(CONTEXT, 0))
                        rec.reportRequest = toBits(m);
                }
                if (rec.orName.empty()) throw AsnError("recipient without a name");
                s.recipients.push_back(rec);
            }
        }
    }
    return s;
}

// The sequence numbers a delete names, given or selected.
std::vector<int32_t> deleteNumbers(Mailbox& box, std::string_view argument) {
    Reader r = argumentSet(argument);
    std::vector<int32_t> numbers;
    std::optional<Selector> sel;
    while (!r.atEnd()) {
        Element f = r.next();
        if (f.is(CONTEXT, 1))
            sel = readSelector(f);
        else if (f.is(CONTEXT, 2)) {
            Element list = member(f);
            Reader lr(list.is(UNIVERSAL, SET) || list.is(UNIVERSAL, SEQUENCE) ? list.contents
                                                                              : f.contents);
            while (!lr.atEnd())
                numbers.push_back(toInteger(lr.next()));
        }
    }
    if (sel)
        for (StoredEntry* e : select(box, *sel))
            numbers.push_back(e->sequenceNumber);
    return numbers;
}

} // namespace

std::string errorParameter(int32_t op, int32_t code, const std::vector<std::string>& recipients,
                           const std::vector<int32_t>& numbers) {
    if (!mayReturn(op, code)) return errorSet(2);
    std::vector<int32_t> named = numbers.empty() ? std::vector<int32_t>{0} : numbers;
    // problems [0] SET OF SET { problem [0], second member [1] }
    auto problems = [](const std::string& each) { return set(explicitCtx(0, set(each))); };
    switch (code) {
    case ERR_RECIPIENT_IMPROPERLY_SPECIFIED: {
        std::string names;
        for (const std::string& r : recipients)
            names += r;
        return seq(names);
    }
    case ERR_SUBMISSION_SECURITY:
    case ERR_SECURITY:
        return integer(1); // SecurityProblem: authentication problem
    case ERR_ATTRIBUTE:    // unavailable attribute type: the subject
        return problems(set(explicitCtx(0, integer(1)) + explicitCtx(1, oid(kSubject))));
    case ERR_AUTO_ACTION_REQUEST: // auto-action type not subscribed: the auto-alert
        return problems(set(explicitCtx(0, integer(0)) + explicitCtx(1, oid({2, 6, 4, 5, 0}))));
    case ERR_DELETE: { // delete restriction problem
        std::string each;
        for (int32_t n : named)
            each += set(explicitCtx(0, integer(1)) + explicitCtx(1, integer(n)));
        return problems(each);
    }
    case ERR_FETCH_RESTRICTION: // maximum length problem, the content length allowed
        return problems(set(explicitCtx(3, integer(3)) + explicitCtx(2, integer(1024))));
    case ERR_RANGE:
        return set(explicitCtx(0, integer(0))); // reversed
    case ERR_SERVICE:
        return errorSet(2); // unwilling to perform
    case ERR_SEQUENCE_NUMBER:
        return sequenceNumberError(named);
    default:
        // invalid-parameters and the submission errors without a parameter
        // of their own
        return null();
    }
}

std::string hostileSubject() {
    std::string s = "Subject\r\nX-Injected: yes\r\n\x01\x07\x1b[2J\t";
    s += std::string(5000, 'S');
    return s;
}

std::string hostileSurname() {
    return "Evil\r\nName\x01\x7f" + std::string(300, 'N');
}

Responder::Responder(MessageStore& store) : store_(store) {}

Reply Responder::associate(std::string_view aarq) {
    Reply reply;
    mailbox_ = nullptr;
    echoing_ = false;
    operations_ = fetches_ = 0;
    std::string name, pw, bindElement;
    bool contextOk = false, haveBind = false;
    try {
        Reader top(aarq);
        Element apdu;
        if (!top.take(APPLICATION, 0, apdu)) throw AsnError("not an AARQ");
        Reader r = top.enter(apdu);
        while (!r.atEnd()) {
            Element f = r.next();
            if (f.is(CONTEXT, 1)) {
                contextOk = toOid(member(f)) == kApplicationContext;
            } else if (f.is(CONTEXT, 30)) {
                Element ext = member(f);
                Reader er(ext.contents);
                while (!er.atEnd()) {
                    Element part = er.next();
                    if (!part.is(CONTEXT, 0)) continue;
                    Element bind = member(part); // [16] { SET }
                    bindElement = std::string(bind.whole);
                    if (faults.echoArguments) continue;
                    Element arg = bind.is(CONTEXT, 16) ? member(bind) : bind;
                    if (!arg.is(UNIVERSAL, SET)) throw AsnError("bind argument is not a SET");
                    Reader br(arg.contents);
                    while (!br.atEnd()) {
                        Element m = br.next();
                        if (m.is(APPLICATION, 0))
                            name = std::string(m.whole);
                        else if (m.is(CONTEXT, 0))
                            name = std::string(member(m).whole);
                        else if (m.is(CONTEXT, 2))
                            pw = password(m);
                    }
                    haveBind = true;
                }
            }
        }
    } catch (const AsnError& e) {
        reply.apdus.push_back({CTX_ACSE, abrt()});
        reply.aborted = true;
        reply.diagnostic = e.what();
        return reply;
    }
    if (faults.echoArguments) {
        const std::string answer =
            faults.echoBind ? bindElement
                            : cons(CONTEXT, 17, set(explicitCtx(2, text(responderCredentials))));
        reply.apdus.push_back({CTX_ACSE, aare(0, 0, answer)});
        reply.accepted = echoing_ = true;
        return reply;
    }
    if (!contextOk) {
        // Application context name not supported.
        reply.apdus.push_back({CTX_ACSE, aare(1, 2, "")});
        return reply;
    }
    int32_t error = BIND_OK;
    if (faults.refuseBind) {
        error = faults.refuseBindError;
    } else if (!haveBind || (name.empty() && faults.strangerMailbox.empty())) {
        error = BIND_AUTHENTICATION_ERROR;
    } else {
        error = store_.checkBind(name, pw, &mailbox_);
    }
    if (error == BIND_AUTHENTICATION_ERROR && haveBind && !faults.strangerMailbox.empty() &&
        !faults.refuseBind) {
        Mailbox* named = nullptr;
        try {
            named = store_.findMailbox(name);
        } catch (const AsnError&) {
            named = nullptr;
        }
        Mailbox* box = named ? nullptr : store_.findAddress(faults.strangerMailbox);
        if (box && box->password == pw) {
            mailbox_ = box;
            error = BIND_OK;
        }
    }
    if (error != BIND_OK) {
        mailbox_ = nullptr;
        reply.apdus.push_back(
            {CTX_ACSE, aare(1, 1, cons(CONTEXT, 18, integer(error, UNIVERSAL, ENUMERATED)))});
        return reply;
    }
    std::string result = set(explicitCtx(2, text(responderCredentials)));
    reply.apdus.push_back({CTX_ACSE, aare(0, 0, cons(CONTEXT, 17, result))});
    reply.accepted = true;
    return reply;
}

Reply Responder::data(int32_t contextId, std::string_view apdu) {
    Reply reply;
    Element first;
    bool parsed = false;
    try {
        parsed = Reader(apdu).peek(first);
    } catch (const AsnError&) {
        parsed = false;
    }
    if (parsed && first.is(APPLICATION, 2)) { // RLRQ
        reply.apdus.push_back({contextId, cons(APPLICATION, 3, integer(0, CONTEXT, 0))});
        reply.released = true;
        mailbox_ = nullptr;
        echoing_ = false;
        return reply;
    }
    if (parsed && first.is(APPLICATION, 4)) { // ABRT from the client: nothing to answer
        reply.aborted = true;
        mailbox_ = nullptr;
        echoing_ = false;
        return reply;
    }
    const bool associated = mailbox_ || echoing_;
    if (parsed && associated && first.is(CONTEXT, 4)) {
        // The client rejects one of our answers: the operation is over,
        // the association goes on.
        ++rejectsReceived_;
        return reply;
    }
    if (!parsed || !associated || !first.is(CONTEXT, 1)) {
        // Not an operation of an association that is bound.
        reply.apdus.push_back({CTX_ACSE, abrt()});
        reply.aborted = true;
        reply.diagnostic = !parsed       ? "not an APDU"
                           : !associated ? "no bound association"
                                         : "not an invocation";
        mailbox_ = nullptr;
        echoing_ = false;
        return reply;
    }
    return invoke(contextId, apdu);
}

// The parameter of the scripted error: the recipients it names are the
// submission's own.
std::string Responder::scriptedError(int32_t op, std::string_view argument) {
    const int32_t code = faults.failErrorCode;
    std::vector<std::string> recipients;
    std::vector<int32_t> numbers;
    try {
        if (op == OP_SUBMISSION && code == ERR_RECIPIENT_IMPROPERLY_SPECIFIED) {
            Submission s = readSubmission(argument);
            for (size_t i = 0; i < s.recipients.size(); ++i) {
                const auto& named = faults.refusedRecipients;
                if (named.empty() ||
                    std::find(named.begin(), named.end(), static_cast<int>(i + 1)) != named.end())
                    recipients.push_back(s.recipients[i].orName);
            }
        } else if (op == OP_DELETE) {
            numbers = deleteNumbers(*mailbox_, argument);
        } else if (op == OP_FETCH) {
            Reader r = argumentSet(argument);
            while (!r.atEnd()) {
                Element f = r.next();
                if (f.is(CONTEXT, 2)) numbers.push_back(memberInteger(f));
            }
        }
    } catch (const AsnError&) {
        // An argument the store cannot read names nothing.
    }
    return errorParameter(op, code, recipients, numbers);
}

Reply Responder::invoke(int32_t contextId, std::string_view apdu) {
    Reply reply;
    RoseApdu rose;
    RoseApdu_init(&rose);
    MbufScratch in;
    fillMbuf(in.get(), apdu);
    ErrWord err = 0;
    ErrWord code = Err_protect([&] { Rose_getInvoke(in.get(), &rose, err); });
    if (code != 0 || !rose.valid) {
        RoseApdu_free(&rose);
        reply.apdus.push_back({contextId, rorj(std::nullopt, 0, REJECT_GENERAL_BADLY_STRUCTURED)});
        return reply;
    }
    int32_t invokeId = rose.invokeId, op = rose.operationCode;
    std::string argument = bytesOf(&rose.argument);
    RoseApdu_free(&rose);
    ++operations_;
    if (echoing_) {
        reply.apdus.push_back({contextId, rors(invokeId, op, argument)});
        return reply;
    }
    if (op == OP_FETCH && ++fetches_ == faults.abortInFetch) {
        reply.apdus.push_back({CTX_ACSE, abrt()});
        reply.aborted = true;
        mailbox_ = nullptr;
        return reply;
    }
    if (operations_ == faults.malformedOperation &&
        faults.malformedKind != MalformedAnswer::TrailingMember) {
        reply.apdus.push_back({contextId, malformed(faults.malformedKind, invokeId, op)});
        return reply;
    }
    if (operations_ == faults.failOperation) {
        reply.apdus.push_back(
            {contextId, roer(invokeId, faults.failErrorCode, scriptedError(op, argument))});
        return reply;
    }
    bool known = op == OP_SUBMISSION || (op >= OP_SUMMARIZE && op <= OP_REGISTER_MS);
    if (!known) {
        reply.apdus.push_back({contextId, rorj(invokeId, 1, REJECT_INVOKE_UNRECOGNISED)});
        return reply;
    }
    try {
        std::string result = operation(op, argument);
        if (operations_ == faults.malformedOperation) {
            Element e;
            if (Reader(result).peek(e) && e.constructed)
                result = tlv(e.cls, true, e.number,
                             std::string(e.contents) + cons(CONTEXT, 29, integer(1)));
        }
        reply.apdus.push_back({contextId, rors(invokeId, op, result)});
    } catch (const OpError& e) {
        reply.apdus.push_back({contextId, roer(invokeId, e.code, e.parameter)});
    } catch (const AsnError&) {
        reply.apdus.push_back({contextId, rorj(invokeId, 1, REJECT_INVOKE_MISTYPED)});
    }
    return reply;
}

std::string Responder::operation(int32_t op, std::string_view argument) {
    Mailbox& box = *mailbox_;
    switch (op) {
    case OP_SUBMISSION: {
        Submission s = readSubmission(argument);
        if (s.recipients.empty()) throw OpError{ERR_INVALID_PARAMETERS, null()};
        // The originator is the bound user, whatever the envelope names.
        if (!s.originatorName.empty() && !sameOrName(s.originatorName, box.orName))
            throw OpError{ERR_ORIGINATOR_INVALID, null()};
        const size_t before = box.entries.size();
        SubmissionOutcome out = store_.submit(box, s);
        ++submissions_;
        if (submissions_ == faults.hostileMessage && box.entries.size() > before)
            for (size_t i = before; i < box.entries.size(); ++i)
                if (box.entries[i].entryType == ENTRY_DELIVERED_MESSAGE)
                    box.entries[i].content =
                        std::string("\xA0\x84\x7F\xFF\xFF\xFF\x31\x00\x16\x01\x78", 11);
        if (submissions_ == faults.forwardDeeper && box.entries.size() > before)
            for (size_t i = before; i < box.entries.size(); ++i)
                if (box.entries[i].entryType == ENTRY_DELIVERED_MESSAGE)
                    box.entries[i].content = forwarding(box.entries[i].content);
        return set(out.mtsIdentifier + text(out.submissionTime, CONTEXT, 0));
    }
    case OP_SUMMARIZE: {
        Reader r = argumentSet(argument);
        Selector sel;
        while (!r.atEnd()) {
            Element f = r.next();
            if (f.is(CONTEXT, 0) || f.is(CONTEXT, 1)) sel = readSelector(f);
        }
        auto entries = select(box, sel);
        std::string c = explicitCtx(1, integer(static_cast<int64_t>(entries.size())));
        if (!entries.empty())
            c += explicitCtx(2, seq(explicitCtx(0, integer(entries.front()->sequenceNumber)) +
                                    explicitCtx(1, integer(entries.back()->sequenceNumber))));
        return set(c);
    }
    case OP_LIST:
    case OP_FETCH: {
        Reader r = argumentSet(argument);
        std::optional<Selector> sel;
        std::optional<int32_t> number;
        std::vector<std::vector<int>> types;
        while (!r.atEnd()) {
            Element f = r.next();
            if (f.is(CONTEXT, 1) || (op == OP_LIST && f.is(CONTEXT, 0)))
                sel = readSelector(f);
            else if (op == OP_FETCH && f.is(CONTEXT, 2))
                number = memberInteger(f);
            else if (f.is(CONTEXT, 3))
                types = requestedTypes(f);
        }
        if (op == OP_LIST) {
            if (!sel) throw AsnError("list without a selector");
            auto entries = select(box, *sel);
            std::string next;
            if (sel->limit > 0 && entries.size() > static_cast<size_t>(sel->limit)) {
                next = explicitCtx(0, integer(entries[sel->limit]->sequenceNumber));
                entries.resize(sel->limit);
            }
            std::string list;
            for (StoredEntry* e : entries) {
                list += entryInformation(*e, types, faults.hostileTexts, mailbox_->orName);
                if (e->status == ENTRY_NEW) e->status = ENTRY_LISTED;
            }
            return set(next + (list.empty() ? "" : explicitCtx(1, seq(list))));
        }
        StoredEntry* entry = nullptr;
        std::string rest;
        if (number) {
            entry = box.find(*number);
            if (!entry) throw OpError{ERR_SEQUENCE_NUMBER, sequenceNumberError({*number})};
        } else {
            if (!sel) throw AsnError("fetch without a selector or a sequence number");
            auto entries = select(box, *sel);
            if (entries.empty()) throw OpError{ERR_SEQUENCE_NUMBER, sequenceNumberError({0})};
            entry = entries.front();
            std::string numbers;
            for (size_t i = 1; i < entries.size(); ++i)
                numbers += integer(entries[i]->sequenceNumber);
            if (!numbers.empty()) rest = explicitCtx(1, seq(numbers));
        }
        std::string info = entryInformation(*entry, types, faults.hostileTexts, mailbox_->orName);
        entry->status = ENTRY_PROCESSED;
        ++box.fetched;
        if (faults.fetchNextSame || faults.fetchNext != 0)
            rest = explicitCtx(
                2, integer(faults.fetchNextSame ? entry->sequenceNumber : faults.fetchNext));
        return set(explicitCtx(0, info) + rest);
    }
    case OP_DELETE: {
        std::vector<int32_t> numbers = deleteNumbers(box, argument);
        std::vector<int32_t> unknown;
        for (int32_t n : numbers)
            if (!box.find(n)) unknown.push_back(n);
        // Nothing is deleted when one of the numbers is unknown.
        if (!unknown.empty()) throw OpError{ERR_SEQUENCE_NUMBER, sequenceNumberError(unknown)};
        auto& es = box.entries;
        es.erase(std::remove_if(es.begin(), es.end(),
                                [&](const StoredEntry& e) {
                                    return std::find(numbers.begin(), numbers.end(),
                                                     e.sequenceNumber) != numbers.end();
                                }),
                 es.end());
        box.deleted += static_cast<int>(numbers.size());
        return null();
    }
    case OP_REGISTER_MS: {
        if (argument.empty()) return null();
        Reader r = argumentSet(argument);
        std::optional<std::string> oldPw, newPw;
        while (!r.atEnd()) {
            Element f = r.next();
            if (!f.is(CONTEXT, 4)) continue;
            Element change = member(f);
            Reader cr(change.contents);
            while (!cr.atEnd()) {
                Element m = cr.next();
                if (m.is(CONTEXT, 0))
                    oldPw = password(m);
                else if (m.is(CONTEXT, 1))
                    newPw = password(m);
            }
        }
        if (newPw) {
            // The old password must be given and be right.
            if (!oldPw || *oldPw != box.password)
                throw OpError{ERR_SECURITY, errorParameter(OP_REGISTER_MS, ERR_SECURITY, {}, {})};
            if (newPw->empty()) throw OpError{ERR_INVALID_PARAMETERS, null()};
            box.password = *newPw;
        }
        return null();
    }
    }
    throw AsnError("operation");
}

} // namespace simstore

bool simstore::malformedAnswerKind(const std::string& name, MalformedAnswer* kind) {
    static const std::pair<const char*, MalformedAnswer> names[] = {
        {"garbage", MalformedAnswer::Garbage},
        {"short-length", MalformedAnswer::ShortLength},
        {"deep-nesting", MalformedAnswer::DeepNesting},
        {"unknown-invoke-id", MalformedAnswer::UnknownInvokeId},
        {"wrong-tag", MalformedAnswer::WrongTag},
        {"trailing-member", MalformedAnswer::TrailingMember}};
    for (const auto& [text, k] : names)
        if (name == text) {
            *kind = k;
            return true;
        }
    return false;
}
