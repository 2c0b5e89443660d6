// The message-store side of a P7 association above the presentation layer:
// takes the AARQ and the APDUs that arrive as presentation user data and
// answers with AARE, RORS, ROER, RORJ, RLRE or ABRT. Scripted faults make
// it refuse, fail, abort or return hostile texts.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "simstore/store.h"

namespace simstore {

// Presentation contexts of the association.
enum : int32_t { CTX_ACSE = 1, CTX_SUBMISSION = 3, CTX_MS = 5, CTX_BIND = 9 };

// Operation and error codes of the message store.
enum : int32_t {
    OP_SUBMISSION = 3,
    OP_SUMMARIZE = 20,
    OP_LIST = 21,
    OP_FETCH = 22,
    OP_DELETE = 23,
    OP_REGISTER_MS = 24
};
// Errors of a submission.
enum : int32_t {
    ERR_SUBMISSION_CONTROL_VIOLATED = 1,
    ERR_ORIGINATOR_INVALID = 2,
    ERR_RECIPIENT_IMPROPERLY_SPECIFIED = 3,
    ERR_ELEMENT_OF_SERVICE_NOT_SUBSCRIBED = 4,
    ERR_INCONSISTENT_REQUEST = 11,
    ERR_SUBMISSION_SECURITY = 12,
    ERR_UNSUPPORTED_CRITICAL_FUNCTION = 13,
    ERR_REMOTE_BIND = 15
};
// Errors of the message-store operations.
enum : int32_t {
    ERR_ATTRIBUTE = 21,
    ERR_AUTO_ACTION_REQUEST = 22,
    ERR_DELETE = 23,
    ERR_FETCH_RESTRICTION = 24,
    ERR_RANGE = 25,
    ERR_SECURITY = 26,
    ERR_SERVICE = 27,
    ERR_SEQUENCE_NUMBER = 28,
    ERR_INVALID_PARAMETERS = 29
};
// ROSE reject problems.
enum : int32_t {
    REJECT_GENERAL_BADLY_STRUCTURED = 2,
    REJECT_INVOKE_UNRECOGNISED = 1,
    REJECT_INVOKE_MISTYPED = 2
};

// Kinds of answer that a client cannot take: an element that is no ROSE APDU,
// a result whose length runs past its value, 100,000 nested elements, the
// result of an invoke identifier that is not outstanding, a result of the
// right invocation whose value has the wrong tag.
// TrailingMember: the operation's own result, with a member its result
// does not have after the last one (after a fetched message's content).
enum class MalformedAnswer {
    Garbage,
    ShortLength,
    DeepNesting,
    UnknownInvokeId,
    WrongTag,
    TrailingMember
};
bool malformedAnswerKind(const std::string& name, MalformedAnswer* kind);

struct Faults {
    bool refuseBind = false;
    // A bind whose initiator names no mailbox logs on to the mailbox of
    // this O/R address instead, its password checked (empty: none does).
    std::string strangerMailbox;
    int32_t refuseBindError = BIND_UNABLE_TO_ESTABLISH_ASSOCIATION;
    int failOperation = 0; // the nth operation of the association (1 first) gets an error
    int32_t failErrorCode = ERR_SERVICE;
    // Positions (1 first) of the submission's recipients that a scripted
    // recipient-improperly-specified names; every recipient when empty.
    std::vector<int> refusedRecipients;
    int abortInFetch = 0;      // the nth fetch is answered with an abort
    bool hostileTexts = false; // subjects and names with control characters and very long values
    // The nth operation of the association (1 first) is answered with a
    // well-framed value that does not decode, of this kind, in place of its
    // result.
    int malformedOperation = 0;
    MalformedAnswer malformedKind = MalformedAnswer::Garbage;
    // The message of the nth submission of the association (1 first) is
    // stored for its own mailbox with a content that cannot be read: a body
    // part longer than the content.
    int hostileMessage = 0;
    // The nth submission reaches the mailbox forwarded in one more message:
    // a level of nesting more than its originator could submit (0: none).
    int forwardDeeper = 0;
    // A far side that knows nothing of the store: any association is
    // accepted, and where a result is due the argument comes back (the
    // bind's too with echoBind; else the bind gets a bind result).
    bool echoArguments = false;
    bool echoBind = false;
    // The next sequence number every fetch result names: the fetched
    // entry's own (fetchNextSame) or fetchNext when not 0.
    bool fetchNextSame = false;
    int32_t fetchNext = 0;
};

struct OutgoingApdu {
    int32_t contextId;
    std::string data;
};

struct Reply {
    std::vector<OutgoingApdu> apdus;
    bool accepted = false;  // the association was accepted (AARE result 0)
    bool released = false;  // RLRE sent: release response
    bool aborted = false;   // ABRT sent: abort
    std::string diagnostic; // why the input was refused, for the log
};

// The parameter of error code for operation op: the form of that error
// for the codes the operation may return, else SET { [0] 2 }. The
// recipients are the encoded O/R names that recipient-improperly-specified
// names; the numbers the sequence numbers a delete or sequence-number error
// names.
std::string errorParameter(int32_t op, int32_t code, const std::vector<std::string>& recipients,
                           const std::vector<int32_t>& numbers);

// The long hostile texts as they are returned.
std::string hostileSubject();
std::string hostileSurname();

class Responder {
  public:
    explicit Responder(MessageStore& store);
    Faults faults;
    std::string responderCredentials = "simstore";
    // P-CONNECT indication: the AARQ.
    Reply associate(std::string_view aarq);
    // P-DATA indication: one APDU in a presentation context.
    Reply data(int32_t contextId, std::string_view apdu);
    bool bound() const { return mailbox_ != nullptr || echoing_; }
    Mailbox* mailbox() { return mailbox_; }
    int operations() const { return operations_; }
    int rejectsReceived() const { return rejectsReceived_; } // RORJ from the client

  private:
    Reply invoke(int32_t contextId, std::string_view apdu);
    std::string operation(int32_t op, std::string_view argument);
    std::string scriptedError(int32_t op, std::string_view argument);
    MessageStore& store_;
    Mailbox* mailbox_ = nullptr;
    int operations_ = 0;
    int fetches_ = 0;
    int submissions_ = 0;
    int rejectsReceived_ = 0;
    bool echoing_ = false; // an association accepted by echoArguments
};

} // namespace simstore
