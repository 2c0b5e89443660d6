/* The "Table" window class of qvtable.dll: a multi-column list with a
 * header bar, sorting, selection modes and dragging of rows.
 *
 * Packing (Win32):
 * - Row indices travel in wParam as int (-1 where a message says "all");
 *   TBL_SETSEL carries its index in lParam as int.
 * - Width, order, sort-kind and index arrays are arrays of 16-bit values
 *   (short), in column record order: n columns and, where a message
 *   fills "all records", the end record last.
 * - Fonts are HFONT and the header menu an HMENU, in the parameter named.
 * - Results are LRESULT; -1 is the error result, -2 out of memory.
 *
 * Notifications reach the parent as WM_COMMAND with
 *   wParam = MAKEWPARAM(control id, code), lParam = (LPARAM) table window.
 * TBLN_DROPMOVE and TBLN_DROPCOPY carry the drop target window (the one
 * holding the "TABLEDROPMOVE" or "TABLEDROPCOPY" property) in lParam
 * instead of the table; the parent finds the table by its id and reads the
 * dropped rows with TBL_GETSELITEMS. TBLN_ERRSPACE is (WORD)-2 in the high
 * word of wParam.
 *
 * The library exports the window procedure TABLEWNDFN and the dialog
 * editor's functions TABLEINFO, TABLESTYLE, TABLEDLGFN and TABLEFLAGS
 * (records in controls/dlgedit.h).
 */
#pragma once

#define TABLE_CLASS "Table"

/* Styles (low word of the window style). */
#define TBLS_NOTIFY 0x0001L
#define TBLS_SORT 0x0002L
#define TBLS_NOREDRAW 0x0004L /* offered by the dialog editor only */
#define TBLS_MULTIPLESEL 0x0008L
#define TBLS_DRAGANDDROP 0x0010L
#define TBLS_NOINTEGRALHEIGHT 0x0100L
#define TBLS_EXTENDEDSEL 0x0800L

/* Messages. */
#define TBL_ADDROW 1025       /* lParam (LPCSTR) row text, cells by TAB; row index */
#define TBL_INSERTROW 1026    /* wParam index, lParam (LPCSTR) text; row index */
#define TBL_DELETEROW 1027    /* wParam index or -1 all; rows left */
#define TBL_RESETCONTENT 1029 /* rows, columns, titles, sort, defaults */
#define TBL_SETSEL 1030       /* wParam select, lParam index or -1; multi/extended only */
#define TBL_SETCURSEL 1031    /* wParam index or -1; single selection only */
#define TBL_GETSEL 1032       /* wParam index; 0 or 1 */
#define TBL_GETCURSEL 1033    /* first selected row or -1 */
#define TBL_GETTEXT 1034      /* wParam index, lParam (LPSTR) buffer; length */
#define TBL_GETTEXTLEN 1035   /* wParam index; length */
#define TBL_GETCOUNT 1036
#define TBL_GETTOPINDEX 1039
#define TBL_GETSELCOUNT 1041
#define TBL_GETSELITEMS 1042   /* wParam maximum, lParam (short*) indices; count */
#define TBL_SETCOLUMNS 1046    /* wParam n, lParam (const short*) widths */
#define TBL_SETTOPINDEX 1048   /* wParam index */
#define TBL_SELITEMRANGE 1052  /* wParam select, lParam MAKELONG(first, last) */
#define TBL_SETCARETINDEX 1055 /* wParam index */
#define TBL_GETCARETINDEX 1056
#define TBL_SETTITLES 1058       /* lParam (LPCSTR) titles by TAB; also WM_SETTEXT */
#define TBL_SETDEFAULTFONT 1059  /* wParam (HFONT) */
#define TBL_SETROWFONT 1060      /* wParam index or -1, lParam (HFONT) */
#define TBL_SETDEFAULTCOLOR 1061 /* lParam COLORREF */
#define TBL_SETROWCOLOR 1062     /* wParam index or -1, lParam COLORREF */
#define TBL_GETCOLUMNWIDTHS 1063 /* lParam (short*) n+1 widths; n */
#define TBL_SETCOLUMNALIGN 1064  /* wParam column, lParam 0 left, 1 right, 2 centred */
#define TBL_GETROWCOLOR 1065     /* wParam index; COLORREF */
#define TBL_GETROWFONT 1066      /* wParam index; HFONT */
#define TBL_SETROWDATA 1067      /* wParam index, lParam 32-bit data word 1 */
#define TBL_GETROWDATA 1068
#define TBL_SETROWDATA2 1069 /* wParam index, lParam 32-bit data word 2 */
#define TBL_GETROWDATA2 1070
#define TBL_SETCOLUMNORDER 1071 /* wParam n, lParam (const short*) display positions */
#define TBL_GETCOLUMNORDER 1072 /* lParam (short*) n+1 positions; n */
#define TBL_SETSORT 1073        /* wParam low byte column, high byte TBLSORT_ flags */
#define TBL_GETSORT 1074
#define TBL_SETHEADERMENU 1075    /* wParam (HMENU), (WPARAM)-1 built-in, 0 none */
#define TBL_SETCOLUMNTYPES 1076   /* wParam n, lParam (const short*) TBLTYPE_ kinds */
#define TBL_GETCOLUMNTYPES 1077   /* lParam (short*) n+1 kinds */
#define TBL_SETCARETNOSCROLL 1078 /* wParam row */

/* Sort specification flags (high byte) and column sort kinds. */
#define TBLSORT_DESCENDING 0x0100
#define TBLSORT_NUMERIC 0x0200
#define TBLTYPE_TEXT 0
#define TBLTYPE_DATETIME 2
#define TBLTYPE_NUMERIC 3

/* Column alignments. */
#define TBLALIGN_LEFT 0
#define TBLALIGN_RIGHT 1
#define TBLALIGN_CENTER 2

/* Notification codes (high word of wParam of WM_COMMAND). */
#define TBLN_SELCHANGE 1
#define TBLN_DBLCLK 2
#define TBLN_SETFOCUS 4
#define TBLN_KILLFOCUS 5
#define TBLN_DROPMOVE 6
#define TBLN_DROPCOPY 7
#define TBLN_TOP 8
#define TBLN_BOTTOM 9
#define TBLN_SORTCHANGE 10
#define TBLN_ERRSPACE (-2)

/* Commands of the built-in header menu. */
#define TBLCMD_SORTASCENDING 1000
#define TBLCMD_SORTDESCENDING 1001
#define TBLCMD_NUMERICAL 1002
#define TBLCMD_SORTNUMERIC 1003
#define TBLCMD_SORTNUMERICDESC 1004
#define TBLCMD_EXPAND 1005

/* Window properties that make a window a drop target; the value is the
   cursor shown over it. */
#define TABLE_DROPMOVE_PROP "TABLEDROPMOVE"
#define TABLE_DROPCOPY_PROP "TABLEDROPCOPY"

#ifdef _WIN32
#include "controls/dlgedit.h"
#include <windows.h>
#ifdef __cplusplus
extern "C" {
#endif
LRESULT CALLBACK TableWndFn(HWND, UINT, WPARAM, LPARAM);
HGLOBAL WINAPI TableInfo(void);
HGLOBAL WINAPI TableStyle(HWND owner, HGLOBAL ctlStyle, LPFNSTRTOID strToId, LPFNIDTOSTR idToStr);
INT_PTR CALLBACK TableDlgFn(HWND, UINT, WPARAM, LPARAM);
WORD WINAPI TableFlags(WORD styleHigh, WORD styleLow, LPSTR buffer, WORD size);
#ifdef __cplusplus
}
#endif
#endif
