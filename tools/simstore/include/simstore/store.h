// The message store of the simulated remote peer: one mailbox per user
// (O/R name and password), entries with sequence numbers and a status,
// submission to local mailboxes with delivery and non-delivery reports.
// Byte strings hold BER encodings; O/R names are the whole [APPLICATION 0]
// element.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace simstore {

enum EntryStatus : int32_t { ENTRY_NEW = 0, ENTRY_LISTED = 1, ENTRY_PROCESSED = 2 };
enum EntryType : int32_t { ENTRY_DELIVERED_MESSAGE = 0, ENTRY_DELIVERED_REPORT = 1 };
// The kind of interpersonal content: message, receipt or non-receipt notification.
enum IpmEntryType : int32_t { IPM_MESSAGE = 0, IPM_RN = 1, IPM_NRN = 2, IPM_NONE = -1 };

// Bind errors of the MS-bind (ENUMERATED).
// Bind problems of the message store (X.413 and X.411 numbering).
enum BindError : int32_t {
    BIND_AUTHENTICATION_ERROR = 0,
    BIND_UNACCEPTABLE_SECURITY_CONTEXT = 1,
    BIND_UNABLE_TO_ESTABLISH_ASSOCIATION = 2,
    BIND_EXTENSION_PROBLEM = 3,
    BIND_INADEQUATE_ASSOCIATION_CONFIDENTIALITY = 4,
    BIND_OK = -1
};

struct StoredEntry {
    int32_t sequenceNumber = 0;
    int32_t entryType = ENTRY_DELIVERED_MESSAGE;
    int32_t status = ENTRY_NEW;
    int32_t ipmEntryType = IPM_NONE;
    int32_t contentType = 2;
    int32_t priority = 0;
    std::string content;        // the encoded IPM or IPN
    std::string originatorName; // O/R name of the message's originator (for reports: the store's)
    std::string submissionTime; // UTCTime texts
    std::string deliveryTime;
    std::string mtsIdentifier; // [APPLICATION 4] element of the message or of the report's subject
    std::string thisIpm;       // IPM identifier element [APPLICATION 11] (messages)
    std::string p2Originator;  // O/R descriptor element (messages)
    std::string subject;       // subject text (messages)
    std::string report;        // report fields SET (reports)
};

struct Mailbox {
    std::string address; // O/R address text as given
    std::string orName;  // encoded
    std::string password;
    std::vector<StoredEntry> entries;
    int32_t nextSequenceNumber = 1;
    int delivered = 0, fetched = 0, deleted = 0; // what happened to the mailbox in this run
    StoredEntry* find(int32_t sequenceNumber);
};

// One recipient of a submission: the encoded name and its report request
// (originator-report-request bits: "00010" report, "00001" non-delivery only).
struct SubmittedRecipient {
    std::string orName;
    std::string reportRequest;
};

struct Submission {
    std::string originatorName;
    int32_t contentType = 2;
    std::string contentIdentifier;
    int32_t priority = 0;
    std::vector<SubmittedRecipient> recipients;
    std::string content;
};

struct SubmissionOutcome {
    std::string mtsIdentifier; // [APPLICATION 4] element
    std::string submissionTime;
    int delivered = 0;
    int reportsGenerated = 0;
};

// Non-delivery reasons and diagnostics that the store reports (X.411).
constexpr int32_t NDR_UNABLE_TO_TRANSFER = 0;
constexpr int32_t NDR_DIAG_UNRECOGNISED_OR_NAME = 0;

class MessageStore {
  public:
    MessageStore();
    // The O/R address in its text form ("G=Anna;S=Berg;A= ;C=SE").
    Mailbox& addMailbox(const std::string& address, const std::string& password);
    // The mailbox of an encoded O/R name (compared field by field, case
    // ignored); nullptr when there is none.
    Mailbox* findMailbox(const std::string& orName);
    Mailbox* findAddress(const std::string& address);
    // Every mailbox, in the order they were added.
    std::vector<const Mailbox*> mailboxes() const {
        std::vector<const Mailbox*> out;
        for (const auto& b : boxes_)
            out.push_back(&b);
        return out;
    }
    // BIND_OK when the name and password match a mailbox.
    int32_t checkBind(const std::string& orName, const std::string& password, Mailbox** mailbox);
    // Delivers to every local recipient; reports go to the sender's mailbox.
    SubmissionOutcome submit(Mailbox& sender, const Submission& submission);
    // Adds an entry as delivered (status new); answers its sequence number.
    int32_t deliver(Mailbox& box, StoredEntry entry);
    // The current time as UTCTime text; tests set a fixed clock.
    std::function<std::string()> clock;
    // Country, ADMD and PRMD of the store's MTS identifiers and its own name.
    std::string country = "SE", admd = " ", prmd = "SIMSTORE";
    std::string storeName; // encoded O/R name of the store's MTA, originator of reports

  private:
    std::string nextMtsIdentifier();
    std::deque<Mailbox> boxes_;
    int32_t nextLocalId_ = 1;
};

// Builds the entry of a delivered message from its content (heading
// attributes are taken from an IPM; the IPN kind from an IPN).
StoredEntry makeMessageEntry(const std::string& content, int32_t contentType,
                             const std::string& originatorName, int32_t priority,
                             const std::string& mtsIdentifier, const std::string& submissionTime);

} // namespace simstore
