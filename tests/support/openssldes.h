#pragma once
// OpenSSL's DES (from its legacy provider) as an outside reference for our own cipher.

#include <QByteArray>
#include <openssl/evp.h>
#include <openssl/provider.h>

namespace tarvex::test {

class TOpenSslDes {
public:
    // A library context of its own: loading and unloading providers in it leaves the rest
    // of the process (the password hashing) untouched.
    TOpenSslDes() {
        m_context = OSSL_LIB_CTX_new();
        m_legacy = OSSL_PROVIDER_load(m_context, "legacy");
        m_default = OSSL_PROVIDER_load(m_context, "default");
        if (m_legacy)
            m_cipher = EVP_CIPHER_fetch(m_context, "DES-ECB", nullptr);
    }
    ~TOpenSslDes() {
        EVP_CIPHER_free(m_cipher);
        if (m_default)
            OSSL_PROVIDER_unload(m_default);
        if (m_legacy)
            OSSL_PROVIDER_unload(m_legacy);
        OSSL_LIB_CTX_free(m_context);
    }
    TOpenSslDes(const TOpenSslDes&) = delete;
    TOpenSslDes& operator=(const TOpenSslDes&) = delete;

    bool Available() const { return m_cipher != nullptr; }

    // DES-ECB without padding; key is the standard's eight key bytes, data a multiple of 8.
    QByteArray Encrypt(const QByteArray& key, const QByteArray& data) const {
        return Run(key, data, 1);
    }
    QByteArray Decrypt(const QByteArray& key, const QByteArray& data) const {
        return Run(key, data, 0);
    }

private:
    QByteArray Run(const QByteArray& key, const QByteArray& data, int encrypt) const {
        QByteArray out(data.size() + 8, '\0');
        EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
        int length = 0;
        int final = 0;
        const bool ok =
            context &&
            EVP_CipherInit_ex2(context, m_cipher,
                               reinterpret_cast<const unsigned char*>(key.constData()), nullptr,
                               encrypt, nullptr) == 1 &&
            EVP_CIPHER_CTX_set_padding(context, 0) == 1 &&
            EVP_CipherUpdate(context, reinterpret_cast<unsigned char*>(out.data()), &length,
                             reinterpret_cast<const unsigned char*>(data.constData()),
                             int(data.size())) == 1 &&
            EVP_CipherFinal_ex(context, reinterpret_cast<unsigned char*>(out.data()) + length,
                               &final) == 1;
        EVP_CIPHER_CTX_free(context);
        return ok ? out.left(length + final) : QByteArray();
    }

    OSSL_LIB_CTX* m_context = nullptr;
    OSSL_PROVIDER* m_legacy = nullptr;
    OSSL_PROVIDER* m_default = nullptr;
    EVP_CIPHER* m_cipher = nullptr;
};

} // namespace tarvex::test
