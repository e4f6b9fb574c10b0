#include "users/credentials.h"

#include "core/textutils.h"
#include "users/blockcipher.h"

#include <algorithm>
#include <stdexcept>

namespace tarvex {

namespace {

const char* const kApplicationKey = "{5B1E9A47-C3D2-4F86-9E0A-27D4B8C61F35}";

// The key string without its braces and dashes: 32 hex digits as they stand.
QString KeyDigits() {
    QString digits = QString::fromLatin1(kApplicationKey);
    digits.remove(QLatin1Char('{')).remove(QLatin1Char('}')).remove(QLatin1Char('-'));
    return digits;
}

// The first 16 key digits are the standard's key bytes in order; the cipher takes them as the
// bytes of that number, least significant first.
TDESCipher MakeCipher() {
    const QByteArray standardKey = QByteArray::fromHex(KeyDigits().left(16).toLatin1());
    QByteArray key(standardKey.size(), Qt::Uninitialized);
    std::reverse_copy(standardKey.cbegin(), standardKey.cend(), key.begin());
    return TDESCipher(key);
}

void ApplyPad(QByteArray& bytes) {
    const QByteArray pad = Md5Hex(KeyDigits()).toLatin1();
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(bytes[i] ^ pad[i % pad.size()]);
}

} // namespace

QString EncryptText(const QString& plain) {
    QByteArray bytes = MakeCipher().EncryptString(plain.toUtf8());
    ApplyPad(bytes);
    return QString::fromLatin1(bytes.toHex().toUpper());
}

QString DecryptText(const QString& text) {
    if (text.isEmpty())
        return QString();
    if (text.size() % 16 != 0)
        throw std::invalid_argument("Ciphertext is not a multiple of 8 bytes.");
    // A stray character would otherwise decrypt to silent garbage.
    QByteArray bytes(text.size() / 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const QChar high = text[2 * i];
        const QChar low = text[2 * i + 1];
        const int h = high.unicode() < 128 ? HexDigitValue(char(high.unicode())) : -1;
        const int l = low.unicode() < 128 ? HexDigitValue(char(low.unicode())) : -1;
        if (h < 0 || l < 0)
            throw std::invalid_argument("Ciphertext is not hexadecimal text.");
        bytes[i] = static_cast<char>(h * 16 + l);
    }
    ApplyPad(bytes);
    return QString::fromUtf8(MakeCipher().DecryptString(bytes));
}

} // namespace tarvex
