// Typed and DDE recipient texts against an address book and a forms file
// made from the same input, the O/R fields of a decoded text, and the
// letter body's pieces and quoting.
#include "mail/address_book.h"
#include "mail/common.h"
#include "mail/forms.h"
#include "mail/letter.h"
#include "mail/orname.h"
#include "mail/recipients.h"

#include <cstdint>
#include <cstdlib>
#include <string>

#include "address_fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const address_fuzz::AddressInput in = address_fuzz::SplitAddressInput(data, size);
    const std::string& typed = in.text;
    const std::string& book = in.book;
    const std::string& forms = in.forms;

    address_fuzz::AddressFiles files = address_fuzz::WriteAddressFiles("fuzz_recipients", in, "SE");
    mail::RecipientContext context;
    context.addressFile = files.addressFile;
    context.formsFile = files.formsFile;

    std::vector<mail::RecipientRow> rows;
    mail::RecipientParse p = mail::ParseRecipientText(typed, context, &rows);
    if (p.result != 0 && p.result != ProgErrUnknownRecipient) std::abort();
    if (p.result == 0 && !p.firstUnknown.empty()) std::abort();
    for (const mail::RecipientRow& r : rows) {
        mail::StoredRecipient s = mail::StoredRecipientOf(r);
        if (s.address.size() > r.address.size()) std::abort();
    }

    mail::OrNameFields fields;
    if (mail::DecodeOrNameFields(typed, &fields) == 0) {
        mail::OrNameText text;
        (void)mail::EncodeOrNameFields(fields, &text);
    }
    (void)mail::NeedsFullOrForm(typed);
    (void)mail::FillPlaceholders(typed, {book, forms});

    std::string stored;
    for (const std::string& piece : mail::ChunkLetterBody(typed)) {
        if (piece.size() > mail::kPieceLineMax + 2) std::abort();
        stored += piece;
    }
    if (!typed.empty() && typed.find('\n') == std::string::npos && stored != typed + "\r\n")
        std::abort(); // one line comes back whole, however long
    (void)mail::QuoteText(typed);
    return 0;
}
