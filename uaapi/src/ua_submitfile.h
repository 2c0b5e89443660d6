// Submit files: one message description file per message or notification
// waiting in SEND, written into the work directory for the communication
// program, and the texts they and the command file are made of.
#pragma once
#include <cstdint>
#include <string>

#include "ua_prepare.h"
#include "util/stream.h"

// A text file written beside its place and renamed over it once complete,
// so that a reader never meets half a file. Lines are written as given.
class DornTextFile {
  public:
    DornTextFile() = default;
    ~DornTextFile();
    DornTextFile(const DornTextFile&) = delete;
    DornTextFile& operator=(const DornTextFile&) = delete;
    ErrCode open(const std::string& path);
    ErrCode put(const std::string& text);
    // Closes the file and gives it its name; 0 or the failure.
    ErrCode commit();
    Stream* stream() { return stream_; }

  private:
    std::string path_;
    Stream* stream_ = nullptr;
    ErrCode failed_ = 0;
};

// Texts of the lines, as the communication program's reader takes them.
namespace dorn_text {
// Control characters (and the reader's continuation character) become blanks.
std::string clean(const std::string& text);
// A quoted text: cleaned, cut so that its T.61 form (two octets for a
// character above 127) has at most maxOctets octets, every double quote
// doubled, between double quotes.
std::string quoted(const std::string& text, size_t maxOctets);
// A file or directory argument: as it is, or quoted when it holds a blank
// or a tab or begins with a quote or an angle bracket.
std::string argument(const std::string& path);
// Only PrintableString characters (others become '?'), at most max.
std::string printable(const std::string& text, size_t max);
// "<local*O/R part>" of a stored message id ("<None*>" when empty).
std::string ipm_identifier(const std::string& stored);
// The local id of a submitted entry: the refno and, room permitting, the date.
std::string local_id(int32_t refno, int32_t now);
std::string message_id(const std::string& localId, const std::string& ownAddress);
} // namespace dorn_text

// The clock of the local ids (0: the real one), for tests.
void ua_dorn_set_clock(int32_t now);
int32_t ua_dorn_now();

// Submits one entry read from SEND: gives it its local id and message id,
// writes its submit file (and those of its forwarded messages), files a
// message that asks for answers into PENDING (and REPLY_REQUESTED) and
// writes its SUBMIT line into the command file.
ErrCode dornSubmitEntry(UaSession* ua, UaEntryRecord* record, const char* workDir,
                        DornTextFile* commandFile);
