/*
 * Checks the DES block cipher three ways: against known key, plain and cipher triples; against an
 * OpenSSL reference on random keys and blocks; and through its string layer, which adds PKCS #5
 * padding, reads and writes each eight-byte group least significant byte first, and raises
 * invalid_argument for damaged input. The helpers move 64-bit values between two byte orders. The
 * cipher's key bytes are least significant first, while the table and OpenSSL use most significant
 * first. Mixing the two up makes every comparison fail.
 */
#include "users/blockcipher.h"
#include "support/openssldes.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>
#include <stdexcept>

using namespace tarvex;

namespace {

// The cipher takes the key number's bytes least significant first.
TDESCipher CipherForKeyNumber(uint64_t keyNumber) {
    // Byte i holds bits 8i to 8i+7, so 0x0123456789ABCDEF becomes the key bytes EF CD AB 89 67 45
    // 23 01.
    QByteArray key(8, '\0');
    for (int i = 0; i < 8; ++i)
        key[i] = char((keyNumber >> (8 * i)) & 0xFF);
    return TDESCipher(key);
}

// The standard's byte order: most significant byte first.
QByteArray StandardBytes(uint64_t value) {
    // Byte i holds bits 56-8i upward, so 0x0123456789ABCDEF becomes 01 23 45 67 89 AB CD EF, the
    // inverse of FromStandardBytes.
    QByteArray bytes(8, '\0');
    for (int i = 0; i < 8; ++i)
        bytes[i] = char((value >> (56 - 8 * i)) & 0xFF);
    return bytes;
}

uint64_t FromStandardBytes(const QByteArray& bytes) {
    uint64_t value = 0;
    for (int i = 0; i < 8; ++i)
        value = (value << 8) | static_cast<unsigned char>(bytes[i]);
    return value;
}

// One group as EncryptString writes it: plain bytes read and written least significant first.
QByteArray EncryptGroup(const TDESCipher& cipher, const QByteArray& bytes) {
    // Reading from bytes[7] down to bytes[0] puts bytes[0] in the lowest bits; only the first
    // eight bytes are used. This lets a test pick the exact bytes a last group decrypts to.
    uint64_t group = 0;
    for (int i = 7; i >= 0; --i)
        group = (group << 8) | static_cast<unsigned char>(bytes[i]);
    const uint64_t encrypted = cipher.EncryptBlock(group);
    QByteArray result;
    for (int i = 0; i < 8; ++i)
        result.append(char((encrypted >> (8 * i)) & 0xFF));
    return result;
}

// Published answers: FIPS 81 (ECB example), the classic worked example, the NBS / NIST
// SP 800-17 variable-plaintext and variable-key tables, and S-box test entries.
struct TVector {
    uint64_t key;
    uint64_t plain;
    uint64_t cipher;
};
// The first rows share one key; then come rows that set one plaintext bit under a fixed key, rows
// that set one key bit under a zero plaintext, and a few further entries.
constexpr TVector kPublishedVectors[] = {
    {0x0123456789ABCDEF, 0x4E6F772069732074, 0x3FA40E8A984D4815}, // "Now is t"
    {0x0123456789ABCDEF, 0x68652074696D6520, 0x6A271787AB8883F9}, // "he time "
    {0x0123456789ABCDEF, 0x666F7220616C6C20, 0x893D51EC4B563B53}, // "for all "
    {0x133457799BBCDFF1, 0x0123456789ABCDEF, 0x85E813540F0AB405},
    {0x0101010101010101, 0x8000000000000000, 0x95F8A5E5DD31D900},
    {0x0101010101010101, 0x4000000000000000, 0xDD7F121CA5015619},
    {0x0101010101010101, 0x2000000000000000, 0x2E8653104F3834EA},
    {0x0101010101010101, 0x1000000000000000, 0x4BD388FF6CD81D4F},
    {0x0101010101010101, 0x0800000000000000, 0x20B9E767B2FB1456},
    {0x0101010101010101, 0x0000000000000001, 0x166B40B44ABA4BD6},
    {0x8001010101010101, 0x0000000000000000, 0x95A8D72813DAA94D},
    {0x4001010101010101, 0x0000000000000000, 0x0EEC1487DD8C26D5},
    {0x2001010101010101, 0x0000000000000000, 0x7AD16FFB79C45926},
    {0x1001010101010101, 0x0000000000000000, 0xD3746294CA6A6CF3},
    {0x0101010101010102, 0x0000000000000000, 0x869EFD7F9F265A09},
    {0x7CA110454A1A6E57, 0x01A1D6D039776742, 0x690F5B0D9A26939B},
    {0x0131D9619DC1376E, 0x5CD54CA83DEF57DA, 0x7A389D10354BD271},
};

TEST(DESCipher, PublishedVectors) {
    for (const TVector& v : kPublishedVectors) {
        const TDESCipher cipher = CipherForKeyNumber(v.key);
        // Each row is checked in both directions, and the hex key and block are streamed so a
        // failing row can be identified.
        EXPECT_EQ(cipher.EncryptBlock(v.plain), v.cipher) << std::hex << v.key << " " << v.plain;
        EXPECT_EQ(cipher.DecryptBlock(v.cipher), v.plain) << std::hex << v.key << " " << v.cipher;
    }
}

TEST(DESCipher, SizesAndShortKey) {
    const TDESCipher cipher(QByteArray(8, '\x01'));
    EXPECT_EQ(cipher.KeySize(), 8);
    EXPECT_EQ(cipher.BlockSize(), 8);
    try {
        // A seven-byte key must throw before any object exists, so reaching FAIL means the length
        // check is missing.
        TDESCipher shortKey(QByteArray(7, '\x01'));
        FAIL() << "a 7-byte key was accepted";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "Key must be at least 8 bytes long.");
    }
    // Bytes past the eighth are ignored.
    const TDESCipher longKey(QByteArray(8, '\x01') + "extra");
    // Eight 0x01 bytes are the same key CipherForKeyNumber builds for 0x0101010101010101, so the
    // table answer shows that the trailing bytes changed nothing.
    EXPECT_EQ(longKey.EncryptBlock(0x8000000000000000), 0x95F8A5E5DD31D900u);
}

TEST(DESCipher, StringsReadGroupsLeastSignificantByteFirst) {
    const TDESCipher cipher = CipherForKeyNumber(0x133457799BBCDFF1);
    const QByteArray plain = QByteArray::fromHex("EFCDAB8967452301");
    const QByteArray encrypted = cipher.EncryptString(plain);
    ASSERT_EQ(encrypted.size(), 16);
    // The bytes EF CD … 01, read least significant first, form the block 0x0123456789ABCDEF. Under
    // this key that encrypts to 0x85E813540F0AB405 (the table row), which is written lowest byte
    // first as 05 B4 0A 0F 54 13 E8 85.
    EXPECT_EQ(encrypted.left(8).toHex().toUpper(), "05B40A0F5413E885");
    // The second group is the whole padding block: eight bytes of 8.
    QByteArray tail = encrypted.mid(8);
    // Reversing turns the group's least-significant-first bytes into the standard order
    // FromStandardBytes expects.
    std::reverse(tail.begin(), tail.end());
    EXPECT_EQ(cipher.DecryptBlock(FromStandardBytes(tail)), 0x0808080808080808u);
    EXPECT_EQ(cipher.DecryptString(encrypted), plain);
}

TEST(DESCipher, PaddingLengthsRoundTrip) {
    const TDESCipher cipher = CipherForKeyNumber(0x0123456789ABCDEF);
    for (int n = 0; n <= 25; ++n) {
        const QByteArray plain(n, char('a' + n % 26));
        const QByteArray encrypted = cipher.EncryptString(plain);
        // One to eight pad bytes are always added: n = 7 gives 8 bytes, n = 8 gives 16 because a
        // whole pad group is appended, and n = 25 gives 32.
        EXPECT_EQ(encrypted.size(), 8 * (n / 8 + 1)) << n;
        EXPECT_EQ(cipher.DecryptString(encrypted), plain) << n;
    }
}

TEST(DESCipher, DamagedCiphertextRaisesAClearError) {
    const TDESCipher cipher = CipherForKeyNumber(0x0123456789ABCDEF);
    // An empty input is expected to raise the same message as the uneven lengths.
    for (int size : {0, 1, 7, 9, 15, 17}) {
        try {
            cipher.DecryptString(QByteArray(size, 'x'));
            ADD_FAILURE() << "accepted " << size << " bytes";
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), "Ciphertext is not a multiple of 8 bytes.") << size;
        }
    }
    // Last groups whose decrypted bytes are not a PKCS #5 pad: count 0, counts above 8, and
    // pad bytes that disagree with the count.
    const QByteArray first = EncryptGroup(cipher, "12345678");
    for (const char* hex : {"0000000000000000", "0909090909090909", "FFFFFFFFFFFFFFFF",
                            "4142434445460302", "4142434445020303"}) {
        try {
            cipher.DecryptString(first + EncryptGroup(cipher, QByteArray::fromHex(hex)));
            ADD_FAILURE() << "accepted last group " << hex;
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), "Ciphertext padding is not valid.") << hex;
        }
    }
    // The same construction with a sound pad is accepted.
    EXPECT_EQ(cipher.DecryptString(first + EncryptGroup(cipher, "ABCDE\x03\x03\x03")),
              "12345678ABCDE");
}

TEST(DESCipher, AgreesWithOpenSsl) {
    const test::TOpenSslDes reference;
    if (!reference.Available())
        GTEST_SKIP() << "OpenSSL's legacy provider (DES) cannot be loaded on this machine";
    // A fixed seed gives the same 300 keys and 1200 blocks on every run, so a failure can be
    // reproduced.
    QRandomGenerator random(4631);
    for (int k = 0; k < 300; ++k) {
        const uint64_t keyNumber = random.generate64();
        const TDESCipher cipher = CipherForKeyNumber(keyNumber);
        for (int b = 0; b < 4; ++b) {
            const uint64_t block = random.generate64();
            const QByteArray expected =
                reference.Encrypt(StandardBytes(keyNumber), StandardBytes(block));
            ASSERT_EQ(expected.size(), 8);
            EXPECT_EQ(cipher.EncryptBlock(block), FromStandardBytes(expected))
                << std::hex << keyNumber << " " << block;
            // Any 64-bit value is valid ciphertext for a single block, so random blocks also test
            // decryption against the reference.
            EXPECT_EQ(cipher.DecryptBlock(block),
                      FromStandardBytes(
                          reference.Decrypt(StandardBytes(keyNumber), StandardBytes(block))))
                << std::hex << keyNumber << " " << block;
        }
    }
}

} // namespace
