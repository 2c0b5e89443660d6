// Magic lines and documents through the recogniser: the input's first line
// is tested as a magic line against the rest as the document, and taken as
// a viewer command line.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "mail/docmagic.h"
#include "mail/start_command.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    size_t cut = input.find('\n');
    std::string line = input.substr(0, cut);
    std::string document = cut == std::string::npos ? "" : input.substr(cut + 1);
    uint8_t window[mail::kMagicWindow + 2] = {};
    std::memcpy(window, document.data(), std::min(document.size(), mail::kMagicWindow));
    for (bool classMode : {false, true})
        for (bool continuation : {false, true}) {
            mail::MagicLine m;
            int r = mail::MatchMagicLine(line, window, classMode, continuation, &m);
            if (r == mail::kLineMatched && (m.fields.program.size() > mail::kProgramMax ||
                                            m.fields.extension.size() > mail::kExtensionMax ||
                                            m.fields.typeName.size() > mail::kTypeNameMax ||
                                            m.pattern.size() > mail::kMagicPatternMax))
                std::abort(); // nothing longer than the callers' buffers is taken
        }
    (void)mail::ParseMagicNumber(line);

    (void)mail::CommandForFile(line, "C:\\TEMP\\A B.TXT");
    (void)mail::ConverterCommand(line, "C:\\TEMP\\A B.DOC", "C:\\TEMP\\C.DOC");
    (void)mail::ProgramFileOf(line);
    return 0;
}
