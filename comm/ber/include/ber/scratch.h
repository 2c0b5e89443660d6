// A message buffer owned by a scope: released on every way out, also when a
// raise passes through.
#pragma once

#include "runtime/mbuf.h"

class MbufScratch {
  public:
    MbufScratch() { Mbuf_init(&buf_); }
    ~MbufScratch() {
        int16_t err = 0;
        try {
            Mbuf_free(&buf_, err);
        } catch (...) {
        }
    }
    MbufScratch(const MbufScratch&) = delete;
    MbufScratch& operator=(const MbufScratch&) = delete;
    Mbuf* operator&() { return &buf_; }
    Mbuf* get() { return &buf_; }

  private:
    Mbuf buf_;
};
