#pragma once
// Block ciphers for the stored credentials: DES (FIPS 46-3) in ECB mode with PKCS #5 padding.
// Blocks are 64-bit numbers whose most significant byte is the first byte of the standard's
// block; the string operations read each group of eight bytes with the first byte least
// significant, so the stored credentials keep their established byte order.
//
// Failures raise std::invalid_argument (not a system exception kind); their texts never carry
// key or plain-text bytes.

#include <QByteArray>
#include <array>
#include <cstdint>

namespace tarvex {

class TBlockCipher {
public:
    virtual ~TBlockCipher() = default;
    virtual int KeySize() const = 0;
    virtual int BlockSize() const = 0;

protected:
    // "Key must be at least %d bytes long." when keyLength is below KeySize.
    void CheckKeyLength(int keyLength) const;
};

class T64BitBlockCipher : public TBlockCipher {
public:
    int BlockSize() const override { return 8; }
    virtual uint64_t EncryptBlock(uint64_t block) const = 0;
    virtual uint64_t DecryptBlock(uint64_t block) const = 0;

    // Appends PKCS #5 padding (1 to 8 bytes) and encrypts every group of eight bytes.
    QByteArray EncryptString(const QByteArray& plain) const;
    // Raises "Ciphertext is not a multiple of 8 bytes." for an empty or ragged input, and
    // "Ciphertext padding is not valid." when the last group does not end in 1 to 8 bytes of
    // the pad count (a damaged or foreign value, or another key).
    QByteArray DecryptString(const QByteArray& cipher) const;
};

class TDESCipher : public T64BitBlockCipher {
public:
    // Reads the first eight key bytes as a 64-bit number, first byte least significant; that
    // number's most significant byte is the first key byte of the standard. Parity bits are
    // ignored, as the standard allows.
    TDESCipher(const void* key, int keyLength);
    explicit TDESCipher(const QByteArray& key);

    int KeySize() const override { return 8; }
    uint64_t EncryptBlock(uint64_t block) const override;
    uint64_t DecryptBlock(uint64_t block) const override;

private:
    uint64_t Crypt(uint64_t block, bool decrypt) const;

    // Round subkeys, each as eight 6-bit values for the eight S-boxes.
    std::array<std::array<uint8_t, 8>, 16> m_subkeys{};
};

} // namespace tarvex
