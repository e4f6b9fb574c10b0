/*
 * Makes and checks the stored password digests. New digests are PBKDF2-HMAC-SHA256 with a random
 * 16-byte salt, written by Format as scheme$iterations$salt$digest, and ParseSalted reads that
 * text back within fixed bounds before Verify recomputes it. A 32-hex-digit value is treated as a
 * plain MD5 digest instead. The work factor of new digests is one process-wide atomic, read by
 * Make, SpendVerifyTime and NeedsUpgrade, so raising it makes every older salted digest eligible
 * for upgrade.
 */
#include "users/passwordhash.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QList>
#include <QRandomGenerator>
#include <QStringList>
#include <algorithm>
#include <atomic>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <stdexcept>

namespace tarvex {

namespace {

const QString kScheme = QStringLiteral("pbkdf2-sha256");
constexpr int kSaltBytes = 16;
constexpr int kDigestBytes = 32;
constexpr int kMaxSaltBytes = 64;

// Atomic so that SetIterations and concurrent checks on other threads need no lock.
std::atomic<int> g_iterations{TPasswordHash::kDefaultIterations};

bool IsHexText(QStringView text)
{
    for (QChar c : text) {
        const char16_t u = c.unicode();
        const bool digit =
            (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F');
        if (!digit)
            return false;
    }
    // Empty or odd-length text is refused, so fromHex never sees a dangling half byte.
    return !text.isEmpty() && text.size() % 2 == 0;
}

// OpenSSL's PBKDF2 runs several times as many iterations per millisecond as a loop over
// QMessageAuthenticationCode, so the same wait buys a stronger digest.
QByteArray Derive(const QByteArray& password, const QByteArray& salt, int iterations)
{
    QByteArray digest(kDigestBytes, Qt::Uninitialized);
    const int ok = PKCS5_PBKDF2_HMAC(password.constData(), static_cast<int>(password.size()),
                                     reinterpret_cast<const unsigned char*>(salt.constData()),
                                     static_cast<int>(salt.size()), iterations, EVP_sha256(),
                                     kDigestBytes, reinterpret_cast<unsigned char*>(digest.data()));
    // The check is on 1; any other return value from the library call counts as failure.
    if (ok != 1)
        throw std::runtime_error("The password digest could not be computed.");
    return digest;
}

bool SameBytes(const QByteArray& a, const QByteArray& b)
{
    // The size test comes first because CRYPTO_memcmp compares a fixed length; equal sizes are
    // then compared in constant time.
    return a.size() == b.size() && CRYPTO_memcmp(a.constData(), b.constData(), a.size()) == 0;
}

struct TSaltedForm {
    int Iterations = 0;
    QByteArray Salt;
    QByteArray Digest;
};

// False for anything but a well-formed salted digest within the accepted bounds.
bool ParseSalted(const QString& stored, TSaltedForm& form)
{
    const QStringList parts = stored.split(QLatin1Char('$'));
    if (parts.size() != 4 || parts[0] != kScheme)
        return false;
    const QString& count = parts[1];
    // At most eight digits keeps toInt in range (99,999,999 fits an int) before the bounds check
    // below.
    if (count.isEmpty() || count.size() > 8)
        return false;
    for (QChar c : count) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    const int iterations = count.toInt();
    if (iterations < TPasswordHash::kMinIterations || iterations > TPasswordHash::kMaxIterations)
        return false;
    // The salt may be any even hex length up to 64 bytes, not only the 16 bytes Make writes.
    if (!IsHexText(parts[2]) || parts[2].size() > 2 * kMaxSaltBytes)
        return false;
    if (!IsHexText(parts[3]) || parts[3].size() != 2 * kDigestBytes)
        return false;
    form.Iterations = iterations;
    form.Salt = QByteArray::fromHex(parts[2].toLatin1());
    form.Digest = QByteArray::fromHex(parts[3].toLatin1());
    return true;
}

QString Format(int iterations, const QByteArray& salt, const QByteArray& digest)
{
    return QStringLiteral("%1$%2$%3$%4")
        .arg(kScheme)
        .arg(iterations)
        .arg(QString::fromLatin1(salt.toHex()), QString::fromLatin1(digest.toHex()));
}

} // namespace

int TPasswordHash::Iterations()
{
    return g_iterations.load();
}

void TPasswordHash::SetIterations(int iterations)
{
    // Out-of-range values are clamped, not refused: 0 becomes 1 and 20,000,000 becomes 10,000,000.
    g_iterations.store(std::clamp(iterations, kMinIterations, kMaxIterations));
}

QString TPasswordHash::Make(const QString& password)
{
    return Make(password, Iterations());
}

QString TPasswordHash::Make(const QString& password, int iterations)
{
    iterations = std::clamp(iterations, kMinIterations, kMaxIterations);
    QByteArray salt(kSaltBytes, Qt::Uninitialized);
    // Fills the 16 bytes as four 32-bit words from the system generator.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(salt.data()),
                                          kSaltBytes / sizeof(quint32));
    return Format(iterations, salt, Derive(password.toUtf8(), salt, iterations));
}

bool TPasswordHash::Verify(const QString& stored, const QString& password)
{
    if (IsLegacyDigest(stored)) {
        const QByteArray digest =
            QCryptographicHash::hash(password.toUtf8(), QCryptographicHash::Md5);
        // fromHex reads either letter case, so "ABC1..." and "abc1..." both match the same digest.
        return SameBytes(digest, QByteArray::fromHex(stored.toLatin1()));
    }
    TSaltedForm form;
    // A malformed or out-of-bounds form matches no password instead of raising.
    if (!ParseSalted(stored, form))
        return false;
    return SameBytes(Derive(password.toUtf8(), form.Salt, form.Iterations), form.Digest);
}

void TPasswordHash::SpendVerifyTime(const QString& password)
{
    // A fixed salt of the same 16-byte length as Make uses, so the derivation costs as much as a
    // real check.
    static const QByteArray salt(kSaltBytes, '\x5a');
    const QByteArray digest = Derive(password.toUtf8(), salt, Iterations());
    // Keeps the work from being optimised away.
    volatile char sink = digest.isEmpty() ? 0 : digest[0];
    (void)sink;
}

bool TPasswordHash::IsLegacyDigest(const QString& stored)
{
    return stored.size() == 32 && IsHexText(stored);
}

bool TPasswordHash::NeedsUpgrade(const QString& stored)
{
    if (IsLegacyDigest(stored))
        return true;
    TSaltedForm form;
    // For example, a digest stored with 100000 iterations needs an upgrade while the work factor
    // is 250000, but not once it is lowered to 100000; a malformed form returns false.
    return ParseSalted(stored, form) && form.Iterations < Iterations();
}

} // namespace tarvex
