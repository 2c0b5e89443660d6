// Records of the dialog editor's custom-control interface, shared by the
// control libraries. The layouts are those the editor passes in memory:
// byte-packed, 16-bit fields, fixed text sizes.
#pragma once
#include <stdint.h>

#ifdef _WIN32
#include <windows.h>
#endif

#define CTLTYPES 12 /* control types in one information record */
#define CTLDESCR 22 /* description of a type */
#define CTLCLASS 20 /* class name */
#define CTLTITLE 94 /* title text */

#pragma pack(push, 1)

/* One type of control offered to the editor. */
typedef struct tagCTLTYPE {
    uint16_t wType;
    uint16_t wWidth; /* dialog units */
    uint16_t wHeight;
    uint32_t dwStyle;
    char szDescr[CTLDESCR];
} CTLTYPE;

/* What the information function returns, in a global memory block. */
typedef struct tagCTLINFO {
    uint16_t wVersion;
    uint16_t wCtlTypes;
    char szClass[CTLCLASS];
    char szTitle[CTLTITLE];
    char szReserved[10];
    CTLTYPE Type[CTLTYPES];
} CTLINFO;

/* One control being edited, in a global memory block. */
typedef struct tagCTLSTYLE {
    uint16_t wX;
    uint16_t wY;
    uint16_t wCx;
    uint16_t wCy;
    uint16_t wId;
    uint32_t dwStyle;
    char szClass[CTLCLASS];
    char szTitle[CTLTITLE];
} CTLSTYLE;

#pragma pack(pop)

#ifdef _WIN32
/* The editor's id conversions: text to MAKELONG(valid, id) (low word 0 when
   the text names no id) and id to text (returns the length). */
typedef DWORD(CALLBACK* LPFNSTRTOID)(LPSTR text);
typedef WORD(CALLBACK* LPFNIDTOSTR)(WORD id, LPSTR buffer, WORD size);
#endif
