// Character-set tables and the converters between local text, T.61 and IA5.
#include "runtime/charset.h"

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "report.h"
#include "runtime/fileobj.h"
#include "runtime/mbufio.h"
#include "runtime/osint.h"
#include "runtime/profile.h"

namespace {

// Converts text between the local character set and T.61 or IA5 with 256-byte tables read from a
// .chs file. Chs_load picks the file, reads the T.61 and country tables into the shared state g
// and falls back to identity tables; the accent tables are read on first need, so the table file
// stays open until Chs_unload or the next load. The converters pull 256-byte chunks from a buffer
// or file, map them byte by byte or pair by pair, and gather the result in a Sink. They run inside
// Err_protect so that files are closed before an error is raised again.
constexpr int16_t kModChs = 3024;
constexpr size_t kChunk = 256;
constexpr uint8_t kBackspace = 8;
constexpr uint8_t kTeletexTag = 0x14; // [UNIVERSAL 20] primitive

using Table = std::array<uint8_t, 256>;

// Two-byte sequences (first, second) to local characters.
struct PairMap {
    struct Pair {
        uint8_t second;
        uint8_t local;
    };
    struct Row {
        uint8_t first;
        std::vector<Pair> pairs;
    };
    std::vector<Row> rows; // ascending first byte
};

struct State {
    FileObj file{};
    std::string path;
    ChsReport report = nullptr;
    uint8_t header[256] = {};
    bool haveFile = false;
    // t1 and t2 hold the first and second T.61 byte of a local character, and tr leads back from a
    // single byte. c1 and c2 are the two IA5 characters written around a backspace; e maps single
    // characters to IA5 and f maps them back. An entry of 0 means that no byte is written.
    Table t1{}, t2{}, tr{}, c1{}, c2{}, e{}, f{};
    PairMap t61Pairs, ia5Pairs;
    bool t61Ready = false;
    // Set before the accent tables are read, so a file without them, or with damaged ones, is
    // tried once per load.
    bool ia5Attempted = false;
    bool ia5Ready = false;
    bool countryReady = false;
    bool warnedT61 = false;
    bool warnedAccents = false;
    ChsSettings settings{60, true};
};

State g;
ChsSettingsSource g_settingsSource = nullptr;

// The report function gets the same number and texts as the log, but not the module. It is kept
// from Chs_load on, so it must stay callable for later conversions too.
void chs_log(int16_t number, const char* t1 = "", const char* t2 = "", long n1 = 0) {
    Rt_log(kModChs, number, t1, t2, n1, 0);
    if (g.report) g.report(number, t1, t2, n1, 0);
}

void identity(Table& t) {
    for (int i = 0; i < 256; ++i)
        t[i] = static_cast<uint8_t>(i);
}

void build_pair_map(const Table& p, const Table& q, PairMap* map) {
    map->rows.clear();
    // Starts at 1 because a first byte of 0 marks a character without a pair. If p[0x84] is 0xC8
    // and q[0x84] is 0x61, the row for 0xC8 gets the pair {0x61, 0x84}. Going upwards gives the
    // ascending rows that find_pair relies on.
    for (int v = 1; v < 256; ++v) {
        PairMap::Row row{static_cast<uint8_t>(v), {}};
        for (int c = 0; c < 256; ++c)
            if (p[c] == v) row.pairs.push_back({q[c], static_cast<uint8_t>(c)});
        if (!row.pairs.empty()) map->rows.push_back(std::move(row));
    }
}

// The local character of (x, y), or -1.
int find_pair(const PairMap& map, uint8_t x, uint8_t y) {
    for (const auto& row : map.rows) {
        // The rows ascend, so no later one can match. Where two local characters share a pair, the
        // lower one is found, as it was added first.
        if (row.first > x) return -1;
        if (row.first == x) {
            for (const auto& p : row.pairs)
                if (p.second == y) return p.local;
            return -1;
        }
    }
    return -1;
}

void close_table_file() {
    if (g.file.state != FILE_NOT_OPEN) {
        // A word of its own keeps a failed close from disturbing the caller's err.
        ErrWord ignored = 0;
        Err_protect([&] { File_close(&g.file, ignored); });
    }
    g.haveFile = false;
}

// Reads the table whose number stands at header offset field.
void read_table(int field, Table* dst, ErrWord& err) {
    // Header bytes 2 and 3 are the highest table number, low byte first. The header fills the
    // first 256 bytes, so table 1 starts at offset 256 and table 3 at 768.
    const unsigned highest = g.header[2] | (g.header[3] << 8);
    const unsigned number = g.header[field];
    bool ok = number <= highest;
    if (ok) {
        ErrWord code = Err_protect([&] {
            FileStream* s = nullptr;
            File_detach(&g.file, &s, err);
            int rc = s->seek(static_cast<uint64_t>(number) * 256);
            // Attached again before rc is tested, so that a failed seek does not leave the file
            // detached.
            File_attach(&g.file, err);
            if (rc != 0) Err_fail(err, ERR_FILE_IO);
            size_t n = 256;
            File_read(&g.file, dst->data(), 1, n, err);
            if (n != 256) Err_fail(err, ERR_FILE_IO);
        });
        ok = code == 0;
    }
    if (!ok) {
        // The number logged is the header offset of the field, not the table number found there.
        chs_log(201, g.path.c_str(), "", field);
        Err_fail(err, ERR_CHS_TABLE);
    }
}

void load_t61_tables(ErrWord& err) {
    g.t61Ready = false;
    g.t1.fill(0);
    if (g.header[6] != 0) read_table(6, &g.t1, err);
    // Without a second-byte table t61Ready stays false, and Chs_load puts identity tables in
    // place.
    if (g.header[7] == 0) return;
    read_table(7, &g.t2, err);
    build_pair_map(g.t1, g.t2, &g.t61Pairs);
    g.tr.fill(0);
    // The first local character with a given byte wins. If both 0x61 and 0x84 have 0x61 as second
    // byte, tr[0x61] becomes 0x61, so a plain letter does not come back accented.
    for (int c = 0; c < 256; ++c)
        if (g.t2[c] != 0 && g.tr[g.t2[c]] == 0) g.tr[g.t2[c]] = static_cast<uint8_t>(c);
    g.t61Ready = true;
}

void load_accent_tables(ErrWord& err) {
    g.ia5Attempted = true;
    g.ia5Ready = false;
    // The tables come from the file Chs_load left open; without it ia5Ready stays false and the
    // callers go on without accents.
    if (!g.haveFile) return;
    g.c1.fill(0);
    if (g.header[4] != 0) read_table(4, &g.c1, err);
    if (g.header[5] == 0) return;
    read_table(5, &g.c2, err);
    build_pair_map(g.c1, g.c2, &g.ia5Pairs);
    g.ia5Ready = true;
}

bool same_country(const uint8_t* entry, const char* k) {
    auto up = [](unsigned char ch) { return ch >= 'a' && ch <= 'z' ? ch - 32 : ch; };
    return k && std::strlen(k) == 2 && up(entry[0]) == up(k[0]) && up(entry[1]) == up(k[1]);
}

void load_country_tables(const char* k, ErrWord& err) {
    g.countryReady = false;
    // A country entry has four bytes: two letters, then the numbers of the tables for e and f.
    // Entry 52, the last of 53, ends at offset 41 + 4 * 52 + 3 = 252; one more would run past the
    // 256-byte header.
    const int count = std::min<int>(g.header[40], 53);
    for (int i = 0; i < count; ++i) {
        const int at = 41 + 4 * i;
        if (!same_country(g.header + at, k)) continue;
        read_table(at + 2, &g.e, err);
        read_table(at + 3, &g.f, err);
        g.countryReady = true;
        return;
    }
}

bool plain_name(const std::string& n) {
    return !n.empty() && n.find_first_of("\\/:") == std::string::npos && n != "." && n != "..";
}

std::string make_path(const std::string& name, ErrWord& err) {
    char out[128];
    Path_make(name.c_str(), out, sizeof out, err);
    return out;
}

// Setting bit 0x20 folds case exactly when one side is a letter, as in the fixed names compared
// here. Other characters can fall together: "@" equals "`".
bool icase_equal(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b)
        if ((*a | 0x20) != (*b | 0x20)) return false;
    return *a == *b;
}

// Output gathered in 256-byte pieces, for a buffer or a file.
struct Sink {
    Mbuf* buf = nullptr;
    FileObj* file = nullptr;
    uint8_t data[kChunk];
    size_t n = 0;
    void flush(ErrWord& err) {
        if (n == 0) return;
        if (buf) {
            Mbuf_append(buf, data, n, err);
        } else {
            size_t count = n;
            File_write(file, data, 1, count, err);
        }
        n = 0;
    }
    void put(uint8_t b, ErrWord& err) {
        data[n++] = b;
        if (n == kChunk) flush(err);
    }
};

// Source of 256-byte chunks: a file or a buffer that is consumed.
struct Source {
    Mbuf* buf = nullptr;
    FileObj* file = nullptr;
    // Reads up to want bytes into out; answers the count.
    size_t read(uint8_t* out, size_t want, ErrWord& err) {
        // n goes in as the number wanted and comes back as the number read; 0 ends the callers'
        // loops.
        if (buf) {
            uint32_t n = static_cast<uint32_t>(want);
            Mbuf_read(buf, out, n, true, err);
            return n;
        }
        size_t n = want;
        File_read(file, out, 1, n, err);
        return n;
    }
};

// A buffer read in chunks of 256 bytes, consuming it; the bytes at the end
// of a full chunk can be carried to the front of the next one.
struct ChunkReader {
    Mbuf* src;
    uint8_t data[kChunk];
    size_t carried = 0;
    // Fills the chunk: answers its length (0 at the end) and whether it is full.
    size_t next(bool* full, ErrWord& err) {
        // Reads just enough to top the chunk up behind the carried bytes. With 1 byte carried, 255
        // are asked for. A chunk that is not full is the last one with data.
        uint32_t want = static_cast<uint32_t>(kChunk - carried);
        Mbuf_read(src, data + carried, want, true, err);
        const size_t n = carried + want;
        carried = 0;
        *full = n == kChunk;
        return n;
    }
    void carry(size_t from, size_t n) {
        std::memmove(data, data + from, n - from);
        carried = n - from;
    }
};

// Puts tag and length in front of the page, then adds it to dst; an empty page adds nothing.
// Lengths below 128 take one byte, longer ones a count byte and the length, high byte first: 300
// gives 14 82 01 2C. The longest header is 6 bytes, the size of hdr.
void append_teletex(Mbuf* dst, Mbuf* page, ErrWord& err) {
    const uint32_t len = Mbuf_length(page);
    if (len == 0) return;
    uint8_t hdr[6];
    size_t n = 0;
    hdr[n++] = kTeletexTag;
    if (len < 0x80) {
        hdr[n++] = static_cast<uint8_t>(len);
    } else {
        int bytes = len > 0xFFFFFF ? 4 : len > 0xFFFF ? 3 : len > 0xFF ? 2 : 1;
        hdr[n++] = static_cast<uint8_t>(0x80 | bytes);
        for (int i = bytes - 1; i >= 0; --i)
            hdr[n++] = static_cast<uint8_t>(len >> (8 * i));
    }
    Mbuf_prepend(page, hdr, n, err);
    Mbuf_appendMbuf(dst, page, err);
}

// Completed lines, counted when the character after a terminator arrives.
struct LineCounter {
    // 0: within a line; 1: after CR; 2: after LF; 3: after CR LF or LF CR, which together end one
    // line.
    int state = 0;
    uint32_t lines = 0;
    // In "a\r\nb" the states run 0, 1, 3, 0 and the line is counted at b. A terminator at the very
    // end is therefore not counted and starts no empty page.
    void feed(uint8_t c) {
        const int kind = c == '\r' ? 0 : c == '\n' ? 1 : 2;
        static const struct {
            int8_t next;
            bool count;
        } table[4][3] = {
            {{1, false}, {2, false}, {0, false}},
            {{1, true}, {3, false}, {0, true}},
            {{3, false}, {2, true}, {0, true}},
            {{1, true}, {2, true}, {0, true}},
        };
        if (table[state][kind].count) ++lines;
        state = table[state][kind].next;
    }
};

// Local text to T.61, from a buffer or a file; with pages, cut into
// TeletexString elements. Answers the page count.
long to_network(Mbuf* dst, Mbuf* srcBuf, const char* fileName, bool pages, ErrWord& err) {
    err = 0;
    if (!g.t61Ready) {
        if (!g.warnedT61) {
            g.warnedT61 = true;
            chs_log(101, g.path.c_str(), "T.61");
        }
        // Raised before dst is touched, as is a failed File_open below, so dst keeps its content
        // in both cases.
        Err_fail(err, ERR_CHS_NO_TABLES);
    }
    FileObj src{};
    Source in;
    if (fileName) {
        File_open(&src, fileName, "rb", err);
        in.file = &src;
    } else {
        in.buf = srcBuf;
    }
    Mbuf out;
    Mbuf_init(&out);
    long pageCount = 1;
    ErrWord code = Err_protect([&] {
        // dst is emptied before the source is read, so it must not be the source buffer.
        Mbuf_free(dst, err);
        LineCounter lines;
        uint32_t linesAtBreak = 0;
        const long perPage = g.settings.linesPerPage;
        Sink sink;
        sink.buf = &out;
        uint8_t chunk[kChunk];
        for (size_t n; (n = in.read(chunk, kChunk, err)) > 0;) {
            for (size_t i = 0; i < n; ++i) {
                const uint8_t c = chunk[i];
                if (pages) {
                    lines.feed(c);
                    if (perPage > 0 && lines.lines > linesAtBreak &&
                        lines.lines % static_cast<uint32_t>(perPage) == 0) {
                        linesAtBreak = lines.lines;
                        sink.put('\r', err);
                        sink.put('\f', err);
                        // The page's bytes must reach out before it is wrapped, or the tail would
                        // end up in the next element.
                        sink.flush(err);
                        append_teletex(dst, &out, err);
                        ++pageCount;
                    }
                }
                // A character with both entries gives two bytes, first t1 and then t2; one with
                // neither is dropped.
                if (g.t1[c]) sink.put(g.t1[c], err);
                if (g.t2[c]) sink.put(g.t2[c], err);
            }
        }
        sink.flush(err);
        if (pages)
            append_teletex(dst, &out, err);
        else
            Mbuf_move(dst, &out, err);
    });
    ErrWord ignored = 0;
    // Cleanup runs on success and failure alike. It uses its own error word, so the code caught
    // above is what gets raised.
    if (src.state != FILE_NOT_OPEN) Err_protect([&] { File_close(&src, ignored); });
    Err_protect([&] { Mbuf_free(&out, ignored); });
    if (code != 0) Err_fail(err, code);
    return pageCount;
}

// T.61 to local text, into a buffer or a new file.
void from_network(Mbuf* dst, const char* fileName, Mbuf* src, ErrWord& err) {
    err = 0;
    bool missing = false;
    if (!g.t61Ready) {
        if (!g.warnedT61) {
            g.warnedT61 = true;
            chs_log(101, g.path.c_str(), "T.61");
        }
        missing = true; // bytes pass through as they are
    }
    FileObj out{};
    Sink sink;
    ErrWord code = Err_protect([&] {
        if (fileName) {
            File_open(&out, fileName, "wb", err);
            sink.file = &out;
        } else {
            Mbuf_free(dst, err);
            sink.buf = dst;
        }
        ChunkReader in{src, {}, 0};
        bool full = false;
        for (size_t n; (n = in.next(&full, err)) > 0;) {
            const uint8_t* chunk = in.data;
            for (size_t i = 0; i < n; ++i) {
                const uint8_t x = chunk[i];
                if (missing) {
                    if (x) sink.put(x, err);
                    continue;
                }
                if (i + 1 < n) {
                    // Pairs are tried before single bytes. A byte that starts no known pair goes
                    // through tr alone, and the next byte is looked at afresh.
                    int c = find_pair(g.t61Pairs, x, chunk[i + 1]);
                    if (c >= 0) {
                        sink.put(static_cast<uint8_t>(c), err);
                        ++i;
                        continue;
                    }
                } else if (full) {
                    // The last byte of a full chunk may start a pair, so it waits for the next
                    // chunk. If nothing follows, it comes back as a chunk of 1 that is not full
                    // and is mapped singly.
                    in.carry(i, n);
                    break;
                }
                if (g.tr[x]) sink.put(g.tr[x], err);
            }
        }
        sink.flush(err);
        // Closed inside the protected part, so that a failing close is raised as well.
        if (fileName) File_close(&out, err);
    });
    if (code != 0) {
        ErrWord ignored = 0;
        if (out.state != FILE_NOT_OPEN) Err_protect([&] { File_close(&out, ignored); });
        Err_fail(err, code);
    }
    // Set without raising: the text has been written, only untranslated. to_network raises the
    // same code instead.
    if (missing) err = ERR_CHS_NO_TABLES;
}

void warn_accents() {
    if (!g.warnedAccents) {
        g.warnedAccents = true;
        chs_log(101, g.path.c_str(), "Accented Text");
    }
}

// The settings from the program's profiles; defaults without one.
void profile_settings(ChsSettings* s, ErrWord& err) {
    err = 0;
    *s = ChsSettings{60, true};
    // Looking up a key with no profile open raises 95, so the depth is tested first.
    if (Prof_depth() == 0) return;
    long lines = s->linesPerPage;
    Prof_readNumber("T61LinesPerPage", &lines, err);
    char mapping = s->backspaceMapping ? 1 : 0;
    Prof_readBool("Char_Backspace_Mapping", &mapping, err);
    *s = ChsSettings{lines, mapping != 0};
    err = 0; // a key that is not there leaves its default
}

} // namespace

// Takes effect at the next Chs_load, the one place where settings are read; null goes back to the
// profiles.
void Chs_setSettingsSource(ChsSettingsSource source) {
    g_settingsSource = source;
}

// Returns 0 with a table file and 1 when none was found and the identity tables serve instead. A
// file that is there but has a short header or a bad table raises.
int Chs_load(const char* tableName, const char* country, ChsReport report, ErrWord& err) {
    err = 0;
    g.report = report;
    g.t61Ready = g.ia5Attempted = g.ia5Ready = g.countryReady = false;
    g.warnedT61 = g.warnedAccents = false;
    const std::string name = tableName ? tableName : "";
    const bool pc = icase_equal(name.c_str(), "PCASCII");
    int codePage = 0;
    std::string file;
    if (pc) {
        codePage = OSint_codePage(err);
        char buf[16];
        // Code page 850 gives "dos850.chs" and 1252 gives "dos252.chs".
        std::snprintf(buf, sizeof buf, "dos%03d.chs", codePage % 1000);
        file = buf;
    } else {
        file = name + ".chs";
    }
    close_table_file();
    bool usable = plain_name(name);
    g.path = usable ? make_path(file, err) : file;
    if (pc && !OSint_access(g.path.c_str(), 0, err)) {
        const bool nordic = country && (icase_equal(country, "DK") || icase_equal(country, "NO"));
        // DK and NO try 865 first, others 850, but not the file that was just missed. DK with code
        // page 865 thus gets "dos850.chs", while DE with 850 gets no substitute.
        const char* instead = nordic && codePage != 865 ? "dos865.chs"
                              : codePage != 850         ? "dos850.chs"
                                                        : nullptr;
        if (instead) {
            chs_log(100, g.path.c_str());
            g.path = make_path(instead, err);
        }
    }
    // Only plain names from the command file are looked up, in the work
    // directory; anything else counts as a missing file.
    if (!usable || !OSint_access(g.path.c_str(), 0, err)) {
        chs_log(100, g.path.c_str());
    } else {
        File_init(&g.file);
        File_open(&g.file, g.path.c_str(), "rb", err);
        g.haveFile = true;
        size_t n = sizeof g.header;
        ErrWord code = Err_protect([&] { File_read(&g.file, g.header, 1, n, err); });
        if (code != 0 || n < sizeof g.header) {
            close_table_file();
            chs_log(200, g.path.c_str());
            Err_fail(err, ERR_CHS_HEADER);
        }
        ErrWord c2 = Err_protect([&] {
            load_t61_tables(err);
            load_country_tables(country, err);
        });
        if (c2 != 0) {
            close_table_file();
            Err_fail(err, c2);
        }
    }
    if (!g.t61Ready) {
        identity(g.t2);
        identity(g.tr);
        g.t1.fill(0);
        // Pairs of an earlier load would otherwise still be matched, although the identity tables
        // are now in force.
        g.t61Pairs.rows.clear();
        g.t61Ready = true;
    }
    if (!g.countryReady) {
        identity(g.e);
        identity(g.f);
        g.countryReady = true;
    }
    ChsSettings s{60, true};
    (g_settingsSource ? g_settingsSource : profile_settings)(&s, err);
    g.settings = s;
    return g.haveFile ? 0 : 1;
}

// The flags alone put the T.61 and country tables out of use. Until the next load Chs_toT61
// raises, while the IA5 converters fall back to identity tables for single characters.
void Chs_unload(ErrWord& err) {
    err = 0;
    close_table_file();
    g.t61Pairs.rows.clear();
    g.ia5Pairs.rows.clear();
    g.c1.fill(0);
    g.c2.fill(0);
    g.t61Ready = g.ia5Attempted = g.ia5Ready = g.countryReady = false;
    g.warnedT61 = g.warnedAccents = false;
}

void Chs_toT61(Mbuf* dst, Mbuf* src, ErrWord& err) {
    to_network(dst, src, nullptr, false, err);
}

long Chs_fileToT61Pages(Mbuf* dst, const char* fileName, ErrWord& err) {
    return to_network(dst, nullptr, fileName, true, err);
}

void Chs_fromT61(Mbuf* dst, Mbuf* src, ErrWord& err) {
    from_network(dst, nullptr, src, err);
}

void Chs_t61ToFile(const char* fileName, Mbuf* src, ErrWord& err) {
    from_network(nullptr, fileName, src, err);
}

void Chs_fileToIa5(Mbuf* dst, const char* fileName, bool compose, ErrWord& err) {
    err = 0;
    bool noAccents = false;
    if (compose) {
        // Done before the source is opened, so a damaged accent table raises with nothing to clean
        // up.
        if (!g.ia5Attempted) load_accent_tables(err);
        if (!g.ia5Ready) {
            warn_accents();
            noAccents = true;
            compose = false;
        }
    }
    if (!g.countryReady) {
        identity(g.e);
        identity(g.f);
        g.countryReady = true;
    }
    FileObj src{};
    File_open(&src, fileName, "rb", err);
    Mbuf out;
    Mbuf_init(&out);
    ErrWord code = Err_protect([&] {
        Mbuf_free(dst, err);
        Sink sink;
        sink.buf = &out;
        uint8_t chunk[kChunk];
        Source in;
        in.file = &src;
        for (size_t n; (n = in.read(chunk, kChunk, err)) > 0;)
            for (size_t i = 0; i < n; ++i) {
                const uint8_t c = chunk[i];
                if (compose && g.c1[c]) {
                    // If c1 is 0x27 and c2 is 0x65, the character goes out as 27 08 65:
                    // apostrophe, backspace, "e".
                    sink.put(g.c1[c], err);
                    sink.put(kBackspace, err);
                    sink.put(g.c2[c], err);
                } else if (g.e[c]) {
                    sink.put(g.e[c], err);
                }
            }
        sink.flush(err);
        Mbuf_move(dst, &out, err);
    });
    ErrWord ignored = 0;
    if (src.state != FILE_NOT_OPEN) Err_protect([&] { File_close(&src, ignored); });
    Err_protect([&] { Mbuf_free(&out, ignored); });
    if (code != 0) Err_fail(err, code);
    // Reported without raising; dst holds the text converted through e alone.
    if (noAccents) err = ERR_CHS_NO_TABLES;
}

void Chs_ia5ToFile(const char* fileName, Mbuf* src, char* composed, ErrWord& err) {
    err = 0;
    bool compose = g.settings.backspaceMapping;
    bool noAccents = false;
    *composed = 0;
    if (!g.countryReady) {
        identity(g.e);
        identity(g.f);
        g.countryReady = true;
    }
    FileObj out{};
    ErrWord code = Err_protect([&] {
        File_open(&out, fileName, "wb", err);
        Sink sink;
        sink.file = &out;
        ChunkReader in{src, {}, 0};
        bool full = false;
        for (size_t n; (n = in.next(&full, err)) > 0;) {
            const uint8_t* chunk = in.data;
            size_t i = 0;
            for (; i < n; ++i) {
                const uint8_t x = chunk[i];
                // A composed character takes three bytes, so the last two positions of a full
                // chunk cannot be decided yet: at i = 254 of 256 both bytes are carried.
                if (compose && full && i + 2 >= n) {
                    in.carry(i, n); // the last two bytes wait for the next chunk
                    break;
                }
                if (compose && i + 2 < n && chunk[i + 1] == kBackspace) {
                    // Read at the first backspace sequence, so a text without one gives no warning
                    // about missing accent tables.
                    if (!g.ia5Attempted) load_accent_tables(err);
                    if (!g.ia5Ready) {
                        warn_accents();
                        noAccents = true;
                        // Turned off for the rest of the text; x then falls through to the single
                        // mapping below.
                        compose = false;
                    } else {
                        const uint8_t y = chunk[i + 2];
                        int c = find_pair(g.ia5Pairs, x, y);
                        // Sender and table may differ on whether letter or accent comes first, so
                        // the reverse order is tried too.
                        if (c < 0) c = find_pair(g.ia5Pairs, y, x);
                        if (c >= 0) {
                            sink.put(static_cast<uint8_t>(c), err);
                            *composed = 1;
                            // With the loop's own step this passes all three bytes. An unknown
                            // combination is not skipped: x, the backspace and y are then mapped
                            // one by one.
                            i += 2;
                            continue;
                        }
                    }
                }
                if (g.f[x]) sink.put(g.f[x], err);
            }
        }
        sink.flush(err);
        File_close(&out, err);
    });
    if (code != 0) {
        ErrWord ignored = 0;
        if (out.state != FILE_NOT_OPEN) Err_protect([&] { File_close(&out, ignored); });
        Err_fail(err, code);
    }
    if (noAccents) err = ERR_CHS_NO_TABLES;
}
