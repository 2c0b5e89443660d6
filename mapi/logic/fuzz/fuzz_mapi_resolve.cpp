// A caller's recipient text against an address book and a forms file made
// from the same input, and the message block of what it resolved to.
#include "mapi/message_block.h"
#include "mapi/resolve.h"
#include "mapi/rules.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

// The fuzzer's own scratch directory, removed when the run ends.
const std::filesystem::path& scratch() {
    static const std::filesystem::path* dir = [] {
        auto* d = new std::filesystem::path(std::filesystem::temp_directory_path() /
                                            ("fuzz_mapi_resolve_" + std::to_string(getpid())));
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
    // input = recipient text NUL address-book body NUL forms body
    size_t a = input.find('\0');
    size_t b = a == std::string::npos ? std::string::npos : input.find('\0', a + 1);
    const std::string text = input.substr(0, a);
    const std::string book =
        a == std::string::npos ? "" : input.substr(a + 1, b == std::string::npos ? b : b - a - 1);
    const std::string forms = b == std::string::npos ? "" : input.substr(b + 1);

    mapi::ResolveContext context;
    context.addressFile = (scratch() / "ADDRESS.INI").string();
    context.formsFile = (scratch() / "FORMS.INI").string();
    write(context.addressFile, "[Addresses]\n" + book);
    write(context.formsFile, "[EN.Content]\nF=\n[EN.F]\n" + forms);

    std::vector<mapi::ResolvedAddress> resolved;
    mapi::Resolution r = mapi::ResolveRecipientText(text, "name", context, &resolved);
    if (r.result != mapi::SuccessSuccess && r.result != mapi::MapiEUnknownRecipient) std::abort();

    mapi::MessageData d;
    d.subject = mapi::SplitStoredSubject(text).subject;
    for (const mapi::ResolvedAddress& x : resolved) {
        mapi::RecipientTexts t = mapi::StoredRecipientTexts(x.address, x.name);
        d.recipients.push_back({mapi::MapiTo, t.display, t.address});
    }
    mapi::MapiMessage* m = nullptr;
    if (mapi::BuildMessageBlock(d, mapi::HeapAllocator(), &m) == mapi::SuccessSuccess) {
        if (m->nRecipCount != d.recipients.size()) std::abort();
        mapi::HeapAllocator().release(m);
    }
    return 0;
}
