#pragma once
// The stored form of a user's password (column Passwd of table Member).
//
// New passwords are written as a salted PBKDF2-HMAC-SHA256 digest that names its own scheme,
// work factor and salt:
//     pbkdf2-sha256$<iterations>$<salt, 32 hex digits>$<digest, 64 hex digits>
// Older databases (and the seeded administrator) hold the plain MD5 digest as 32 hex digits;
// those are still accepted and replaced by the salted form at the next successful log-in.

#include <QString>

namespace tarvex {

class TPasswordHash {
public:
    // About 60 ms per check on the development machine: slow for a guesser, unnoticed at log-in.
    static constexpr int kDefaultIterations = 250000;
    // Stored forms outside these bounds are refused rather than computed.
    static constexpr int kMinIterations = 1;
    static constexpr int kMaxIterations = 10000000;

    // The work factor of newly made digests. Process-wide; tests lower it to stay fast.
    static int Iterations();
    static void SetIterations(int iterations);

    // A new salted digest of the password with the current work factor and a fresh salt.
    static QString Make(const QString& password);
    static QString Make(const QString& password, int iterations);

    // Whether the password matches the stored form (salted or plain MD5, hex in either case).
    // An empty, damaged or unknown stored form matches nothing. Digests compare in constant
    // time.
    static bool Verify(const QString& stored, const QString& password);

    // Costs as much as a Verify against a salted digest, so that a refusal for an unknown
    // user cannot be told apart by its time.
    static void SpendVerifyTime(const QString& password);

    // A plain MD5 digest: 32 hex digits.
    static bool IsLegacyDigest(const QString& stored);
    // A stored form that should be replaced after the next successful check: plain MD5, or a
    // salted digest made with fewer iterations than the current work factor.
    static bool NeedsUpgrade(const QString& stored);
};

} // namespace tarvex
