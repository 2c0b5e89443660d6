// Throughput of the P2 and P1 codecs for an interpersonal message of about
// 100 KB: encoding it into a submission argument, and decoding the
// argument's content back to its heading and body text. Prints MB/s.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "ber/ber.h"
#include "ber/scratch.h"
#include "runtime/errframe.h"
#include "runtime/mbufio.h"
#include "sample_pdus.h"
#include "x400/ortext.h"
#include "x400/p1.h"
#include "x400/p2.h"

namespace {

using Clock = std::chrono::steady_clock;

// Replaces whatever m held with the bytes of s. The old contents are freed first, since an append
// alone would add to them; the length comes from s.size(), so encoded strings with zero octets go
// in whole.
void fill(Mbuf* m, const std::string& s) {
    ErrWord err = 0;
    Mbuf_free(m, err);
    Mbuf_append(m, s.data(), s.size(), err);
}

// Encodes a message of the given body size into a submission argument:
// IPM heading and body, envelope, content OCTET STRING.
uint32_t encodeOnce(const std::string& body, const std::string& name, Mbuf* out) {
    ErrWord err = 0;
    MbufScratch list, r, orig, cid, ddt, content, parts, heading, text, id, user, uri, ipm;
    fill(user.get(), name);
    fill(uri.get(), "IPM-1");
    P2_putIpmIdentifier(id.get(), user.get(), uri.get(), err);
    MbufScratch subject;
    fill(subject.get(), "Benchmark");
    // These five stay empty and stand for the heading fields that the benchmark message leaves
    // out.
    MbufScratch none1, none2, none3, none4, none5;
    P2_putHeading(heading.get(), id.get(), none1.get(), none2.get(), none3.get(), none4.get(),
                  none5.get(), subject.get(), 1, 4, false, false, err);
    fill(text.get(), body);
    P2_putIa5TextBodyPart(parts.get(), text.get(), 5, err);
    P2_putIpm(ipm.get(), heading.get(), parts.get(), false, err);
    // The same encoded name serves as recipient and originator, so the message is addressed to its
    // own sender.
    fill(r.get(), name);
    P1_putPerRecipientFields(list.get(), r.get(), P1_REPORT_ALWAYS, err);
    fill(orig.get(), name);
    P1_putMessageSubmissionArgument(out, orig.get(), nullptr, 0, 22, cid.get(), 0, nullptr, 0,
                                    list.get(), ipm.get(), ddt.get(), err);
    // The length of the whole argument, envelope and heading included; main bases both rates on
    // it, not on the body size.
    return Mbuf_length(out);
}

// Unwraps an argument in the order encodeOnce nested it and returns the number of text octets
// found. The envelope has to be skipped before the content string is read, because it comes first
// in the argument.
uint32_t decodeOnce(Mbuf* arg) {
    ErrWord err = 0;
    MbufScratch c, content, heading, body, part, text;
    Ber_getElement(arg, c.get(), false, err);
    Ber_skipElement(c.get(), err);              // envelope
    Ber_getString(c.get(), content.get(), err); // the IPM
    P2_getIpm(content.get(), heading.get(), body.get(), err);
    // The heading is decoded for its cost alone and its fields are not looked at; the struct needs
    // its init before the decoding and its free after.
    P2Heading h;
    P2Heading_init(&h);
    P2_getHeading(heading.get(), &h, err);
    P2Heading_free(&h);
    int16_t kind = 0, repertoire = 0;
    uint32_t n = 0;
    // Takes one part per pass until none is left. The kind is not examined: encodeOnce writes a
    // single IA5 text part, so the text decoder fits.
    while (P2_getBodyPart(body.get(), part.get(), &kind, err)) {
        P2_getIa5TextBodyPart(part.get(), &repertoire, text.get(), err);
        n += Mbuf_length(text.get());
    }
    return n;
}

} // namespace

int main(int argc, char** argv) {
    const size_t bodyBytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 100 * 1024;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 200;
    std::string body;
    while (body.size() < bodyBytes)
        body += "The quick brown fox jumps over the lazy dog. 0123456789\r\n";
    // Cuts the last copy of the 57-octet line to size: for 102400 octets the loop stops at 1797
    // copies, 102429 octets, and 29 are dropped.
    body.resize(bodyBytes);
    std::string name;
    // Encodes the name once, ahead of the timing, and keeps it in a std::string that outlives the
    // scratch buffers.
    ErrWord code = Err_protect([&] {
        ErrWord err = 0;
        MbufScratch text, encodedName;
        fill(text.get(), kSampleOriginator);
        OrText_toORName(text.get(), encodedName.get(), false, true, err);
        // The string gets its full size before the read, which writes straight into its storage.
        name.resize(Mbuf_length(encodedName.get()));
        uint32_t len = static_cast<uint32_t>(name.size());
        Mbuf_read(encodedName.get(), name.data(), len, false, err);
    });
    if (code) return 1;

    code = Err_protect([&] {
        uint32_t encoded = 0, decoded = 0;
        auto t0 = Clock::now();
        for (int i = 0; i < rounds; ++i) {
            MbufScratch out;
            encoded = encodeOnce(body, name, out.get());
        }
        auto t1 = Clock::now();
        MbufScratch arg;
        // One more encoding supplies the input for decoding. It lies between t1 and t2, so neither
        // rate includes it.
        encodeOnce(body, name, arg.get());
        std::string bytes(Mbuf_length(arg.get()), '\0');
        ErrWord err = 0;
        uint32_t n = static_cast<uint32_t>(bytes.size());
        Mbuf_read(arg.get(), bytes.data(), n, false, err);
        auto t2 = Clock::now();
        for (int i = 0; i < rounds; ++i) {
            MbufScratch in;
            // Each round decodes a fresh copy of the argument; the copying counts towards the
            // decode time.
            fill(in.get(), bytes);
            decoded = decodeOnce(in.get());
        }
        auto t3 = Clock::now();
        // A rate means something only if the body came back in full, so a differing octet count
        // ends the run without figures.
        if (decoded != bodyBytes) {
            std::fprintf(stderr, "bench_codec: decoded %u of %zu body octets\n", decoded,
                         bodyBytes);
            std::exit(1);
        }
        // Millions of encoded octets per second: 103000 octets in 200 rounds taking 0.1 s give 206
        // MB/s.
        auto mbps = [&](Clock::duration d) {
            double s = std::chrono::duration<double>(d).count();
            return static_cast<double>(encoded) * rounds / s / 1e6;
        };
        std::printf("IPM submission argument of %u octets (body %zu), %d rounds\n", encoded,
                    bodyBytes, rounds);
        std::printf("encode: %8.1f MB/s\n", mbps(t1 - t0));
        std::printf("decode: %8.1f MB/s\n", mbps(t3 - t2));
    });
    if (code) {
        std::fprintf(stderr, "bench_codec: error %d\n", code);
        return 1;
    }
    return 0;
}
