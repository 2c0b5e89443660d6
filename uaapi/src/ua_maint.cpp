// What store verification and regeneration share: the cache switches and
// the relay of the store's reports to the session's Wormhole.
#include "ua_internal.h"

namespace {

// The session whose maintenance runs on this thread: the store's reports
// reach its Wormhole through relay.
thread_local UaSession* current = nullptr;

void TBXAPI relay(int16_t kind, int16_t cls, int16_t event, int32_t v1, int32_t v2,
                  const char* text) {
    if (current) ua_wormhole(current, kind, cls, event, v1, v2, text);
}

// v starts at 0, so a read that fails without storing anything counts as a switch that is off.
int32_t read_bool(UaSession* ua, uint32_t attr) {
    int32_t v = 0;
    LmsRAttr(ua->store, static_cast<int32_t>(attr), 0, &v, 4, nullptr);
    return v;
}
void write_bool(UaSession* ua, uint32_t attr, int32_t v) {
    LmsWAttr(ua->store, static_cast<int32_t>(attr), 0, &v, 4, nullptr);
}

} // namespace

// Both switches are read before they are cleared, because the destructor writes these values back.
// Objects can nest on one thread: outer_ keeps the session that received the reports until now.
UaMaintenance::UaMaintenance(UaSession* ua) : ua_(ua), outer_(current) {
    hdrCache_ = read_bool(ua, LmsAttrHdrWriteUseCache);
    inxCache_ = read_bool(ua, LmsAttrInxCache);
    write_bool(ua, LmsAttrHdrWriteUseCache, 0);
    write_bool(ua, LmsAttrInxCache, 0);
    if (ua->userHandle) LmsClearCache(ua->store);
    // The store's present callback has to be fetched before relay takes its place, or the
    // destructor would have nothing to put back.
    LmsRAttr(ua->store, static_cast<int32_t>(LmsAttrWormhole), 0, &storeWormhole_,
             sizeof storeWormhole_, nullptr);
    WormholeProc r = relay;
    LmsWAttr(ua->store, static_cast<int32_t>(LmsAttrWormhole), 0, reinterpret_cast<void*>(r), 0,
             nullptr);
    current = ua;
}

UaMaintenance::~UaMaintenance() {
    current = outer_;
    LmsWAttr(ua_->store, static_cast<int32_t>(LmsAttrWormhole), 0,
             reinterpret_cast<void*>(storeWormhole_), 0, nullptr);
    write_bool(ua_, LmsAttrHdrWriteUseCache, hdrCache_);
    write_bool(ua_, LmsAttrInxCache, inxCache_);
}

// Refnos are appended without clearing the vector first, and those gathered before an error stay
// in it.
ErrCode ua_folder_refnos(UaSession* ua, int32_t folderNo, std::vector<int32_t>* refnos) {
    int32_t fh = 0;
    if (ErrCode rc = LmsFlOpen(ua->store, folderNo, &fh)) return rc;
    ErrCode rc = 0;
    for (int32_t cursor = LmsPosFirst;; cursor = LmsPosNext) {
        int32_t refno = 0;
        ErrCode r = LmsFlGetRefno(ua->store, fh, cursor, &refno);
        // Either code is taken as the end of the list and leaves rc at 0.
        if (r == LmsErrNoEntry || r == LmsErrNoFolder) break;
        if (r) {
            rc = r;
            break;
        }
        refnos->push_back(refno);
    }
    // The folder is closed on both ways out of the loop; a reading error takes precedence over one
    // from closing.
    ErrCode rc2 = LmsFlClose(ua->store, &fh);
    return rc ? rc : rc2;
}
