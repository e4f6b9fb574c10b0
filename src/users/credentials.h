#pragma once
// Credentials that must be read back (remembered log-in, SMTP log-in, gateway password) are
// kept in the settings file only in this form: DES-ECB with PKCS #5 padding under a key built
// into the program, each byte XORed with a fixed 32-character pad, written as upper-case hex.
// Nothing else uses these operations. They keep no state, so any thread may call them.
//
// This hides credentials from a casual reader of the settings file; anyone with the program
// can decrypt them.

#include <QString>

namespace tarvex {

// The UTF-8 bytes of the text, encrypted: 16 hex digits for 0 to 7 bytes, 32 for 8 to 15 ...
QString EncryptText(const QString& plain);

// An empty text gives an empty text. A damaged or foreign value raises std::invalid_argument
// with "Ciphertext is not a multiple of 8 bytes." (length not a multiple of 16 digits),
// "Ciphertext is not hexadecimal text." or "Ciphertext padding is not valid."; the texts never
// carry any part of the value. Hex digits may be of either case.
QString DecryptText(const QString& text);

} // namespace tarvex
