// The logger: log lines, window echo, and the queue of the run's first
// errors.
#include "runtime/logger.h"
#include "runtime/errframe.h"
#include "runtime/logfile.h"
#include "runtime/strfunc.h"

#include <cstdio>
#include <cstring>

LogCtl Log_moduleCtl = {1, 0};

namespace {

struct ErrorEntry {
    short module;
    short number;
    char text[258];
};

constexpr short QueueThreshold = 2;
Fifo errorQueue = {};
void (*displaySink)(const char*) = nullptr;

void report(const LogCtl* ctl, short module, short number, const char* s1, const char* s2, long l1,
            long l2, bool expand) {
    char text[257] = "";
    if (ctl && (ctl->toLogFile || ctl->toDisplay)) {
        Log_enter();
        Msg_select(module, number);
        if (expand)
            Msg_format(text, s1, s2, l1, l2);
        else
            Str_copyCut(text, Msg_text(), sizeof text);
        Log_leave();
        if (ctl->toLogFile) {
            char prefix[16];
            std::snprintf(prefix, sizeof prefix, " %.4d:%.4d ", module, number);
            LogFile_timestamp();
            LogFile_write(prefix);
            LogFile_write(Msg_moduleName());
            LogFile_write(" ");
            LogFile_write(text);
            LogFile_endLine();
        }
        if (ctl->toDisplay) Log_toDisplay(text);
    }
    if (Log_severity(number) >= QueueThreshold && errorQueue.elements) {
        Err_protect([&] {
            if (errorQueue.newest + 1 < errorQueue.capacity) {
                ErrorEntry e = {module, number, ""};
                Str_copyCut(e.text, text, sizeof e.text);
                Fifo_put(&e, &errorQueue);
            }
        });
    }
}

} // namespace

short Log_severity(short number) {
    return number >= 200 ? 2 : number >= 100 ? 1 : 0;
}

void Log_report(const LogCtl* ctl, short module, short number, const char* s1, const char* s2,
                long l1, long l2) {
    report(ctl, module, number, s1, s2, l1, l2, true);
}

void Log_reportPlain(const LogCtl* ctl, short module, short number) {
    report(ctl, module, number, "", "", 0, 0, false);
}

void Log_reportText(const LogCtl* ctl, short module, short number, const char* s1) {
    report(ctl, module, number, s1, "", 0, 0, true);
}

void Log_initErrorQueue() {
    if (errorQueue.elements) Fifo_free(&errorQueue);
    Fifo_init(&errorQueue, 3, sizeof(ErrorEntry));
}

void Log_enter() {}
void Log_leave() {}

int Log_takeError(short* severity, short* module, short* number, char* text, short size) {
    if (!errorQueue.elements || Fifo_isEmpty(&errorQueue)) return 0;
    ErrorEntry e;
    Fifo_first(&errorQueue, &e);
    Fifo_removeFirst(&errorQueue);
    *severity = 2;
    *module = e.module;
    *number = e.number;
    Str_copyCut(text, e.text, size);
    return 1;
}

void Log_setDisplaySink(void (*sink)(const char*)) {
    displaySink = sink;
}

void Log_toDisplay(const char* text) {
    if (displaySink) displaySink(text);
}

namespace {
char* rotating() {
    static char buffers[4][12];
    static int next = 0;
    char* b = buffers[next];
    next = (next + 1) % 4;
    return b;
}
} // namespace

const char* Str_fromByte(unsigned char value) {
    char* b = rotating();
    if (std::snprintf(b, 12, "%d", value) < 0) b[0] = '\0';
    return b;
}

const char* Str_fromLong(long value) {
    char* b = rotating();
    if (std::snprintf(b, 12, "%ld", value) < 0) b[0] = '\0';
    return b;
}

const char* Str_fromUnsigned(unsigned short value) {
    char* b = rotating();
    if (std::snprintf(b, 12, "%u", value) < 0) b[0] = '\0';
    return b;
}
