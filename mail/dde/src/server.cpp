// The server's tables, its own System topic and the lookup of one
// transaction.
#include <cctype>

#include "mail/dde.h"

namespace mail::dde {
namespace {

// Answers DDE transactions from two tables: the program's own and a built-in one with the System
// topic. Handle sends a wildcard connect to WildConnect and tries other known types with Lookup,
// first in the built-in table and then in the program's. The built-in handlers compose their lists
// from the program table at the time of the request. NumberFormats has to run before formats are
// compared, since Lookup matches by number and not by name. The program table is held by pointer
// and must outlive the server.
constexpr char kSystem[] = "System";
constexpr char kTopics[] = "Topics";
constexpr char kSysItems[] = "SysItems";
constexpr char kFormats[] = "Formats";
constexpr char kTopicItemList[] = "TopicItemList";
constexpr char kText[] = "TEXT";

struct NamedFormat {
    const char* name;
    uint16_t number;
};
constexpr NamedFormat kStandardFormats[] = {
    {"TEXT", CfText},       {"BITMAP", CfBitmap}, {"METAFILEPICT", CfMetafilePict},
    {"SYLK", CfSylk},       {"DIF", CfDif},       {"TIFF", CfTiff},
    {"OEMTEXT", CfOemText}, {"DIB", CfDib},       {"PALETTE", CfPalette},
};

// A list of names separated by TAB, the final separator dropped.
std::string Joined(const std::vector<std::string>& names) {
    std::string out;
    for (const std::string& n : names) {
        // An empty result means no name has been added yet, which holds because the callers pass
        // no empty names.
        if (!out.empty()) out += '\t';
        out += n;
    }
    return out;
}

// Keeps the first spelling of a name and ignores case for later ones. Empty names are left out, so
// the item that takes executes does not show up in the lists.
void AddNameOnce(std::vector<std::string>& names, const std::string& name) {
    if (name.empty()) return;
    for (const std::string& n : names)
        if (SameName(n, name)) return;
    names.push_back(name);
}

bool IsRequest(TransactionType t) {
    return t == TransactionType::Request || t == TransactionType::AdviseRequest;
}

Answer DataAnswer(const std::string& text) {
    Answer a;
    a.kind = Answer::Kind::Data;
    a.data = TextData(text);
    return a;
}

} // namespace

// The match is exact, unlike SameName: "text" gives CfNone and is then left to the registering
// function.
uint16_t StandardFormatNumber(const std::string& name) {
    for (const NamedFormat& f : kStandardFormats)
        if (name == f.name) return f.number;
    return CfNone;
}

// Compares byte by byte through tolower. The casts to unsigned char are needed because a negative
// char is not a valid argument for it.
bool SameName(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// The NUL is part of the data, so an empty text is one byte long and not zero.
Bytes TextData(const std::string& text) {
    Bytes b(text.begin(), text.end());
    b.push_back(0);
    return b;
}

// System is named once and at the end, whether or not the program has a System topic of its own.
std::string TopicsList(const DdeServiceRecord& program) {
    std::vector<std::string> names;
    for (const DdeTopicRecord& t : program.topics)
        if (!SameName(t.name, kSystem)) AddNameOnce(names, t.name);
    names.push_back(kSystem);
    return Joined(names);
}

// Lists the topic's own items first, then those of the program's System topic, then the three list
// items that Lookup offers on program topics. A name met twice stays at its first place.
std::string ItemList(const DdeTopicRecord& topic, bool programTopic,
                     const DdeTopicRecord* programSystem) {
    std::vector<std::string> names;
    for (const DdeItemRecord& i : topic.items)
        AddNameOnce(names, i.name);
    if (programSystem)
        for (const DdeItemRecord& i : programSystem->items)
            AddNameOnce(names, i.name);
    if (programTopic)
        for (const char* n : {kSysItems, kTopicItemList, kFormats})
            AddNameOnce(names, n);
    return Joined(names);
}

// Compares whole entries between TABs, with case, so "EXT" is added to a list that holds "TEXT".
void AddItemNameOnce(std::string& list, const std::string& name) {
    size_t start = 0;
    // The last entry ends at list.size(), and start then becomes size + 1, which ends the loop.
    while (start <= list.size()) {
        size_t end = list.find('\t', start);
        if (end == std::string::npos) end = list.size();
        if (list.compare(start, end - start, name) == 0) return;
        start = end + 1;
    }
    if (!list.empty()) list += '\t';
    list += name;
}

std::string TopicFormatsList(const DdeTopicRecord& topic) {
    // TEXT leads the list even when no item has it, because the list items themselves are served
    // as text.
    std::string list = kText;
    for (const DdeItemRecord& i : topic.items)
        for (const DdeFormatRecord& f : i.formats)
            AddItemNameOnce(list, f.name);
    return list;
}

std::string FormatsList(const DdeServiceRecord& program) {
    std::string list = kText;
    for (const DdeTopicRecord& t : program.topics)
        for (const DdeItemRecord& i : t.items)
            for (const DdeFormatRecord& f : i.formats)
                AddItemNameOnce(list, f.name);
    return list;
}

DdeServer::DdeServer(DdeServiceRecord* program) : program_(program) {
    const DdeServiceRecord* prog = program_;
    auto text = [](RequestHandler h) {
        DdeItemRecord item;
        // Without a data handler, a poke to a built-in item is answered False.
        item.formats.push_back(DdeFormatRecord{kText, CfText, nullptr, std::move(h)});
        return item;
    };
    DdeTopicRecord system;
    system.name = kSystem;
    auto add = [&](const char* name, RequestHandler h) {
        DdeItemRecord item = text(std::move(h));
        item.name = name;
        system.items.push_back(std::move(item));
    };
    add(kTopics, [prog](Bytes& d) {
        d = TextData(TopicsList(*prog));
        return true;
    });
    // The item list of the System topic covers the program's System items.
    auto systemItems = [this, prog](Bytes& d) {
        const DdeTopicRecord* programSystem = nullptr;
        for (const DdeTopicRecord& t : prog->topics)
            if (SameName(t.name, kSystem)) programSystem = &t;
        // The built-in System topic already holds its list items, hence false; the program's
        // System items, such as a help item, follow them.
        d = TextData(ItemList(own_.topics.front(), false, programSystem));
        return true;
    };
    add(kSysItems, systemItems);
    add(kFormats, [prog](Bytes& d) {
        d = TextData(FormatsList(*prog));
        return true;
    });
    // Shares the handler of SysItems, so both names give the same list. The order of these calls
    // is the order in which clients see the names.
    add(kTopicItemList, systemItems);
    own_.topics.push_back(std::move(system));
}

// Numbers both tables. A name that is not standard stays at CfNone when no registering function is
// given.
void DdeServer::NumberFormats(const std::function<uint16_t(const std::string&)>& registerFormat) {
    for (DdeServiceRecord* table : {&own_, program_})
        for (DdeTopicRecord& t : table->topics)
            for (DdeItemRecord& i : t.items)
                for (DdeFormatRecord& f : i.formats) {
                    f.number = StandardFormatNumber(f.name);
                    if (f.number == CfNone && registerFormat) f.number = registerFormat(f.name);
                }
}

// Another service name gives False, while an unknown topic of this service gives Pairs with an
// empty list. An empty service or topic in the transaction matches any.
Answer DdeServer::WildConnect(const Transaction& t) const {
    Answer a;
    a.kind = Answer::Kind::Pairs;
    if (!t.service.empty() && !SameName(t.service, program_->name)) {
        a.kind = Answer::Kind::False;
        return a;
    }
    // Only pairs of the topic asked for, when one was.
    if (t.topic.empty() || SameName(t.topic, kSystem))
        a.pairs.emplace_back(program_->name, kSystem);
    for (const DdeTopicRecord& topic : program_->topics) {
        // The System pair is already added above, so a program topic of that name must not add a
        // second one.
        if (SameName(topic.name, kSystem)) continue;
        if (t.topic.empty() || SameName(t.topic, topic.name))
            a.pairs.emplace_back(program_->name, topic.name);
    }
    return a;
}

// Returns true once the table has settled the answer, even when that answer is a refusal. False
// leaves the transaction to the next table, so an item missing from one System topic can still be
// found in the other.
bool DdeServer::Lookup(const DdeServiceRecord& table, bool programTable, const Transaction& t,
                       Answer* answer) const {
    for (const DdeTopicRecord& topic : table.topics) {
        if (!SameName(topic.name, t.topic)) continue;
        // A connect needs just the topic; no item or format is looked at.
        if (t.type == TransactionType::Connect) {
            answer->kind = Answer::Kind::True;
            return true;
        }
        for (const DdeItemRecord& item : topic.items) {
            if (!SameName(item.name, t.item)) continue;
            switch (t.type) {
            case TransactionType::AdviseStart:
                // The format is not checked here; it counts when the data is requested.
                answer->kind = Answer::Kind::True;
                return true;
            case TransactionType::Execute: {
                // An item without an execute handler refuses the command, which also ends the
                // search.
                ExecuteAnswer r =
                    item.execute ? item.execute(t.data, t.size) : ExecuteAnswer::NotProcessed;
                answer->kind = r == ExecuteAnswer::Acknowledged ? Answer::Kind::Ack
                               : r == ExecuteAnswer::Busy       ? Answer::Kind::Busy
                                                                : Answer::Kind::False;
                return true;
            }
            default:
                break;
            }
            for (const DdeFormatRecord& f : item.formats) {
                if (f.number != t.format) continue;
                // The refusal stands unless the handler exists and succeeds. A request handler
                // that returns false therefore sends no data, even if it filled some.
                answer->kind = Answer::Kind::False;
                if (IsRequest(t.type)) {
                    Bytes data;
                    if (f.request && f.request(data)) {
                        answer->kind = Answer::Kind::Data;
                        answer->data = std::move(data);
                    }
                } else if (t.type == TransactionType::Poke ||
                           t.type == TransactionType::AdviseData) {
                    if (f.data && f.data(t.data, t.size)) {
                        answer->kind = Answer::Kind::Ack;
                        // Tells the callback to notify the advise loops on this item, since its
                        // value has been taken over.
                        answer->postAdvise = true;
                    }
                }
                return true;
            }
        }
        // Reached when no item of that name and format answered above, so an item the program
        // defines itself takes precedence over these generated lists.
        if (IsRequest(t.type) && t.format == CfText && programTable) {
            if (SameName(t.item, kSysItems) || SameName(t.item, kTopicItemList)) {
                *answer = DataAnswer(ItemList(topic, !SameName(topic.name, kSystem)));
                return true;
            }
            if (SameName(t.item, kFormats)) {
                *answer = DataAnswer(TopicFormatsList(topic));
                return true;
            }
        }
    }
    return false;
}

Answer DdeServer::Handle(const Transaction& t) const {
    if (t.type == TransactionType::WildConnect) return WildConnect(t);
    if (t.type == TransactionType::Other) return Answer{};
    Answer a;
    // The built-in table goes first: a request for Topics on System is answered here, while an
    // execute on System finds no item with an empty name and goes on to the program's table.
    if (Lookup(own_, false, t, &a)) return a;
    if (Lookup(*program_, true, t, &a)) return a;
    return Answer{};
}

} // namespace mail::dde
