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
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

// The fuzzer's own scratch directory, removed when the run ends (never
// destroyed itself, so that the exit handler can still name it).
const std::filesystem::path& scratch() {
    static const std::filesystem::path* dir = [] {
        auto* d = new std::filesystem::path(std::filesystem::temp_directory_path() /
                                            ("fuzz_recipients_" + std::to_string(getpid())));
        std::filesystem::create_directories(*d);
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(scratch(), ec);
        });
        return d;
    }();
    return *dir;
}

void write(const std::filesystem::path& p, const std::string& text) {
    std::ofstream(p, std::ios::binary | std::ios::trunc) << text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    // input = typed text NUL address-book body NUL forms body
    size_t a = input.find('\0');
    size_t b = a == std::string::npos ? std::string::npos : input.find('\0', a + 1);
    const std::string typed = input.substr(0, a);
    const std::string book =
        a == std::string::npos ? "" : input.substr(a + 1, b == std::string::npos ? b : b - a - 1);
    const std::string forms = b == std::string::npos ? "" : input.substr(b + 1);

    mail::RecipientContext context;
    context.addressFile = (scratch() / "ADDRESS.INI").string();
    context.formsFile = (scratch() / "FORMS.INI").string();
    write(context.addressFile, "[Addresses]\n" + book);
    write(context.formsFile, "[SE.Content]\nF=\n[SE.F]\n" + forms);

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
