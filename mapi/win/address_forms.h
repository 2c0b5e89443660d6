// The compose dialog's new addresses ("&Ny adress...": the form chooser
// "ADDRESS_FORMS" with the O/R-name and form dialogs it opens) and the
// editing of one of its recipient rows in the O/R-name dialog.
#pragma once
#include <windows.h>

#include <cstdint>
#include <string>

namespace mapi {

// The low word of data word 1 of a row the address dialogs made: its
// address is an O/R address text, stored as it stands.
constexpr uint32_t kRowFromDialog = 1;

// Data word 2 of a recipient row: the receipt request in the high word,
// the reply request in the low word.
uint32_t RowReceiptWord(int receiptRequest, bool replyRequested);

// The chooser on the compose dialog: a new row at the end of its table.
void NewAddressDialog(HWND compose, const std::string& addressFile, const std::string& formsFile);

// The chosen row of the compose dialog's table in the O/R-name dialog; the
// edited row goes back at its index with its receipt word.
void EditComposeRow(HWND compose, const std::string& addressFile, const std::string& formsFile);

} // namespace mapi
