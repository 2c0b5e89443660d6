/* The "Trindle" spin control of qvscroll.dll: two arrow halves that step a
 * 16-bit position within a range and tell an associated window.
 *
 * Packing (Win32):
 * - TRM_HWNDASSOCIATESET: wParam (HWND) new associate; returns the old one.
 * - TRM_DWRANGESET: lParam MAKELONG(minimum, maximum), both unsigned 16-bit.
 * - TRM_WCURRENTPOSSET: wParam the position (0..65535).
 * - Results are LRESULT; -1 is the error result.
 *
 * Notifications to the associate: WM_COMMAND with
 *   wParam = MAKEWPARAM(spin control id, TRN_ code), lParam = (LPARAM) spin window.
 * Scroll messages to the associate: WM_VSCROLL with TRS_VERTICAL, else
 * WM_HSCROLL:
 * - a step: wParam = MAKEWPARAM(SB_LINEUP for the upper or left half,
 *   SB_LINEDOWN for the other, new position), lParam = (LPARAM) spin window;
 * - a position or range set by message: wParam = MAKEWPARAM(SB_THUMBTRACK,
 *   position), lParam = 0.
 * While a half is held, steps repeat after 400 ms and then every 50 ms.
 *
 * The exported functions below send one message each; the range and the
 * position they take must lie in 0..65535 (else -1). Ordinals 7 to 18.
 */
#pragma once

#define TRINDLE_CLASS "Trindle"

/* Styles (low byte of the window style). */
#define TRS_VERTICAL 0x01L
#define TRS_HORIZONTAL 0x02L
#define TRS_NOPEGSCROLL 0x04L
#define TRS_TEXTHASRANGE 0x08L /* window text "minimum,maximum,position" */
#define TRS_INVERTRANGE 0x10L

/* Messages. */
#define TRM_HWNDASSOCIATESET 1025
#define TRM_HWNDASSOCIATEGET 1026
#define TRM_DWRANGESET 1027
#define TRM_DWRANGEGET 1028 /* MAKELONG(minimum, maximum) */
#define TRM_WCURRENTPOSSET 1029
#define TRM_WCURRENTPOSGET 1030
#define TRM_FNOPEGSCROLLSET 1031 /* wParam flag; previous state 0 or 1 */
#define TRM_FNOPEGSCROLLGET 1032 /* TRS_NOPEGSCROLL or 0 */
#define TRM_FINVERTRANGESET 1033
#define TRM_FINVERTRANGEGET 1034 /* TRS_INVERTRANGE or 0 */
#define TRM_CRCOLORSET 1035      /* wParam TRCOLOR_ index, lParam COLORREF or -1 default */
#define TRM_CRCOLORGET 1036

/* Colour indices. */
#define TRCOLOR_FACE 0
#define TRCOLOR_ARROW 1
#define TRCOLOR_SHADOW 2
#define TRCOLOR_HIGHLIGHT 3
#define TRCOLOR_FRAME 4

/* Notification codes. */
#define TRN_GOTASSOCIATE 1
#define TRN_LOSTASSOCIATE 2
#define TRN_RANGECHANGING 3

#ifdef _WIN32
#include "controls/dlgedit.h"
#include <windows.h>
#ifdef __cplusplus
extern "C" {
#endif
LRESULT WINAPI TrHwndAssociateSet(HWND spin, HWND associate);        /* @7 */
LRESULT WINAPI TrHwndAssociateGet(HWND spin);                        /* @8 */
LRESULT WINAPI TrDwRangeSet(HWND spin, UINT minimum, UINT maximum);  /* @9 */
LRESULT WINAPI TrDwRangeGet(HWND spin);                              /* @10 */
LRESULT WINAPI TrWCurrentPosSet(HWND spin, UINT position);           /* @11 */
LRESULT WINAPI TrWCurrentPosGet(HWND spin);                          /* @12 */
LRESULT WINAPI TrFNoPegScrollSet(HWND spin, BOOL flag);              /* @13 */
LRESULT WINAPI TrFNoPegScrollGet(HWND spin);                         /* @14 */
LRESULT WINAPI TrFInvertRangeSet(HWND spin, BOOL flag);              /* @15 */
LRESULT WINAPI TrFInvertRangeGet(HWND spin);                         /* @16 */
LRESULT WINAPI TrCrColorSet(HWND spin, UINT index, COLORREF colour); /* @17 */
LRESULT WINAPI TrCrColorGet(HWND spin, UINT index);                  /* @18 */

LRESULT CALLBACK TrindleWndProc(HWND, UINT, WPARAM, LPARAM);
HGLOBAL WINAPI HCtlInfo(void);
WORD WINAPI WTranslateCtlFlags(DWORD style, LPSTR buffer, WORD size);
BOOL WINAPI FShowCtlStyleDlg(HWND owner, HGLOBAL ctlStyle, LPFNSTRTOID strToId,
                             LPFNIDTOSTR idToStr);
INT_PTR CALLBACK FCtlStyleDlgProc(HWND, UINT, WPARAM, LPARAM);
#ifdef __cplusplus
}
#endif
#endif
