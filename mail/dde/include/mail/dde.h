// The table-driven DDE server: a program describes its service as topics,
// items and clipboard formats with handler functions; the server answers
// connects, wild connects, advise starts, requests, advise requests, pokes,
// advise data and executes from the table, and adds a "System" topic of its
// own (Topics, SysItems, Formats, TopicItemList). This part knows no
// operating system: transactions arrive as names and bytes, answers leave
// as bytes. The DDEML binding (mail/dde_ddeml.h, Windows only) turns string
// and data handles into these and back.
//
// Ownership: the tables belong to the program and must outlive the server
// that points at them. Request handlers fill a buffer that the server owns;
// data and execute handlers see the transaction's bytes only for the length
// of the call.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace mail::dde {

using Bytes = std::vector<uint8_t>;

// Standard clipboard formats by name.
enum ClipboardFormat : uint16_t {
    CfNone = 0,
    CfText = 1,
    CfBitmap = 2,
    CfMetafilePict = 3,
    CfSylk = 4,
    CfDif = 5,
    CfTiff = 6,
    CfOemText = 7,
    CfDib = 8,
    CfPalette = 9,
};

// The number of a standard format name ("TEXT" 1 ... "PALETTE" 9, exact
// case); CfNone for any other name, which the binding registers.
uint16_t StandardFormatNumber(const std::string& name);

// What an execute handler answers.
enum class ExecuteAnswer { NotProcessed, Acknowledged, Busy };

// Fills data (empty on entry) with the answer; false: no answer.
using RequestHandler = std::function<bool(Bytes& data)>;
// Takes poked or advised data; true: acknowledged.
using DataHandler = std::function<bool(const uint8_t* data, size_t size)>;
using ExecuteHandler = std::function<ExecuteAnswer(const uint8_t* data, size_t size)>;

struct DdeFormatRecord {
    std::string name;
    uint16_t number = CfNone; // filled in at start
    DataHandler data;         // advise data and pokes, or none
    RequestHandler request;   // requests and advise requests, or none
};

// An item with an empty name receives the executes of its topic.
struct DdeItemRecord {
    std::string name;
    ExecuteHandler execute; // or none
    std::vector<DdeFormatRecord> formats;
};

struct DdeTopicRecord {
    std::string name;
    std::vector<DdeItemRecord> items;
};

struct DdeServiceRecord {
    std::string name; // empty only in the server's own table
    std::vector<DdeTopicRecord> topics;
};

enum class TransactionType {
    Connect,
    WildConnect,
    AdviseStart,
    Request,
    AdviseRequest,
    Poke,
    AdviseData,
    Execute,
    Other,
};

struct Transaction {
    TransactionType type = TransactionType::Other;
    std::string service; // wild connect: empty for any
    std::string topic;   // wild connect: empty for any
    std::string item;    // empty for an execute
    uint16_t format = CfNone;
    const uint8_t* data = nullptr; // poke, advise data, execute
    size_t size = 0;
};

struct Answer {
    enum class Kind {
        Unhandled, // no table took it: the chained callback, else 0
        False,     // a table took it and answers 0
        True,      // connect, advise start
        Ack,       // poke, advise data, execute
        Busy,      // execute
        Data,      // request, advise request: data
        Pairs,     // wild connect: pairs
    };
    Kind kind = Kind::Unhandled;
    Bytes data;
    std::vector<std::pair<std::string, std::string>> pairs; // (service, topic)
    bool postAdvise = false; // after an acknowledged poke or advise data
};

// Names compare as DDE string handles do: without regard to case.
bool SameName(const std::string& a, const std::string& b);

// The lists of the System topic: names separated by a TAB, ending in NUL.
std::string TopicsList(const DdeServiceRecord& program);
std::string ItemList(const DdeTopicRecord& topic, bool programTopic,
                     const DdeTopicRecord* programSystem = nullptr);
std::string FormatsList(const DdeServiceRecord& program);
std::string TopicFormatsList(const DdeTopicRecord& topic);
// Appends name to a TAB-separated list unless it is there already.
void AddItemNameOnce(std::string& list, const std::string& name);

class DdeServer {
  public:
    // program: the program's table (kept by pointer).
    explicit DdeServer(DdeServiceRecord* program);
    DdeServer(const DdeServer&) = delete;
    DdeServer& operator=(const DdeServer&) = delete;

    // Gives every format of both tables its number: standard names by
    // StandardFormatNumber, others through registerFormat (0 when absent).
    void NumberFormats(const std::function<uint16_t(const std::string&)>& registerFormat);

    Answer Handle(const Transaction& t) const;

    const DdeServiceRecord& program() const { return *program_; }
    DdeServiceRecord& program() { return *program_; }
    const DdeServiceRecord& own() const { return own_; }
    DdeServiceRecord& own() { return own_; }

  private:
    Answer WildConnect(const Transaction& t) const;
    bool Lookup(const DdeServiceRecord& table, bool programTable, const Transaction& t,
                Answer* answer) const;

    DdeServiceRecord* program_;
    DdeServiceRecord own_;
};

// A text with its NUL as request data.
Bytes TextData(const std::string& text);

} // namespace mail::dde
