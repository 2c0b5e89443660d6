// The value notation of x400codec: BER elements written as text, with
// names for the universal types and O/R names in their address text form.
//
//   SET {
//     ORNAME "G=Anna;S=Berg;C=SE"
//     [2] { IA5String "secret" }          -- explicit: a constructed [2]
//     [0] INTEGER 5                       -- implicit: a primitive [0]
//     [APPLICATION 6] INTEGER 22
//     OID 2.6.0.1.4   BOOLEAN TRUE   NULL   BITSTRING '10010'B
//     OCTETSTRING 'DEADBEEF'H   OCTETSTRING "text"   HEX '020105'H
//   }
//
// "--" starts a comment that runs to the end of the line.
#pragma once

#include <string>

// Encodes the values of the text one after another. Throws
// std::runtime_error naming the line of a mistake.
std::string encodeValueText(const std::string& text);

// Writes the elements of a BER encoding in the notation; O/R names get
// their address text as a comment. The passwords of bind and register-MS
// arguments are masked. Throws std::runtime_error for encodings that are
// not sound BER.
std::string decodeToValueText(const std::string& ber);
