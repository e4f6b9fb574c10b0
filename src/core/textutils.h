#pragma once
// Text helpers shared by every subsystem.

#include <QString>

namespace tarvex {

// Lower case, then the first character upper case ("CHANNEL" -> "Channel").
QString SentenceCase(const QString& text);
// Lower case, then the first character and every character after a space upper case.
QString TitleCase(const QString& text);
// "an " before A, E, I, O (either case), otherwise "a " ("a user").
QString WithArticle(const QString& word);
// MD5 (RFC 1321) of the text's UTF-8 bytes as 32 lower-case hexadecimal digits.
QString Md5Hex(const QString& text);
QString Md5Hex(const QByteArray& bytes);
// The value of a hexadecimal digit of either case, or -1 for any other character.
int HexDigitValue(char c);
// Shows the text in the delete box; true only for the answer Yes.
bool ConfirmDelete(const QString& text);

// Case-insensitive comparison of texts that folds ASCII letters only.
bool SameTextAscii(const QString& a, const QString& b);
// ASCII-only lower case of a text (other characters unchanged).
QString AsciiLower(const QString& text);

// True for the characters a line of text shown or logged must not carry as they are: C0 and
// C1 controls, DEL, and the Unicode line and paragraph separators.
bool IsControlCharacter(QChar c);
// Control characters as visible escapes (\r, \n, \xHH, \u2028); tab stays.
QString EscapeControls(const QString& text);

} // namespace tarvex
