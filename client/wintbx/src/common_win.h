// The drawing half of the client's common helpers (the portable half is
// mail/common.h).
#pragma once
#include <windows.h>

#include <cstdint>
#include <string>

#include "mail/common.h"
#include "util/errcode.h"

namespace wintbx {

std::string GetApiMessage(ErrCode code);
// 1 and the zero-separated filter list in buffer, or 0.
int LoadFilterString(UINT id, char* buffer, size_t size);
// Name (20) and description (80) of a system folder up to 31 from the
// string table; left as they are for other numbers.
void SystemFolderTexts(int32_t number, std::string* name, std::string* description);
ErrCode FolderEntryCount(int32_t* count, int32_t folderNumber);
bool IsModuleLoaded(const char* module);
int32_t CurrentMessageRef();
void LoadBitmaps();
void DeleteBitmaps();
HBITMAP Picture(const char* name);
void DrawItemBitmap(const DRAWITEMSTRUCT* d, HBITMAP bitmap);
void DrawItemIcon(const DRAWITEMSTRUCT* d, HICON icon);
void DrawItemFocus(const DRAWITEMSTRUCT* d);
void DrawItemFrame(const DRAWITEMSTRUCT* d);
UINT_PTR CALLBACK COMMDLGHOOK(HWND, UINT, WPARAM, LPARAM);
LRESULT MdiChildCtlColor(HWND child, UINT message, WPARAM wParam, LPARAM lParam);
int LoadCtl3d();
void FreeCtl3d();
// The LOGFONT of a font description.
LOGFONTA ToLogFont(const mail::FontSpec& f);
// 0, or -1 when the description could not be read (the fallback font is
// made instead). out and font may be null.
int CreateFontFromSpec(const std::string& description, LOGFONTA* out, HFONT* font);
// kind 0 printer, 2 and 3 folder windows, others the view font.
void ChooseProfileFont(int kind);

} // namespace wintbx
