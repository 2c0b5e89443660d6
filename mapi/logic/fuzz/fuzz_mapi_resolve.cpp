// A caller's recipient text against an address book and a forms file made
// from the same input, and the message block of what it resolved to.
#include "mapi/message_block.h"
#include "mapi/resolve.h"
#include "mapi/rules.h"

#include <cstdint>
#include <cstdlib>
#include <string>

#include "address_fuzz_input.h"

// Drives one input through recipient resolution and then block building, with the same text also
// serving as the stored subject, and aborts when a result breaks what the headers promise, so the
// fuzzer records a crash.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const address_fuzz::AddressInput in = address_fuzz::SplitAddressInput(data, size);
    const std::string& text = in.text;

    address_fuzz::AddressFiles files =
        address_fuzz::WriteAddressFiles("fuzz_mapi_resolve", in, "EN");
    mapi::ResolveContext context;
    context.addressFile = files.addressFile;
    context.formsFile = files.formsFile;

    std::vector<mapi::ResolvedAddress> resolved;
    mapi::Resolution r = mapi::ResolveRecipientText(text, "name", context, &resolved);
    // Unknown names are an ordinary outcome for arbitrary text, and items that did resolve are
    // still in the list, so the run goes on with those.
    if (r.result != mapi::SuccessSuccess && r.result != mapi::MapiEUnknownRecipient) std::abort();

    mapi::MessageData d;
    d.subject = mapi::SplitStoredSubject(text).subject;
    for (const mapi::ResolvedAddress& x : resolved) {
        mapi::RecipientTexts t = mapi::StoredRecipientTexts(x.address, x.name);
        d.recipients.push_back({mapi::MapiTo, t.display, t.address});
    }
    mapi::MapiMessage* m = nullptr;
    // A failed build leaves m null, so there is nothing to release.
    if (mapi::BuildMessageBlock(d, mapi::HeapAllocator(), &m) == mapi::SuccessSuccess) {
        if (m->nRecipCount != d.recipients.size()) std::abort();
        // One release frees the recipients and texts too, since they lie inside the block.
        mapi::HeapAllocator().release(m);
    }
    return 0;
}
