#include "lower/aps_frame.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "lower/lower_log.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes buildControl(uint8_t address, uint8_t kind, uint8_t ns, uint8_t nr, uint8_t pf,
                   uint8_t info1 = 0, uint8_t info2 = 0) {
    Bytes area(9);
    uint8_t* cursor = area.data();
    uint16_t length = 0;
    ErrWord err = -1;
    ApsFrame_build(address, kind, ns, nr, pf, info1, info2, cursor, length, err);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(cursor, area.data());
    return Bytes(area.begin(), area.begin() + length);
}

Bytes buildUi(uint8_t address, uint8_t sequence, const Bytes& data) {
    Bytes area(data.size() + 7);
    std::copy(data.begin(), data.end(), area.begin() + 4);
    uint8_t* cursor = area.data() + 4;
    uint16_t length = static_cast<uint16_t>(data.size());
    ErrWord err = -1;
    ApsFrame_buildUi(address, sequence, cursor, length, err);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(cursor, area.data());
    EXPECT_EQ(length, area.size());
    return area;
}

Bytes buildI(uint8_t ns, uint8_t nr, uint8_t pf, const Bytes& data) {
    Bytes area(data.size() + 6);
    std::copy(data.begin(), data.end(), area.begin() + 3);
    uint8_t* cursor = area.data() + 3;
    uint16_t length = static_cast<uint16_t>(data.size());
    ErrWord err = -1;
    ApsFrame_build(1, APS_I, ns, nr, pf, 0, 0, cursor, length, err);
    EXPECT_EQ(cursor, area.data());
    EXPECT_EQ(length, area.size());
    return area;
}

// A frame of the given bytes between the address and the FCS, with a valid FCS.
Bytes frameOf(const Bytes& body) {
    Bytes f{APS_FLAG};
    f.insert(f.end(), body.begin(), body.end());
    uint8_t fcs[2];
    Fcs_compute(fcs, body.data(), body.size());
    f.push_back(fcs[0]);
    f.push_back(fcs[1]);
    f.push_back(APS_FLAG);
    return f;
}

struct Parsed {
    ErrWord err;
    uint8_t address = 0, kind = 0, ns = 0, nr = 0, pf = 0, rejected = 0;
    uint16_t length;
    ptrdiff_t moved;
};

// Parses from an exact-size heap copy so that a read past the end is caught
// by the sanitizers.
Parsed parse(const Bytes& frame) {
    auto* copy = new uint8_t[frame.size() ? frame.size() : 1];
    std::copy(frame.begin(), frame.end(), copy);
    uint8_t* cursor = copy;
    Parsed p{};
    p.length = static_cast<uint16_t>(frame.size());
    ApsFrame_parse(p.address, p.kind, p.ns, p.nr, p.pf, p.rejected, cursor, p.length, p.err);
    p.moved = cursor - copy;
    delete[] copy;
    return p;
}

TEST(Fcs, TableAndResidue) {
    EXPECT_EQ(Fcs_tableEntry(0), 0x0000);
    EXPECT_EQ(Fcs_tableEntry(1), 0x1189);
    EXPECT_EQ(Fcs_tableEntry(255), 0x0F78);
}

// The frames a peer must recognise byte for byte.
TEST(ApsFrameVectors, KnownFrames) {
    struct Case {
        const char* what;
        Bytes built;
        Bytes expected;
    } cases[] = {
        {"SABM with P to address 1",
         buildControl(1, APS_SABM, 0, 0, 1),
         {0x7E, 0x01, 0x3F, 0xEB, 0xDF, 0x7E}},
        {"SABM always carries P",
         buildControl(1, APS_SABM, 0, 0, 0),
         {0x7E, 0x01, 0x3F, 0xEB, 0xDF, 0x7E}},
        {"UA with F from address 3",
         buildControl(3, APS_UA, 0, 0, 1),
         {0x7E, 0x03, 0x73, 0x33, 0x64, 0x7E}},
        {"empty UI to address 1, sequence 0",
         buildUi(1, 0, {}),
         {0x7E, 0x01, 0x03, 0x00, 0x78, 0xB6, 0x7E}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.built, c.expected) << c.what;
        const Bytes& f = c.expected;
        const size_t n = f.size() - 4;
        EXPECT_TRUE(Fcs_check(&f[f.size() - 3], &f[1], n)) << c.what;
        // Any single changed bit in address, control, data or FCS is caught.
        for (size_t i = 1; i < f.size() - 1; ++i)
            for (int bit = 0; bit < 8; ++bit) {
                Bytes g = f;
                g[i] ^= static_cast<uint8_t>(1 << bit);
                EXPECT_FALSE(Fcs_check(&g[g.size() - 3], &g[1], n)) << c.what << " byte " << i;
            }
    }
}

TEST(ApsFrameVectors, ControlBytes) {
    struct Case {
        uint8_t kind, ns, nr, pf, control;
    } cases[] = {
        {APS_I, 6, 0, 0, 0x0C},    {APS_I, 7, 7, 1, 0xFE},    {APS_RR, 0, 5, 0, 0xA1},
        {APS_RR, 0, 3, 1, 0x71},   {APS_RNR, 0, 2, 0, 0x45},  {APS_REJ, 0, 7, 1, 0xF9},
        {APS_DM, 0, 0, 1, 0x1F},   {APS_DISC, 0, 0, 1, 0x53}, {APS_UA, 0, 0, 0, 0x63},
        {APS_FRMR, 0, 0, 1, 0x87},
    };
    for (const auto& c : cases) {
        Bytes f = c.kind == APS_I ? buildI(c.ns, c.nr, c.pf, {0x55})
                                  : buildControl(1, c.kind, c.ns, c.nr, c.pf);
        EXPECT_EQ(f[2], c.control) << int(c.kind);
        Parsed p = parse(f);
        EXPECT_EQ(p.err, 0);
        EXPECT_EQ(p.kind, c.kind);
        EXPECT_EQ(p.pf, c.kind == APS_FRMR ? 0 : c.pf);
        if (c.kind == APS_I || c.kind == APS_RR || c.kind == APS_RNR || c.kind == APS_REJ) {
            EXPECT_EQ(p.nr, c.nr);
        }
        if (c.kind == APS_I) {
            EXPECT_EQ(p.ns, c.ns);
        }
    }
}

TEST(ApsFrame, UiRoundTripAndEmptyData) {
    for (size_t n : {0u, 1u, 100u, 2050u}) {
        Bytes data(n);
        for (size_t i = 0; i < n; ++i)
            data[i] = static_cast<uint8_t>(i * 7);
        Bytes f = buildUi(3, 200, data);
        ASSERT_EQ(f.size(), n + 7);
        uint8_t address = 0, seq = 0;
        uint8_t* cursor = f.data();
        uint16_t length = static_cast<uint16_t>(f.size());
        ErrWord err = -1;
        ApsFrame_setMaxFrameLength(4120);
        ApsFrame_checkUi(address, seq, cursor, length, err);
        ApsFrame_setMaxFrameLength(2059);
        EXPECT_EQ(err, 0);
        EXPECT_EQ(address, 3);
        EXPECT_EQ(seq, 200);
        EXPECT_EQ(length, n);
        EXPECT_EQ(cursor, f.data() + 4);
        EXPECT_TRUE(std::equal(data.begin(), data.end(), cursor));
    }
}

TEST(ApsFrame, UiErrors) {
    struct Case {
        const char* what;
        Bytes frame;
        ErrWord err;
        int16_t logged;
    } cases[] = {
        {"bad FCS", {0x7E, 0x01, 0x03, 0x00, 0x78, 0xB7, 0x7E}, ERR_APS_BAD_UI, 100},
        {"not a UI control byte", frameOf({0x01, 0x3F, 0x00}), ERR_APS_BAD_UI, 104},
        {"odd address (logged only)", frameOf({0x05, 0x03, 0x00}), 0, 103},
        {"missing opening flag (logged only)", Bytes{0x00, 0x01, 0x03, 0x00, 0x78, 0xB6, 0x7E}, 0,
         101},
        {"too short to check", {0x7E, 0x01, 0x03, 0x7E}, ERR_APS_BAD_UI, 113},
    };
    for (const auto& c : cases) {
        Lower_logTapClear();
        Bytes f = c.frame;
        auto* copy = new uint8_t[f.size()];
        std::copy(f.begin(), f.end(), copy);
        uint8_t* cursor = copy;
        uint16_t length = static_cast<uint16_t>(f.size());
        uint8_t address, seq;
        ErrWord err = -1;
        ApsFrame_checkUi(address, seq, cursor, length, err);
        delete[] copy;
        EXPECT_EQ(err, c.err) << c.what;
        EXPECT_EQ(Lower_loggedCount(LOG_LINK, c.logged), 1) << c.what;
        if (c.logged == 100 || c.logged == 113) {
            EXPECT_EQ(Lower_logTap().size(), 1u) << c.what;
            EXPECT_EQ(length, f.size()) << c.what;
        }
    }
}

TEST(ApsFrame, TooLongFrames) {
    ApsFrame_setMaxFrameLength(20);
    Bytes data(20, 0x41);
    Lower_logTapClear();
    Parsed p = parse(buildI(0, 0, 0, data));
    EXPECT_EQ(p.err, ERR_APS_TOO_LONG);
    EXPECT_EQ(Lower_loggedCount(LOG_LINK, 112), 1);
    EXPECT_EQ(p.kind, APS_I);
    ApsFrame_setMaxFrameLength(2059);
}

TEST(ApsFrame, ParseErrors) {
    struct Case {
        const char* what;
        Bytes frame;
        ErrWord err;
        uint8_t kind;
        int16_t logged;
    } cases[] = {
        {"bad FCS", {0x7E, 0x01, 0x3F, 0xEB, 0xDE, 0x7E}, ERR_APS_FCS, 0xEE, 100},
        {"DISC of 7 bytes", frameOf({0x01, 0x53, 0x00}), ERR_APS_LENGTH, APS_DISC, 113},
        {"RR with data", frameOf({0x01, 0x21, 0x00}), ERR_APS_LENGTH, APS_RR, 113},
        {"undefined control 0x0D", frameOf({0x01, 0x0D}), ERR_APS_CONTROL, 0x0D, 111},
        {"FRMR without its information", frameOf({0x01, 0x87}), ERR_APS_LENGTH, APS_FRMR, 113},
        {"five bytes", {0x7E, 0x01, 0x3F, 0xEB, 0x7E}, ERR_APS_LENGTH, 0xFF, 113},
        {"two flags", {0x7E, 0x7E}, ERR_APS_LENGTH, 0xFF, 113},
        {"nothing", {}, ERR_APS_LENGTH, 0xFF, 113},
    };
    for (const auto& c : cases) {
        Lower_logTapClear();
        Bytes f = c.frame;
        auto* copy = new uint8_t[f.size() ? f.size() : 1];
        std::copy(f.begin(), f.end(), copy);
        uint8_t* cursor = copy;
        uint16_t length = static_cast<uint16_t>(f.size());
        uint8_t address, ns, nr, pf, rejected;
        uint8_t kind = 0xEE;
        ErrWord err = -1;
        ApsFrame_parse(address, kind, ns, nr, pf, rejected, cursor, length, err);
        EXPECT_EQ(cursor, copy) << c.what;
        EXPECT_EQ(length, f.size()) << c.what;
        delete[] copy;
        EXPECT_EQ(err, c.err) << c.what;
        EXPECT_EQ(kind, c.kind) << c.what;
        EXPECT_EQ(Lower_loggedCount(LOG_LINK, c.logged), 1) << c.what;
        if (c.err == ERR_APS_FCS) {
            EXPECT_EQ(Lower_logTap().size(), 1u) << c.what;
        }
    }
}

TEST(ApsFrame, IFrameRoundTrip) {
    Bytes data{1, 2, 3, 0x7E, 0x7D};
    Parsed p = parse(buildI(6, 3, 1, data));
    EXPECT_EQ(p.err, 0);
    EXPECT_EQ(p.kind, APS_I);
    EXPECT_EQ(p.ns, 6);
    EXPECT_EQ(p.nr, 3);
    EXPECT_EQ(p.pf, 1);
    EXPECT_EQ(p.length, data.size());
    EXPECT_EQ(p.moved, 3);
    // 0x0C is an I frame with N(S) 6, N(R) 0.
    Parsed q = parse(frameOf({0x01, 0x0C}));
    EXPECT_EQ(q.err, 0);
    EXPECT_EQ(q.kind, APS_I);
    EXPECT_EQ(q.ns, 6);
    EXPECT_EQ(q.nr, 0);
    EXPECT_EQ(q.length, 0);
}

TEST(ApsFrame, FrmrInformationAndReasons) {
    Bytes f = buildControl(3, APS_FRMR, 5, 2, 1, 0x0D, APS_FRMR_Z);
    ASSERT_EQ(f.size(), 9u);
    EXPECT_EQ(f[3], 0x0D);
    EXPECT_EQ(f[4], (5 << 1) | 0x10 | (2 << 5));
    EXPECT_EQ(f[5], APS_FRMR_Z);
    Lower_logTapClear();
    Parsed p = parse(f);
    EXPECT_EQ(p.err, 0);
    EXPECT_EQ(p.kind, APS_FRMR);
    EXPECT_EQ(p.rejected, 0x0D);
    EXPECT_EQ(p.ns, 5);
    EXPECT_EQ(p.nr, 2);
    EXPECT_EQ(Lower_loggedCount(LOG_LINK, 117), 1);

    struct Reason {
        uint8_t bits;
        int16_t number;
    } reasons[] = {{0x03, 115}, {0x01, 114}, {0x05, 114}, {0x04, 116},
                   {0x0C, 116}, {0x08, 117}, {0x00, 118}, {0x02, 118}};
    for (const auto& r : reasons) {
        Lower_logTapClear();
        ErrWord err = 0;
        ApsFrame_logParseError(false, r.bits, err);
        EXPECT_EQ(err, 0);
        EXPECT_EQ(Lower_loggedCount(LOG_LINK, r.number), 1) << int(r.bits);
    }
    ErrWord err = 0;
    ApsFrame_logParseError(true, 0, err);
    EXPECT_EQ(err, ERR_APS_LENGTH);
}

struct CodecPair {
    const char* name;
    ApsCodec encode, decode;
    std::vector<uint8_t> forbidden; // never on the line between the flags
};

const CodecPair kCodecs[] = {
    {"B", ApsFrame_escapeBinary, ApsFrame_unescapeBinary, {0x7E}},
    {"8",
     ApsFrame_escape8Bit,
     ApsFrame_unescape8Bit,
     {0x0D, 0x10, 0x11, 0x13, 0x7E, 0x8D, 0x90, 0x91, 0x93}},
    {"7", ApsFrame_pack7Bit, ApsFrame_unpack7Bit, {0x7E, 0x7F, 0xFF}},
};

Bytes encode(const CodecPair& c, const Bytes& frame) {
    Bytes out(ApsFrame_packedSize(frame.size()) + 4);
    uint16_t length = static_cast<uint16_t>(frame.size());
    c.encode(frame.data(), out.data(), length, 1, 1);
    out.resize(length);
    return out;
}

Bytes decode(const CodecPair& c, const Bytes& line) {
    Bytes out(line.size() + 1);
    uint16_t length = static_cast<uint16_t>(line.size());
    c.decode(line.data(), out.data(), length, 1, 1);
    out.resize(length);
    return out;
}

TEST(ApsTransparency, RoundTripEveryByteValue) {
    std::mt19937 rng(7);
    for (const auto& c : kCodecs) {
        for (size_t n : {0u, 1u, 6u, 7u, 8u, 14u, 15u, 256u, 2060u}) {
            Bytes frame{APS_FLAG};
            for (size_t i = 0; i < n; ++i)
                frame.push_back(n == 256 ? static_cast<uint8_t>(i) : static_cast<uint8_t>(rng()));
            frame.push_back(APS_FLAG);
            Bytes line = encode(c, frame);
            EXPECT_EQ(line.front(), APS_FLAG);
            EXPECT_EQ(line.back(), APS_FLAG);
            for (size_t i = 1; i + 1 < line.size(); ++i) {
                for (uint8_t bad : c.forbidden)
                    ASSERT_NE(line[i], bad) << c.name << " n=" << n;
                if (c.name[0] == '7') {
                    ASSERT_NE(line[i] & 0x60, 0) << "control byte on a 7-bit line";
                }
            }
            EXPECT_EQ(decode(c, line), frame) << c.name << " n=" << n;
        }
    }
}

TEST(ApsTransparency, Vectors) {
    struct Case {
        const char* what;
        ApsCodec codec;
        Bytes in, out;
    } cases[] = {
        {"escaped flag decodes",
         ApsFrame_unescapeBinary,
         {0x7E, 0x7D, 0x5E, 0x7E},
         {0x7E, 0x7E, 0x7E}},
        {"dangling escape is dropped",
         ApsFrame_unescape8Bit,
         {0x7E, 0x41, 0x7D, 0x7E},
         {0x7E, 0x41, 0x7E}},
        {"binary escapes flag and escape only",
         ApsFrame_escapeBinary,
         {0x7E, 0x11, 0x7D, 0x7E, 0x0D, 0x7E},
         {0x7E, 0x11, 0x7D, 0x5D, 0x7D, 0x5E, 0x0D, 0x7E}},
        {"8-bit escapes CR, DLE, XON, XOFF",
         ApsFrame_escape8Bit,
         {0x7E, 0x0D, 0x10, 0x41, 0x91, 0x13, 0x7E},
         {0x7E, 0x7D, 0x2D, 0x7D, 0x30, 0x41, 0x7D, 0xB1, 0x7D, 0x33, 0x7E}},
        {"7-bit packing of eight 0xC1",
         ApsFrame_pack7Bit,
         {0x7E, 0xC1, 0xC1, 0xC1, 0xC1, 0xC1, 0xC1, 0xC1, 0xC1, 0x7E},
         {0x7E, 0x41, 0x41, 0x41, 0x41, 0x41, 0x41, 0x41, 0x7D, 0x5F, 0x41, 0x7D, 0x21, 0x7E}},
        {"7-bit unpacking of eight 0xC1",
         ApsFrame_unpack7Bit,
         {0x7E, 0x41, 0x41, 0x41, 0x41, 0x41, 0x41, 0x41, 0x7D, 0x5F, 0x41, 0x7D, 0x21, 0x7E},
         {0x7E, 0xC1, 0xC1, 0xC1, 0xC1, 0xC1, 0xC1, 0xC1, 0xC1, 0x7E}},
        {"head and tail only", ApsFrame_escape8Bit, {0x7E, 0x7E}, {0x7E, 0x7E}},
    };
    for (const auto& c : cases) {
        Bytes out(c.in.size() * 3 + 4);
        uint16_t length = static_cast<uint16_t>(c.in.size());
        c.codec(c.in.data(), out.data(), length, 1, 1);
        out.resize(length);
        EXPECT_EQ(out, c.out) << c.what;
    }
}

TEST(ApsTransparency, WorkBufferSizes) {
    EXPECT_EQ(ApsFrame_packedSize(2060), 4710u);
    ApsFrame_allocWorkBuffer(2060);
    EXPECT_GE(ApsFrame_workBufferSize(), 4710u);
    // A frame that fills a 4712-byte receive buffer still unpacks safely.
    Bytes line(4712, 0x7D);
    line.front() = line.back() = APS_FLAG;
    Bytes out = decode(kCodecs[2], line);
    EXPECT_LE(out.size(), line.size());
}

} // namespace
