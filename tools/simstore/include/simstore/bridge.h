// Between the store's byte strings and the client codecs' message buffers.
#pragma once

#include <string>
#include <string_view>

#include "runtime/mbuf.h"

namespace simstore {

std::string bytesOf(const Mbuf* buf);
void fillMbuf(Mbuf* buf, std::string_view bytes);
// The text form of an encoded O/R name; throws AsnError when it does not decode.
std::string orNameText(std::string_view encoded);
// The encoded O/R name of a text; throws AsnError when the text is not one.
std::string orNameOf(const std::string& text);
bool sameOrName(std::string_view a, std::string_view b);

} // namespace simstore
