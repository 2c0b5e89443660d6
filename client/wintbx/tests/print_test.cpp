// Printing a message into an enhanced metafile, read back record by record:
// the header block at each "PrintHeader" level, page numbers and wrapping.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "print_dc.h"
#include "view_fixture.h"

namespace {

using namespace wintbx;

// A directory under the temp path for the lifetime of one object. The process id in its name keeps
// test programs running at the same time apart; the destructor deletes it with everything inside.
class Scratch {
  public:
    Scratch() {
        char base[MAX_PATH];
        GetTempPathA(MAX_PATH, base);
        dir_ = std::string(base) + "print_test_" + std::to_string(GetCurrentProcessId());
        CreateDirectoryA(dir_.c_str(), nullptr);
    }
    ~Scratch() { Remove(dir_); }
    const std::string& dir() const { return dir_; }

  private:
    // Depth first, because RemoveDirectoryA takes only an empty directory.
    static void Remove(const std::string& dir) {
        WIN32_FIND_DATAA fd;
        HANDLE h = FindFirstFileA((dir + "\\*").c_str(), &fd);
        if (h != INVALID_HANDLE_VALUE) {
            do {
                std::string n = fd.cFileName;
                // In a do-while, continue goes on to FindNextFileA, so the loop still advances.
                // Without this skip "." would recurse into the same directory forever and ".."
                // would climb out of it.
                if (n == "." || n == "..") continue;
                std::string p = dir + "\\" + n;
                if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                    Remove(p);
                else
                    DeleteFileA(p.c_str());
            } while (FindNextFileA(h, &fd));
            // Closed before the directory is removed, as an open search handle would hold on to
            // it.
            FindClose(h);
        }
        RemoveDirectoryA(dir.c_str());
    }
    std::string dir_;
};

// Called by EnumEnhMetaFile for each record; appends one string per text record to the vector
// passed through data, and ignores the other record types.
int CALLBACK CollectText(HDC, HANDLETABLE*, const ENHMETARECORD* r, int, LPARAM data) {
    auto* texts = reinterpret_cast<std::vector<std::string>*>(data);
    if (r->iType == EMR_EXTTEXTOUTW) {
        const auto* t = reinterpret_cast<const EMREXTTEXTOUTW*>(r);
        // offString counts bytes from the start of the whole record, not from emrtext, hence the
        // BYTE pointer. The text is taken by nChars and not by a terminator.
        const auto* w = reinterpret_cast<const wchar_t*>(reinterpret_cast<const BYTE*>(r) +
                                                         t->emrtext.offString);
        int n = static_cast<int>(t->emrtext.nChars);
        std::string s(static_cast<size_t>(n) * 2 + 1, '\0');
        // Converted to code page 1252, so "Ä" becomes one byte; the literals the tests compare
        // with must be compiled to the same bytes. An empty text makes the call return 0 and is
        // kept as an empty string.
        int got = WideCharToMultiByte(1252, 0, w, n, s.data(), static_cast<int>(s.size()), nullptr,
                                      nullptr);
        s.resize(static_cast<size_t>(got > 0 ? got : 0));
        texts->push_back(s);
    } else if (r->iType == EMR_EXTTEXTOUTA) {
        const auto* t = reinterpret_cast<const EMREXTTEXTOUTA*>(r);
        const char* a = reinterpret_cast<const char*>(r) + t->emrtext.offString;
        texts->push_back(std::string(a, t->emrtext.nChars));
    }
    // Zero would end the enumeration at this record.
    return 1;
}

// The fallback font of printing ("Times New Roman" of 12 points): the size of "A".
SIZE LetterA(HDC dc) {
    LOGFONTA lf{};
    // A negative height asks for the character height without internal leading: at 96 dots per
    // inch, 12 points give -16.
    lf.lfHeight = -MulDiv(12, GetDeviceCaps(dc, LOGPIXELSY), 72);
    lf.lfWeight = FW_NORMAL;
    strcpy(lf.lfFaceName, "Times New Roman");
    HFONT f = CreateFontIndirectA(&lf);
    HGDIOBJ old = SelectObject(dc, f);
    SIZE s{};
    GetTextExtentPoint32A(dc, "A", 1, &s);
    // The font must be out of the DC before it is deleted.
    SelectObject(dc, old);
    DeleteObject(f);
    return s;
}

class PrintTest : public ::testing::Test {
  protected:
    void SetUp() override {
        store_ = std::make_unique<viewfixture::Store>(scratch_.dir() + "\\ANNA", "Anna");
        ASSERT_EQ(store_->status(), 0u);
        viewfixture::Letter l;
        l.subject = "Tre sidor";
        l.sender = "Bo Ek";
        l.submission = 867751200;
        std::string text;
        for (int i = 0; i < kLines; ++i)
            text += "rad " + std::to_string(i) + "\n";
        text += "kort " + LongWord() + " slut\n";
        l.parts = {{UaBodyIa5, "", text}};
        l.recipients = {{0, "Anna", "G=Anna;S=Berg;O=Firma;P=Firma;A= ;C=SE;"}};
        refno_ = store_->Add(l);
        ASSERT_NE(refno_, 0);
    }

    // 150 letters without a blank, so that no line of the page, 60 "A" wide, can hold them and the
    // word itself has to be cut.
    static std::string LongWord() { return std::string(150, 'W'); }

    // The text records of the message printed at level, in their order.
    std::vector<std::string> Print(int level) {
        // No file name, so the metafile stays in memory. The page is measured on this same DC,
        // which keeps its size in step with the text drawn there.
        HDC dc = CreateEnhMetaFileA(nullptr, nullptr, nullptr, nullptr);
        EXPECT_NE(dc, nullptr);
        SIZE a = LetterA(dc);
        PrintJob job;
        job.session = store_->session();
        job.headerLevel = level;
        job.userName = "Anna";
        job.printerDc = false;
        job.pageWidth = 60 * a.cx;
        job.pageHeight = (kPageLines + 3) * a.cy;
        std::vector<ErrCode> errors;
        job.report = [&](ErrCode rc) { errors.push_back(rc); };
        PrintItem item;
        item.refno = refno_;
        EXPECT_EQ(PrintMessages(job, dc, {item}), 0u);
        EXPECT_TRUE(errors.empty());
        // Ends the recording and invalidates dc; the records can be read only from the handle
        // returned here, which DeleteEnhMetaFile must release.
        HENHMETAFILE emf = CloseEnhMetaFile(dc);
        std::vector<std::string> texts;
        EnumEnhMetaFile(nullptr, emf, CollectText, &texts, nullptr);
        DeleteEnhMetaFile(emf);
        return texts;
    }

    // Together with the page height of 23 "A" heights these decide the page count: 45 short lines
    // fill about two pages, and the header and the pieces of the long word push the text onto a
    // third. Changing either can break the test of three pages.
    static constexpr int kLines = 45, kPageLines = 20;
    // Declared before store_ and so destroyed after it: the store is gone before its directory is
    // deleted.
    Scratch scratch_;
    std::unique_ptr<viewfixture::Store> store_;
    int32_t refno_ = 0;
};

// Matches whole records only, so "1" does not find "rad 1". The index returned counts from the
// start of t, also when from is given; a from past the end finds nothing.
size_t Find(const std::vector<std::string>& t, const std::string& s, size_t from = 0) {
    auto it = std::find(t.begin() + static_cast<long>(std::min(from, t.size())), t.end(), s);
    return it == t.end() ? std::string::npos : static_cast<size_t>(it - t.begin());
}

TEST_F(PrintTest, HeaderLevels) {
    struct Level {
        int level;
        std::vector<const char*> present, absent;
    };
    // The strings in present must stand in printing order, since each search starts after the
    // previous hit; other records may lie between them. Those in absent are looked for in the
    // whole printout, body included.
    const Level levels[] = {
        {0, {}, {"Skrivet av:", "Ärende:", "Tid för överföring:"}},
        {1,
         {"Skrivet av:", "Anna", "Ärende:", "Tre sidor", "Från:", "Bo Ek", "Tid för överföring:"},
         {"Antal mottagare:", "Meddelande-ID:"}},
        {2,
         {"Skrivet av:", "Ärende:", "Tre sidor", "Från:", "Antal mottagare:", "Antal dokument:",
          "1", "Viktighet:", "Normal", "Prioritet:", "Sekretess:", "Ingen", "Tid för överföring:"},
         {"Meddelande-ID:", "MTS ID:"}},
        {3,
         {"Skrivet av:", "Ärende:", "Tre sidor",
          "Antal dokument:", "Tid för överföring:", "Meddelande-ID:", "MTS ID:"},
         {}},
    };
    for (const Level& l : levels) {
        std::vector<std::string> texts = Print(l.level);
        size_t at = 0;
        for (const char* p : l.present) {
            size_t found = Find(texts, p, at);
            EXPECT_NE(found, std::string::npos) << "level " << l.level << ": " << p;
            // A missing string leaves the position alone, so one failure does not spoil the
            // searches after it.
            if (found != std::string::npos) at = found + 1;
        }
        for (const char* p : l.absent)
            EXPECT_EQ(Find(texts, p), std::string::npos) << "level " << l.level << ": " << p;
        // The body follows the header.
        EXPECT_NE(Find(texts, "rad 0", at), std::string::npos) << l.level;
    }
}

TEST_F(PrintTest, ThreePagesWithNumbersAndAWrappedWord) {
    // Level 1 matters for the page numbers: the header of level 2 has a record "1" of its own
    // after "Antal dokument:", which would be found before the one at the foot.
    std::vector<std::string> texts = Print(1);
    // Every body line, in order.
    size_t at = Find(texts, "Ärende:");
    ASSERT_NE(at, std::string::npos);
    for (int i = 0; i < kLines; ++i) {
        size_t found = Find(texts, "rad " + std::to_string(i), at);
        ASSERT_NE(found, std::string::npos) << i;
        at = found;
    }
    // Page numbers 1 to 3 at the pages' feet, in order, and no fourth page.
    size_t p1 = Find(texts, "1"), p2 = Find(texts, "2"), p3 = Find(texts, "3");
    ASSERT_NE(p1, std::string::npos);
    ASSERT_NE(p2, std::string::npos);
    ASSERT_NE(p3, std::string::npos);
    EXPECT_LT(p1, p2);
    EXPECT_LT(p2, p3);
    EXPECT_EQ(Find(texts, "4"), std::string::npos);
    // The first number falls among the body lines, after "rad 5" and before "rad 30". The loop
    // above has already proved that both exist, so neither search can give npos here.
    EXPECT_GT(p1, Find(texts, "rad 5"));
    EXPECT_LT(p1, Find(texts, "rad 30"));
    // The long word is cut into pieces that together hold all of it.
    std::string joined;
    size_t pieces = 0;
    for (const std::string& t : texts) {
        size_t w = t.find('W');
        if (w == std::string::npos) continue;
        // From the first to the last W, which drops neighbours in the same record: "WWW slut"
        // gives "WWW". No other printed text may contain a capital W, or it would count as a
        // piece.
        std::string word = t.substr(w, t.find_last_of('W') - w + 1);
        EXPECT_LT(word.size(), LongWord().size()) << t;
        joined += word;
        ++pieces;
    }
    EXPECT_GE(pieces, 2u);
    // Equality shows that no letter is lost or printed twice at a cut.
    EXPECT_EQ(joined, LongWord());
    // A record of its own, trailing blank included: the line breaks at the blank before the long
    // word is cut.
    EXPECT_NE(Find(texts, "kort "), std::string::npos);
}

} // namespace
