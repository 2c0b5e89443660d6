// The decoders of message-store results, errors and the alert argument,
// with the entry, attribute and problem readers over what they return.
#include "ber/scratch.h"
#include "fuzz_support.h"
#include "x400/p7.h"

namespace {

void entries(Mbuf* list, ErrWord& err) {
    int32_t seq = 0;
    MbufScratch attrs, values;
    while (P7_getEntryInformation(list, &seq, attrs.get(), err)) {
        BerOid type{};
        while (P7_getAttribute(attrs.get(), &type, values.get(), err)) {
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzDecode(data, size, [](Mbuf* in, ErrWord& err) {
        auto on = [&](auto decode) {
            MbufScratch copy;
            Mbuf_copy(copy.get(), in, err);
            Err_protect([&] { decode(copy.get()); });
        };
        int32_t a = 0, b = 0;
        on([&](Mbuf* m) { P7_getBindError(m, err); });
        on([&](Mbuf* m) {
            MbufScratch span, summaries;
            P7_getSummarizeResult(m, &a, &b, span.get(), summaries.get(), err);
        });
        on([&](Mbuf* m) {
            MbufScratch list;
            P7_getListResult(m, &a, list.get(), err);
            entries(list.get(), err);
        });
        on([&](Mbuf* m) {
            MbufScratch info, numbers;
            P7_getFetchResult(m, info.get(), numbers.get(), &a, err);
            entries(info.get(), err);
        });
        on([&](Mbuf* m) {
            MbufScratch entry;
            P7_getAlertArgument(m, &a, entry.get(), err);
        });
        on([&](Mbuf* m) {
            MbufScratch problems;
            P7_getDeleteErrorProblems(m, problems.get(), err);
            while (P7_getDeleteProblem(problems.get(), &a, &b, err)) {
            }
        });
        on([&](Mbuf* m) {
            MbufScratch problems;
            P7_getSequenceNumberErrorProblems(m, problems.get(), err);
            while (P7_getSequenceNumberProblem(problems.get(), &a, &b, err)) {
            }
        });
        on([&](Mbuf* m) { entries(m, err); });
    });
    return 0;
}
