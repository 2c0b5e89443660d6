// The ROSE and ACSE APDU decoders, and the invocation table's check of
// what they decoded.
#include "ber/scratch.h"
#include "fuzz_support.h"
#include "x400/acse.h"
#include "x400/rose.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzDecode(data, size, [](Mbuf* in, ErrWord& err) {
        static const RoseOperation ops[] = {{20, {21, 29}, 2}, {22, {21, 24}, 2}, {3, {1, 4}, 2}};
        static const int32_t invokable[] = {25, 2};
        RoseInvocationTable table{};
        Rose_invInit(4, &table, ops, 3, invokable, 2, err);
        int32_t id = 0;
        Rose_invAllocate(&table, &id, 1, 20, err);
        Rose_invAllocate(&table, &id, 2, 22, err);
        void (*decoders[])(Mbuf*, RoseApdu*, ErrWord&) = {Rose_getInvoke, Rose_getResult,
                                                          Rose_getError, Rose_getReject};
        for (auto decode : decoders) {
            MbufScratch copy;
            Mbuf_copy(copy.get(), in, err);
            RoseApdu apdu;
            RoseApdu_init(&apdu);
            Err_protect([&] {
                decode(copy.get(), &apdu, err);
                RoseCheck check{};
                if (apdu.valid) Rose_invCheckReply(&table, &apdu, &check);
            });
            RoseApdu_free(&apdu);
        }
        Rose_invFree(&table);

        AcseAare aare{};
        AcseUserInfo_init(&aare.userInfo);
        AcseUserInfo info;
        AcseUserInfo_init(&info);
        int16_t reason = 0;
        MbufScratch copy;
        Mbuf_copy(copy.get(), in, err);
        Err_protect([&] { Acse_getAare(copy.get(), &aare, err); });
        Mbuf_copy(copy.get(), in, err);
        Err_protect([&] { Acse_getRlrq(copy.get(), &reason, &info, err); });
        Mbuf_copy(copy.get(), in, err);
        Err_protect([&] { Acse_getRlre(copy.get(), &reason, &info, err); });
        Err_protect([&] { Acse_getAbrt(in, &reason, &info, err); });
        AcseUserInfo_free(&aare.userInfo);
        AcseUserInfo_free(&info);
    });
    return 0;
}
