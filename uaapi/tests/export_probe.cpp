// Loads the user-agent library at run time, resolves every export by its
// ordinal (Windows) or by its name (elsewhere), and drives a session through
// the resolved functions: a new user's store, its system folders, a letter,
// every attribute read back.
// Usage: uaapi_export_probe <library> <store directory>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include "uaapi/uaapi.h"

namespace {

// One exported function: the ordinal is the key used on every platform, name is the export's name
// on Windows, and symbol is what dlsym looks up elsewhere.
struct Export {
    int ordinal;
    const char* name;
    const char* symbol;
};

// Callers bound by ordinal depend on these numbers, so an entry may not be renumbered. Ordinals 1
// and 36 are left out here and checked separately on Windows. Some names begin with two
// underscores, such as __LMSREOPEN, and must match exactly.
const Export exports[] = {
    {2, "_PARGET", "ParGet"},
    {3, "_LMSFLDELETE", "LmsFlDelete"},
    {4, "_LMSFINAL", "LmsFinal"},
    {5, "_LMSREADDATA", "LmsReadData"},
    {6, "_QV_FEXISTS", "QvFexists"},
    {7, "__LMSREOPEN", "LmsReOpen"},
    {8, "_QV_FTRUNCATE", "QvFtruncate"},
    {9, "_PARNAMESET", "ParNameSet"},
    {10, "_LMSHDROPEN", "LmsHdrOpen"},
    {11, "_LMSFLREMOVE", "LmsFlRemove"},
    {12, "_LMSHDRTRUNCATE", "LmsHdrTruncate"},
    {13, "_UAINFO", "UaInfo"},
    {14, "_LMSHDRFILEOPEN", "LmsHdrFileOpen"},
    {15, "_LMSHDRWRITEALLFIELDS", "LmsHdrWriteAllFields"},
    {16, "_LMSHDRDUMP", "LmsHdrDump"},
    {17, "_PARRESETFLAGS", "ParResetFlags"},
    {18, "_LMSCLOSEFILE", "LmsCloseFile"},
    {19, "_LMSHDRGETSUBFIELD", "LmsHdrGetSubField"},
    {20, "__LMSFLPATCHREFNO", "LmsFlPatchRefno"},
    {21, "_LMSFLREMREFNO", "LmsFlRemRefno"},
    {22, "_LMSRATTR", "LmsRAttr"},
    {23, "_LMSWATTR", "LmsWAttr"},
    {24, "_LMSFLVERIFY", "LmsFlVerify"},
    {25, "_LMSTRACE", "LmsTrace"},
    {26, "_PARNUMLOCATE", "ParNumLocate"},
    {27, "_PARSET", "ParSet"},
    {28, "_QV_TRUNCATE", "QvTruncate"},
    {29, "_LMSFLGETREFNO", "LmsFlGetRefno"},
    {30, "_LMSFLREINIT", "LmsFlReInit"},
    {31, "_UAMARKUNREAD", "UaMarkUnread"},
    {32, "_LMSHDRFILENAME", "LmsHdrFileName"},
    {33, "_LMSHDRREAD", "LmsHdrRead"},
    {34, "_PARSETLINE", "ParSetLine"},
    {35, "_LMSPATCHENTRY", "LmsPatchEntry"},
    {37, "_LMSFLWRITE", "LmsFlWrite"},
    {38, "_LMSCREATE", "LmsCreate"},
    {39, "_LMSFLUNDELETE", "LmsFlUndelete"},
    {40, "_PARREFRESH", "ParRefresh"},
    {41, "_LMSCREDB", "LmsCreDb"},
    {42, "_LMSUNDELETE", "LmsUndelete"},
    {43, "_LMSINIT", "LmsInit"},
    {44, "_LMSVERIFY", "LmsVerify"},
    {45, "_LMSFLEXIT", "LmsFlExit"},
    {46, "_UAFLUSH", "UaFlush"},
    {47, "_PARNUMSET", "ParNumSet"},
    {48, "_PARNUMGET", "ParNumGet"},
    {49, "_LMSFLDUMP", "LmsFlDump"},
    {50, "_LMSOPEN", "LmsOpen"},
    {51, "_LMSFLCLOSE", "LmsFlClose"},
    {52, "_MSCOPYMSGPART", "MsCopyMsgPart"},
    {53, "_MSGETMESSAGE", "MsGetMessage"},
    {54, "_MSGETSUBMSG", "MsGetSubMsg"},
    {55, "_MSINITMSG", "MsInitMsg"},
    {56, "_MSQUITMSG", "MsQuitMsg"},
    {57, "_MSSETENVIRONMENT", "MsSetEnvironment"},
    {58, "_QVCURTIME", "QvCurTime"},
    {59, "_QVGETRFCTIME", "QvGetRfcTime"},
    {60, "_QVGETSTRTIME", "QvGetStrTime"},
    {61, "_QVGETUTCTIME", "QvGetUtcTime"},
    {62, "_QVNICETIME", "QvNiceTime"},
    {63, "_UACLOSE", "UaClose"},
    {64, "_UACLOSEFILE", "UaCloseFile"},
    {65, "_UACREATE", "UaCreate"},
    {66, "_UADATTR", "UaDAttr"},
    {67, "_UADELETE", "UaDelete"},
    {68, "_UADUMP", "UaDump"},
    {69, "_UAEMPTYWASTEBASKET", "UaEmptyWasteBasket"},
    {70, "_UAEXIT", "UaExit"},
    {71, "_UAGETMESSAGE", "UaGetMessage"},
    {72, "_UAINIT", "UaInit"},
    {73, "_UAMARKASREAD", "UaMarkAsRead"},
    {74, "_UAOPEN", "UaOpen"},
    {75, "_UAOPENFILE", "UaOpenFile"},
    {76, "_UARATTR", "UaRAttr"},
    {77, "_UASENDNOTIFICATION", "UaSendNotification"},
    {78, "_UASUBMIT", "UaSubmit"},
    {79, "_UATRACE", "UaTrace"},
    {80, "_UAUPDRECIPIENT", "UaUpdRecipient"},
    {81, "_UAVERIFYLMS", "UaVerifyLms"},
    {82, "_UAWATTR", "UaWAttr"},
    {83, "_LMSDBLOCK", "LmsDbLock"},
    {84, "_UAREGENERATE", "UaRegenerate"},
    {85, "_UUGETFRIENDLYNAME", "UuGetFriendlyName"},
    {86, "_DORNRESUME", "DornResume"},
    {87, "_DORNPREPARE", "DornPrepare"},
    {88, "_UAORENCODE", "UaOrEncode"},
    {89, "_UAORDECODE", "UaOrDecode"},
    {90, "_UAORFREE", "UaOrFree"},
    {91, "_LMSFLINIT", "LmsFlInit"},
    {92, "_LMSFLADDREFNO", "LmsFlAddRefno"},
    {93, "_PARREAD", "ParRead"},
    {94, "_LMSCOMMIT", "LmsCommit"},
    {95, "_LMSHDRUPDATEFIELD", "LmsHdrUpdateField"},
    {96, "_LMSHDRCLOSE", "LmsHdrClose"},
    {97, "_LMSCANCEL", "LmsCancel"},
    {98, "_UAINITEXT", "UaInitExt"},
    {99, "_LMSCLEARCACHE", "LmsClearCache"},
    {100, "_QVGETTIMEDATE_8", "QvGetTimeDate_8"},
    {101, "_PARDUMP", "ParDump"},
    {102, "_PARSECTIONREAD", "ParSectionRead"},
    {103, "_LMSRECREDB", "LmsReCreDb"},
    {104, "_LMSMARKUNREAD", "LmsMarkUnread"},
    {105, "_LMSHDRFLUSH", "LmsHdrFlush"},
    {106, "_LMSHDRBODYOPEN", "LmsHdrBodyOpen"},
    {107, "_LMSFLOPEN", "LmsFlOpen"},
    {108, "_LMSDELETE", "LmsDelete"},
    {109, "_LMSMODIFY", "LmsModify"},
    {110, "_LMSHDRGETFIELD", "LmsHdrGetField"},
    {111, "_LMSHDRWRITE", "LmsHdrWrite"},
    {112, "_LMSFLMODIFY", "LmsFlModify"},
    {113, "_LMSCLOSE", "LmsClose"},
    {114, "_LMSFLREAD", "LmsFlRead"},
    {115, "_PUTUSERNAMEANDPASSWORD", "PutUserNameAndPassword"},
    {116, "_GETUSERNAMEANDPASSWORD", "GetUserNameAndPassword"},
    {117, "_UAREMOVE", "UaRemove"},
    {118, "_UACANCEL", "UaCancel"},
    {119, "_UACOPY", "UaCopy"},
    {120, "_LMSDELETEFILES", "LmsDeleteFiles"},
    {121, "_LMSFLCREATE", "LmsFlCreate"},
    {122, "_LMSINFO", "LmsInfo"},
    {123, "_LMSREAD", "LmsRead"},
    {124, "_LMSREMOVE", "LmsRemove"},
    {125, "_LMSMARKASREAD", "LmsMarkAsRead"},
    {126, "_PARNAMELOCATE", "ParNameLocate"},
    {127, "_UAORCOMPARE", "UaOrCompare"},
    {128, "_LMSDUMP", "LmsDump"},
    {129, "_LMSOPENFILE", "LmsOpenFile"},
    {130, "_LMSGETMESSAGE", "LmsGetMessage"},
    {131, "_LMSWRITEDATA", "LmsWriteData"},
};

int failures = 0;
// Reports a failed condition and carries on, so one run can show several failures; main turns the
// count into its exit status. The arguments after the condition must start with a printf format.
// The do-while makes the macro a single statement, and the arguments are evaluated only on
// failure.
#define CHECK(cond, ...)                                                                           \
    do {                                                                                           \
        if (!(cond)) {                                                                             \
            std::fprintf(stderr, "FAILED line %d: %s: ", __LINE__, #cond);                         \
            std::fprintf(stderr, __VA_ARGS__);                                                     \
            std::fprintf(stderr, "\n");                                                            \
            ++failures;                                                                            \
        }                                                                                          \
    } while (0)

#ifdef _WIN32
HMODULE library;
// Windows accepts an ordinal in place of a name when it is passed through MAKEINTRESOURCEA.
void* by_ordinal(int ordinal) {
    return reinterpret_cast<void*>(GetProcAddress(library, MAKEINTRESOURCEA(ordinal)));
}
void* by_name(const Export& e) {
    return reinterpret_cast<void*>(GetProcAddress(library, e.name));
}
#else
void* library;
void* by_name(const Export& e) {
    return dlsym(library, e.symbol);
}
// Shared objects have no ordinals, so the number is translated through the table and then looked
// up by symbol. An ordinal not in the table gives a null pointer.
void* by_ordinal(int ordinal) {
    for (const Export& e : exports)
        if (e.ordinal == ordinal) return by_name(e);
    return nullptr;
}
#endif

// Nothing verifies that F fits the function behind the ordinal. The return type, every parameter
// and TBXAPI must agree with the real declaration, or the call itself goes wrong.
template <typename F> F fn(int ordinal) {
    return reinterpret_cast<F>(by_ordinal(ordinal));
}

} // namespace

// Exits with 2 for wrong usage, 1 for any failure and 0 when all passed. Steps that later ones
// cannot do without return at once; the others are only counted.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <library> <store directory>\n", argv[0]);
        return 2;
    }
#ifdef _WIN32
    library = LoadLibraryA(argv[1]);
#else
    // RTLD_NOW makes the load fail right here if the library has an unresolved symbol, instead of
    // at some later call. RTLD_LOCAL keeps its symbols out of the global scope, so they are
    // reached through dlsym alone.
    library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
#endif
    if (!library) {
        std::fprintf(stderr, "cannot load %s\n", argv[1]);
        return 1;
    }
    for (const Export& e : exports) {
        void* p = by_ordinal(e.ordinal);
        CHECK(p != nullptr, "ordinal %d (%s) not resolved", e.ordinal, e.name);
        // On Windows this compares two separate lookups and catches an export under the wrong
        // number. Elsewhere by_ordinal goes through by_name itself, so there the check above it
        // does the work.
        CHECK(p == by_name(e), "ordinal %d is not %s", e.ordinal, e.name);
    }
#ifdef _WIN32
    CHECK(by_ordinal(1) != nullptr, "WEP missing");
    // The gap in the numbering has to stay a gap: an export that slips into 36 is reported.
    CHECK(by_ordinal(36) == nullptr, "ordinal 36 is not ours");
#endif
    // The rest of main calls through these pointers, so a missing one must stop the run before it
    // is used.
    if (failures) return 1;

    auto init = fn<UaSession*(TBXAPI*)()>(72);
    auto exitFn = fn<ErrCode(TBXAPI*)(UaSession*)>(70);
    auto create = fn<ErrCode(TBXAPI*)(UaSession*, int32_t, int16_t, int32_t, UaAttr*, int32_t*,
                                      int32_t*, int32_t*)>(65);
    auto open = fn<ErrCode(TBXAPI*)(UaSession*, UaHandle*, int16_t, int32_t, int32_t, int16_t)>(74);
    auto close = fn<ErrCode(TBXAPI*)(UaSession*, UaHandle*)>(63);
    auto rattr = fn<ErrCode(TBXAPI*)(UaSession*, int32_t, int32_t, int16_t, int32_t, UaAttr*)>(76);
    auto wattr = fn<ErrCode(TBXAPI*)(UaSession*, int32_t, int32_t, UaAttr*)>(82);

    // The three address functions take no session, so they can be tried before one exists.
    auto orDecode = fn<int32_t(TBXAPI*)(const char*, UaOrName*)>(89);
    auto orEncode = fn<const char*(TBXAPI*)(const UaOrName*, int16_t)>(88);
    auto orFree = fn<int32_t(TBXAPI*)(UaOrName*)>(90);
    UaOrName name{};
    CHECK(orDecode("/G=John/S=Smith/O=Org/A= /C=SE/", &name) == 0, "decode");
    // Form 2 gives the display name made of given name and surname. The returned text is used
    // straight away and not freed here; orFree is called only for the decoded name, after the last
    // use of it.
    CHECK(std::strcmp(orEncode(&name, 2), "John Smith") == 0, "display %s", orEncode(&name, 2));
    orFree(&name);

    UaSession* ua = init();
    CHECK(ua != nullptr, "no session");
    if (!ua) return 1;
    std::string path = argv[2];
    // Deletes the directory named on the command line with everything in it, so that the store is
    // really created anew. It is deleted again at the end, so the argument must never point to a
    // store worth keeping.
    std::filesystem::remove_all(path);
    UaAttr where{UaAttrLmsPath, path.data(), 0, nullptr};
    int32_t user = 0;
    ErrCode rc = create(ua, 0, UaKindUser, 1, &where, nullptr, nullptr, &user);
    CHECK(rc == 0, "create store: %08x", rc);
    // Without a store every further call would fail for the same reason.
    if (rc) return 1;
    // Indexed by folder number minus 2: INTRAY is folder 2, OUTTRAY 3 and P7-LISTED 14. The order
    // and the 13 entries must therefore match the loop below.
    const char* names[] = {"INTRAY",          "OUTTRAY",  "UNREAD",         "SEND",
                           "P7-DELETE",       "P7-FETCH", "NOTIFICATIONS",  "FAILED",
                           "REPLY_REQUESTED", "PENDING",  "LOST_AND_FOUND", "FORWARDED",
                           "P7-LISTED"};
    for (int32_t n = 2; n <= 14; ++n) {
        // The items hold addresses, so number and system are locals of each round. System is -1
        // here, as these low numbers belong to system folders.
        int32_t number = n, system = -1;
        UaAttr items[] = {{UaAttrFolderName, const_cast<char*>(names[n - 2]), 0, nullptr},
                          {UaAttrFolderNumber, &number, 4, nullptr},
                          {UaAttrFolderSystem, &system, 4, nullptr}};
        rc = create(ua, 0, UaKindFolder, 3, items, nullptr, nullptr, nullptr);
        CHECK(rc == 0, "folder %d: %08x", n, rc);
    }
    UaHandle outtray = 0;
    rc = open(ua, &outtray, UaKindFolder, 3, 0, UaAccessWrite);
    CHECK(rc == 0, "open outtray: %08x", rc);
    UaEntryRecord rec{};
    rec.bytes[UaOffClass] = 2;
    rec.bytes[UaOffKind] = 1;
    int32_t unsent = static_cast<int32_t>(UaStatusDraft);
    // The status is copied as four bytes into the record's byte array, which avoids any assumption
    // about alignment.
    std::memcpy(rec.bytes + UaOffStatus, &unsent, 4);
    char subject[] = "Probe letter";
    UaAttr items[] = {{UaAttrEntryRecord, &rec, 0, nullptr}, {UaAttrSubject, subject, 0, nullptr}};
    int32_t refno = 0, entry = 0;
    rc = create(ua, outtray, UaKindEntry, 2, items, &refno, nullptr, &entry);
    // Entry handles are expected from 100 upward, and the refno must be positive; it is the key
    // under which the letter is found again after closing.
    CHECK(rc == 0 && refno > 0 && entry >= 100, "create letter: %08x", rc);
    for (const char* address : {"/G=Ann/S=Berg/C=SE/", "/G=Bo/S=Ek/C=SE/"}) {
        // A zeroed record for each recipient, so nothing from the previous address is carried
        // over.
        UaRecipient to{};
        std::strcpy(reinterpret_cast<char*>(to.bytes + RcOffAddress), address);
        // This flag value is compared again when the recipients are walked after reopening.
        to.bytes[RcOffFlags] = 0x01;
        UaAttr item{UaAttrRecipient, &to, 0, nullptr};
        rc = create(ua, entry, UaKindRecipient, 1, &item, nullptr, nullptr, nullptr);
        CHECK(rc == 0, "recipient %s: %08x", address, rc);
    }
    const char* contents[] = {"First part.\r\n", "Second part, a little longer.\r\n"};
    for (const char* content : contents) {
        int32_t part = 0;
        rc = create(ua, entry, UaKindBodyPart, 0, nullptr, nullptr, nullptr, &part);
        CHECK(rc == 0 && part >= 100, "body part: %08x", rc);
        UaAttr item{UaAttrContentFirst, const_cast<char*>(content),
                    static_cast<int32_t>(std::strlen(content)), nullptr};
        CHECK(wattr(ua, part, 1, &item) == 0, "content");
        // Each part is closed before the next is created; the parts are numbered 1 and 2 in this
        // order, which the reading loop relies on.
        CHECK(close(ua, &part) == 0, "close part");
    }
    int32_t replyBy = 1700000000, size = 321;
    auto submit = fn<ErrCode(TBXAPI*)(UaSession*, int32_t, int32_t, int32_t)>(78);
    int8_t priority = 2;
    char sender[] = "/G=John/S=Smith/O=Org/C=SE/";
    // Each length matches its variable: 4 bytes for the two numbers and 1 for the priority. The
    // sender is passed with length 0, as a terminated string.
    UaAttr w[] = {{UaAttrReplyBy, &replyBy, 4, nullptr},
                  {UaAttrContentSize, &size, 4, nullptr},
                  {UaAttrPriority, &priority, 1, nullptr},
                  {UaAttrSender, sender, 0, nullptr}};
    rc = wattr(ua, entry, 4, w);
    CHECK(rc == 0, "write attributes: %08x", rc);
    // The letter was created as a draft. Submitting it changes the status to ready to send, which
    // is checked in the record after reopening.
    rc = submit(ua, entry, 0, 0);
    CHECK(rc == 0, "submit: %08x", rc);
    rc = close(ua, &entry);
    // A close that succeeds also sets the caller's handle to 0.
    CHECK(rc == 0 && entry == 0, "close letter: %08x", rc);
    rc = close(ua, &outtray);
    CHECK(rc == 0, "close folder: %08x", rc);
    UaHandle u = user;
    rc = close(ua, &u);
    CHECK(rc == 0, "close store: %08x", rc);

    // Everything again from the disk.
    rc = open(ua, &u, UaKindUser, 0, 0, UaAccessRead);
    CHECK(rc == 0, "reopen store: %08x", rc);
    rc = open(ua, &entry, UaKindEntry, refno, 0, UaAccessRead);
    CHECK(rc == 0, "reopen letter: %08x", rc);
    // All the targets start out empty, so a matching value must have been read back and cannot be
    // left over from the writing half.
    int32_t gotReplyBy = 0, gotSize = 0;
    int8_t gotPriority = 0;
    char gotSubject[200] = {}, gotSender[100] = {};
    UaEntryRecord gotRec{};
    // The order matters beyond this call: the subject is r[4], which is read once more after the
    // store has been rebuilt. The count of 6 passed to rattr must follow the length of this array.
    UaAttr r[] = {{UaAttrReplyBy, &gotReplyBy, 4, nullptr},
                  {UaAttrContentSize, &gotSize, 4, nullptr},
                  {UaAttrPriority, &gotPriority, 1, nullptr},
                  {UaAttrSender, gotSender, sizeof gotSender, nullptr},
                  {UaAttrSubject, gotSubject, sizeof gotSubject, nullptr},
                  {UaAttrEntryRecord, &gotRec, 0, nullptr}};
    rc = rattr(ua, entry, -5, 3, 6, r);
    CHECK(rc == 0, "read attributes: %08x", rc);
    CHECK(gotReplyBy == replyBy, "reply-by %d", gotReplyBy);
    CHECK(gotSize == size, "size %d", gotSize);
    CHECK(gotPriority == 2, "priority %d", gotPriority);
    CHECK(std::strcmp(gotSender, sender) == 0, "sender %s", gotSender);
    CHECK(std::strcmp(gotSubject, subject) == 0, "subject %s", gotSubject);
    int32_t gotRefno = 0;
    // The refno occupies the first four bytes of the entry record.
    std::memcpy(&gotRefno, gotRec.bytes, 4);
    CHECK(gotRefno == refno, "refno %d", gotRefno);
    int32_t status = 0;
    std::memcpy(&status, gotRec.bytes + UaOffStatus, 4);
    CHECK(status == static_cast<int32_t>(UaStatusReadyToSend), "status %08x", status);
    // The count is a 16-bit value, hence int16_t and a length of 2.
    int16_t recipients = 0;
    UaAttr count{UaAttrRecipientCount, &recipients, 2, nullptr};
    CHECK(rattr(ua, entry, -5, 3, 1, &count) == 0 && recipients == 2, "recipients %d", recipients);
    int walked = 0;
    UaRecipient got{};
    UaAttr item{UaAttrRecipient, &got, 0, nullptr};
    // Begins with -1 for the first recipient and goes on with -3 for the next. Any nonzero result
    // ends the loop, the normal end of the list included, so the count afterwards shows whether it
    // stopped too early.
    for (int32_t pos = -1; rattr(ua, entry, pos, 4, 1, &item) == 0; pos = -3) {
        ++walked;
        CHECK(got.bytes[RcOffFlags] == 0x01, "flags %d", got.bytes[RcOffFlags]);
    }
    CHECK(walked == 2, "walked %d", walked);
    for (int32_t n = 1; n <= 2; ++n) {
        UaHandle part = 0;
        CHECK(open(ua, &part, UaKindBodyPart, refno, n, UaAccessRead) == 0, "open part %d", n);
        char buf[100] = {};
        int32_t len = 0;
        // One byte is held back from the zeroed buffer, so the content always ends in a zero for
        // strcmp.
        UaAttr item{UaAttrContentFirst, buf, sizeof buf - 1, &len};
        CHECK(rattr(ua, part, -5, 1, 1, &item) == 0 && std::strcmp(buf, contents[n - 1]) == 0,
              "part %d reads %s", n, buf);
        close(ua, &part);
    }
    close(ua, &entry);

    // The store rebuilt from its header files holds the letter still.
    auto regenerate = fn<ErrCode(TBXAPI*)(UaSession*)>(84);
    // The store is closed before it is rebuilt; regenerate gets only the session, which still
    // knows the path. The store then has to be opened again before the letter can be reached.
    CHECK(close(ua, &u) == 0, "close store");
    rc = regenerate(ua);
    CHECK(rc == 0, "regenerate: %08x", rc);
    CHECK(open(ua, &u, UaKindUser, 0, 0, UaAccessWrite) == 0, "open regenerated store");
    rc = open(ua, &entry, UaKindEntry, refno, 0, UaAccessRead);
    CHECK(rc == 0, "letter after regeneration: %08x", rc);
    // Cleared first, because the old text from the earlier read would otherwise satisfy the
    // comparison even if nothing were written.
    std::memset(gotSubject, 0, sizeof gotSubject);
    CHECK(rattr(ua, entry, -5, 3, 1, &r[4]) == 0 && std::strcmp(gotSubject, subject) == 0,
          "subject %s", gotSubject);
    close(ua, &entry);

    // Files by their own path.
    auto openFile = fn<ErrCode(TBXAPI*)(UaSession*, int16_t*, const char*, int16_t)>(75);
    auto closeFile = fn<ErrCode(TBXAPI*)(UaSession*, int16_t*)>(64);
    // The name is built by adding to the store's path, so the file normally lies beside the store
    // directory, not in it.
    std::string file = path + "-probe.txt";
    int16_t fd = -1;
    // Mode 5 creates the file if it is absent but hands back no open file: fd goes from -1 to 0.
    // Only the next call, with mode 1, yields a descriptor above 0, and closing sets it to 0
    // again.
    CHECK(openFile(ua, &fd, file.c_str(), 5) == 0 && fd == 0, "create when absent: fd %d", fd);
    CHECK(openFile(ua, &fd, file.c_str(), 1) == 0 && fd > 0, "open for reading: fd %d", fd);
    CHECK(closeFile(ua, &fd) == 0 && fd == 0, "close file");
    std::filesystem::remove(file);

    // The session ends before the store's directory is removed, so no file is deleted while the
    // library may still have it open.
    rc = exitFn(ua);
    CHECK(rc == 0, "exit: %08x", rc);
    std::filesystem::remove_all(path);
    // Failures counted since the exports were resolved decide the result here, after the cleanup,
    // so a failed check does not leave the store behind.
    if (failures) return 1;
    std::printf("%zu exports resolved; session through them passed\n",
                sizeof exports / sizeof exports[0]);
    return 0;
}
