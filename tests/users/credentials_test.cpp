/*
 * Tests EncryptText and DecryptText, which turn a string into upper-case hex of its DES-encrypted
 * UTF-8 bytes and back again. ReferenceEncrypt rebuilds the stored form independently with
 * OpenSSL, and both fixed and random texts must match it. Fixed stored forms keep existing saved
 * values readable. The other tests check lengths, case, round trips, and that damaged or random
 * text either decrypts or raises invalid_argument with one of three messages.
 */
#include "users/credentials.h"
#include "support/openssldes.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <gtest/gtest.h>
#include <stdexcept>

using namespace tarvex;

namespace {

// The stored form rebuilt from its description with OpenSSL's DES: key and pad come from the
// application key string, each group of eight bytes is reversed around the standard cipher.
QString ReferenceEncrypt(const test::TOpenSslDes& des, const QString& plain) {
    const QByteArray digits = "5B1E9A47C3D24F869E0A27D4B8C61F35";
    // The DES key is the first 16 hex digits of the key string, taken as 8 bytes in the given
    // order.
    const QByteArray key = QByteArray::fromHex(digits.left(16));
    // The XOR pad is the 32 lower-case hex characters of the string's MD5 digest; their character
    // bytes are used, not the digest bytes.
    const QByteArray pad = QCryptographicHash::hash(digits, QCryptographicHash::Md5).toHex();
    QByteArray bytes = plain.toUtf8();
    // padCount is from 1 to 8, never 0: 5 bytes get 3 bytes of value 3, and 8 bytes get a whole
    // group of 8s.
    const int padCount = 8 - bytes.size() % 8;
    bytes.append(padCount, char(padCount));
    // Reverses each eight-byte group in a copy. This turns the least-significant-first groups into
    // the standard byte order OpenSSL uses; the length is a multiple of 8 once padded.
    auto reverseGroups = [](QByteArray data) {
        for (qsizetype i = 0; i < data.size(); i += 8)
            std::reverse(data.begin() + i, data.begin() + i + 8);
        return data;
    };
    // Reversal is applied before and after the standard cipher, so the result has the program's
    // byte order on both sides.
    QByteArray encrypted = reverseGroups(des.Encrypt(key, reverseGroups(bytes)));
    for (qsizetype i = 0; i < encrypted.size(); ++i)
        encrypted[i] = char(encrypted[i] ^ pad[i % 32]);
    return QString::fromLatin1(encrypted.toHex().toUpper());
}

// The texts include empty input, lengths of 7 and 8 bytes either side of a full pad group,
// multi-byte UTF-8, a leading NUL with CR LF, and 1003 characters spanning many groups.
const QString kTexts[] = {
    QString(),
    QStringLiteral("x"),
    QStringLiteral("Admin"),
    QStringLiteral("1234567"),
    QStringLiteral("12345678"),
    QString::fromUtf8("Päss wörd € 東京 🙂"),
    QString(QChar(0)) + QStringLiteral("nul and \r\n breaks"),
    QString(1000, QLatin1Char('L')) + QStringLiteral("end"),
};

TEST(Credentials, KnownStoredForms) {
    // Computed outside this program (openssl enc -des-ecb with the reversal and pad above).
    struct TCase {
        const char* plain;
        const char* stored;
    } cases[] = {{"", "AF9AD765C996C821"},
                 {"Admin", "D0BD5654DA6BF58C"},
                 {"P\xC3\xA4ss w\xC3\xB6rd", "A129F31FE2AD922DA2A899BBFE4C723B"},
                 {"12345678", "9CB98027C29655DAF8C0D035C292CA70"}};
    for (const auto& c : cases) {
        // Both directions are checked, so a change to the key, pad or byte order breaks values
        // already stored.
        EXPECT_EQ(EncryptText(QString::fromUtf8(c.plain)), c.stored) << c.stored;
        EXPECT_EQ(DecryptText(c.stored), QString::fromUtf8(c.plain)) << c.stored;
    }
}

TEST(Credentials, AgreesWithOpenSsl) {
    const test::TOpenSslDes reference;
    if (!reference.Available())
        GTEST_SKIP() << "OpenSSL's legacy provider (DES) cannot be loaded on this machine";
    for (const QString& text : kTexts)
        EXPECT_EQ(EncryptText(text), ReferenceEncrypt(reference, text))
            << text.left(20).toStdString();
    QRandomGenerator random(77);
    for (int i = 0; i < 50; ++i) {
        QString text;
        // Up to 39 characters, each from 32 up to below 0xD7FF, so no surrogate halves occur and
        // every text converts to UTF-8 and back unchanged.
        for (int n = int(random.bounded(40)); n > 0; --n)
            text += QChar(char16_t(random.bounded(32, 0xD7FF)));
        EXPECT_EQ(EncryptText(text), ReferenceEncrypt(reference, text));
    }
}

TEST(Credentials, RoundTripsAndLengths) {
    for (const QString& text : kTexts) {
        const QString stored = EncryptText(text);
        const qsizetype bytes = text.toUtf8().size();
        // Each group is 8 bytes, or 16 hex characters: 5 UTF-8 bytes give one group and 16
        // characters, 8 bytes give two groups and 32 characters.
        EXPECT_EQ(stored.size(), 16 * (bytes / 8 + 1)) << bytes;
        EXPECT_EQ(stored, stored.toUpper());
        EXPECT_EQ(DecryptText(stored), text);
        EXPECT_EQ(DecryptText(stored.toLower()), text) << "lower-case digits read the same";
    }
    EXPECT_EQ(EncryptText(QStringLiteral("1234567")).size(), 16);
    EXPECT_EQ(EncryptText(QStringLiteral("12345678")).size(), 32);
    // An empty stored value reads as empty text, even though empty text encrypts to 16 characters.
    EXPECT_EQ(DecryptText(QString()), QString());
}

TEST(Credentials, DamagedValuesRaiseClearErrors) {
    const QString admin = EncryptText(QStringLiteral("Admin"));
    const QString longer = EncryptText(QStringLiteral("secret-password"));
    // Changing the last hex digit alters the final group, which then fails to decrypt to a valid
    // pad.
    const QString flipped = admin.left(15) + (admin[15] == QLatin1Char('0') ? "1" : "0");
    struct TCase {
        QString stored;
        const char* error;
    } cases[] = {
        {QStringLiteral("A"), "Ciphertext is not a multiple of 8 bytes."},
        {admin.left(15), "Ciphertext is not a multiple of 8 bytes."},
        {admin + QStringLiteral("0"), "Ciphertext is not a multiple of 8 bytes."},
        {longer.left(24), "Ciphertext is not a multiple of 8 bytes."},
        {QStringLiteral(" ") + admin.mid(1), "Ciphertext is not hexadecimal text."},
        {admin.left(14) + QStringLiteral("G0"), "Ciphertext is not hexadecimal text."},
        {admin.left(15) + QString::fromUtf8("é"), "Ciphertext is not hexadecimal text."},
        {QStringLiteral("0x") + admin.mid(2), "Ciphertext is not hexadecimal text."},
        {flipped, "Ciphertext padding is not valid."},
        {longer.left(16), "Ciphertext padding is not valid."},
        {longer.mid(16) + longer.left(16), "Ciphertext padding is not valid."},
        {QString(32, QLatin1Char('0')), "Ciphertext padding is not valid."},
    };
    // Each damaged value must raise invalid_argument with its exact message; returning a value or
    // throwing another type fails the test.
    for (const auto& c : cases) {
        try {
            const QString plain = DecryptText(c.stored);
            ADD_FAILURE() << "decrypted " << c.stored.toStdString();
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), c.error) << c.stored.toStdString();
        }
    }
}

TEST(Credentials, RandomValuesNeverCrash) {
    // Any text either decrypts or raises the documented error; the sanitiser build checks that
    // nothing is read or written outside a buffer.
    QRandomGenerator random(5);
    const QString alphabet = QStringLiteral("0123456789ABCDEFabcdef");
    for (int i = 0; i < 3000; ++i) {
        QString text;
        // Random lengths from 0 to 69 in mixed-case hex: most are uneven, and the 16-aligned ones
        // reach the pad check.
        for (int n = int(random.bounded(70)); n > 0; --n)
            text += alphabet[int(random.bounded(alphabet.size()))];
        try {
            DecryptText(text);
        } catch (const std::invalid_argument&) {
        }
    }
}

} // namespace
