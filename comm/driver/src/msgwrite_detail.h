// Helpers shared by the message-file writers.
#pragma once
#include <string>

#include "runtime/errframe.h"
#include "runtime/mbuf.h"

namespace msgwrite {

// The buffer's bytes as one line's field, cut to max characters.
std::string text(Mbuf* b, size_t max);
// The O/R address text of an encoded O/R name; empty when it has none.
std::string orText(Mbuf* name, ErrWord& err);
// The text of an O/R descriptor: formal name and free-form suffix.
std::string descriptorText(Mbuf* descriptor, ErrWord& err);

// The lines of one header file, CR LF ended.
struct Lines {
    std::string body;
    void add(const char* keyword, const std::string& value) {
        body += std::string(keyword) + " = " + value + "\r\n";
    }
};
void ipmIdLine(Lines& l, const char* keyword, Mbuf* identifier, ErrWord& err);

} // namespace msgwrite
