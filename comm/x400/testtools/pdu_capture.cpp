// Writes the PDUs the communication program sends: one capture file of a
// whole association for tshark, and with a directory, each PDU as a raw BER
// file (the seeds of the fuzz targets).
#include <cstdio>
#include <string>

#include "osi_capture.h"
#include "sample_pdus.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: x400_pdu_capture capture.pcap [ber-directory]\n");
        return 2;
    }
    std::vector<SamplePdu> pdus = samplePdus();
    OsiCapture cap(argv[1]);
    if (!cap.ok()) {
        std::fprintf(stderr, "x400_pdu_capture: cannot write %s\n", argv[1]);
        return 1;
    }
    const std::vector<OsiCapture::Context> contexts = sampleContexts();
    for (const auto& p : pdus) {
        if (p.name == "aarq")
            cap.connect(contexts, p.apdu);
        else if (p.name == "rlrq")
            cap.release(p.apdu);
        else if (p.name == "abrt")
            cap.abort(p.apdu);
        else
            cap.data(p.context, p.apdu);
        if (argc > 2) {
            for (const auto& [suffix, bytes] : {std::pair{std::string(".ber"), p.apdu},
                                                std::pair{std::string("_arg.ber"), p.argument}}) {
                if (bytes.empty()) continue;
                std::string path = std::string(argv[2]) + "/" + p.name + suffix;
                std::FILE* f = std::fopen(path.c_str(), "wb");
                if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) {
                    std::fprintf(stderr, "x400_pdu_capture: cannot write %s\n", path.c_str());
                    if (f) std::fclose(f);
                    return 1;
                }
                std::fclose(f);
            }
        }
    }
    return 0;
}
