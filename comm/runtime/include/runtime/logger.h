// Message catalogue (read through msgsys) and logger of the communication
// program.
//
// Every message is a (module, number) pair whose text comes from the
// catalogue file of the user's language. The logger writes a time-stamped
// line to the log file, can echo the text to the window, and keeps the
// first errors of the run (numbers 200 and above) for the response file.
// These operations take no error word: they raise directly.
#pragma once
#include <cstdint>

// Where the messages of one source module go.
struct LogCtl {
    char toLogFile;
    char toDisplay;
};

// The record every module passes: log file on, window off.
extern LogCtl Log_moduleCtl;

// Catalogue: the lines as msgsys reads them for the program
// (ms_program_text), the escapes of the formatter kept.
const char* Msg_catalogueFileName(const char* lang); // "tbx" + lang + ".msg", lower case
// Opens path; a missing file raises 12, another failure shows "error %d"
// and leaves no catalogue open.
void Msg_openCatalogue(const char* path);
void Msg_closeCatalogue();
bool Msg_isOpen();
void Msg_select(short module, short number);
const char* Msg_text();
const char* Msg_moduleName();
void Msg_getText(char* out, short* len);
// Expands the current text: \D1 \D2 \H1 \H2 \S1 \S2 (any case); at most
// 256 characters.
void Msg_format(char* out, const char* s1, const char* s2, long l1, long l2);
// Text of 3100:number expanded with s1 and l1, in a static area.
const char* Msg_mainText(short number, const char* s1, long l1);

// Logging.
short Log_severity(short number);
void Log_report(const LogCtl* ctl, short module, short number, const char* s1, const char* s2,
                long l1, long l2);
void Log_reportPlain(const LogCtl* ctl, short module, short number);
void Log_reportText(const LogCtl* ctl, short module, short number, const char* s1);
void Log_initErrorQueue();
void Log_enter();
void Log_leave();
// Takes the oldest queued error; 0 when none is queued.
int Log_takeError(short* severity, short* module, short* number, char* text, short size);
void Log_toDisplay(const char* text);
// Window sink; the program shell installs Disp_echo. Null: no window.
void Log_setDisplaySink(void (*sink)(const char* text));

// Decimal texts in four rotating static buffers.
const char* Str_fromByte(unsigned char value);
const char* Str_fromLong(long value);
const char* Str_fromUnsigned(unsigned short value);

// Small containers of the reader and the logger.
struct KeyCache {
    unsigned char* slots;
    short keySize;
    short valueSize;
    short slotSize;
    short capacity;
    short used;
    short next;
};
void KeyCache_init(short keySize, short valueSize, short capacity, KeyCache* c); // 23: no memory
void KeyCache_free(KeyCache* c);
short KeyCache_find(const void* key, const KeyCache* c, short* slot);  // slot or -1
void KeyCache_insert(const void* key, const void* value, KeyCache* c); // 22: present
void KeyCache_lookup(const void* key, void* value, const KeyCache* c); // 21: absent

struct Fifo {
    unsigned char* elements;
    short newest; // -1 when empty
    short elementSize;
    short capacity;
};
void Fifo_init(Fifo* f, short capacity, short elementSize); // 23: no memory
void Fifo_free(Fifo* f);
void Fifo_put(const void* element, Fifo* f);   // 30: full
void Fifo_first(const Fifo* f, void* element); // 31: empty
void Fifo_removeFirst(Fifo* f);                // 31: empty
bool Fifo_isEmpty(const Fifo* f);
