// The stored password forms: salted digests checked against published PBKDF2 vectors, the
// plain MD5 digests of older databases, and damaged forms that must match nothing.

#include "core/textutils.h"
#include "users/passwordhash.h"

#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>

using namespace tarvex;

namespace {

// Fixture that sets the work factor to 1000 for each test so that Make stays quick. The setting is
// changed through static calls, so the destructor puts the default back; without that, later tests
// would inherit the low count.
class PasswordHash : public testing::Test {
protected:
    PasswordHash() { TPasswordHash::SetIterations(1000); }
    ~PasswordHash() override { TPasswordHash::SetIterations(TPasswordHash::kDefaultIterations); }
};

TEST_F(PasswordHash, NewDigestsAreSaltedAndSelfDescribing)
{
    // A stored string has four '$'-separated fields: the scheme, the iteration count, 32 hex
    // digits of salt (16 bytes) and 64 hex digits of digest (32 bytes). The count reads 1000
    // because the fixture set it.
    const QRegularExpression form(
        QStringLiteral("^pbkdf2-sha256\\$1000\\$[0-9a-f]{32}\\$[0-9a-f]{64}$"));
    QSet<QString> seen;
    for (int i = 0; i < 5; ++i) {
        const QString stored = TPasswordHash::Make(QStringLiteral("same password"));
        EXPECT_TRUE(form.match(stored).hasMatch()) << qPrintable(stored);
        EXPECT_FALSE(stored.contains(QStringLiteral("same password")));
        // Field 2 is the salt. The password is the same on all five calls, yet the set must end
        // with five entries, so every call draws a salt of its own.
        seen.insert(stored.section(QLatin1Char('$'), 2, 2));
    }
    EXPECT_EQ(seen.size(), 5) << "every digest has a salt of its own";

    // An explicit count overrides the fixture's setting and is written into the string. The near
    // misses show that letter case and a trailing space in the password both count, and that an
    // empty password never matches.
    const QString stored = TPasswordHash::Make(QString::fromUtf8("Pässwörd 東京"), 1234);
    EXPECT_TRUE(stored.startsWith(QStringLiteral("pbkdf2-sha256$1234$")));
    EXPECT_TRUE(TPasswordHash::Verify(stored, QString::fromUtf8("Pässwörd 東京")));
    EXPECT_FALSE(TPasswordHash::Verify(stored, QString::fromUtf8("pässwörd 東京")));
    EXPECT_FALSE(TPasswordHash::Verify(stored, QString::fromUtf8("Pässwörd 東京 ")));
    EXPECT_FALSE(TPasswordHash::Verify(stored, QString()));
}

TEST_F(PasswordHash, AgreesWithPublishedPbkdf2Vectors)
{
    // PBKDF2-HMAC-SHA256 vectors of RFC 7914, section 11 (first 32 bytes of the output).
    struct TCase {
        const char* password;
        const char* stored;
    } cases[] = {
        {"passwd", "pbkdf2-sha256$1$73616c74$"
                   "55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc"},
        {"Password", "pbkdf2-sha256$80000$4e61436c$"
                     "4ddcd8f60b98be21830cee5ef22701f9641a4418d04c0414aeff08876b34ab56"},
    };
    // Each vector carries its own count and salt, so Verify must rehash with the parameters read
    // from the string rather than the fixture's 1000. The second vector runs 80000 rounds.
    for (const auto& c : cases) {
        EXPECT_TRUE(TPasswordHash::Verify(QLatin1String(c.stored), QLatin1String(c.password)))
            << c.stored;
        // toUpper also raises the scheme name, so replace puts it back in lower case. That way
        // only the hex salt and digest differ in letter case from the original vector.
        EXPECT_TRUE(TPasswordHash::Verify(
            QString::fromLatin1(c.stored).toUpper().replace(QStringLiteral("PBKDF2-SHA256"),
                                                            QStringLiteral("pbkdf2-sha256")),
            QLatin1String(c.password)))
            << "hex digits of either case";
        EXPECT_FALSE(TPasswordHash::Verify(QLatin1String(c.stored), QStringLiteral("other")));
    }
}

TEST_F(PasswordHash, PlainMd5DigestsOfOlderDatabasesStillMatch)
{
    // The ASSERT pins Md5Hex from core/textutils, so a change there fails here and not as a
    // puzzling Verify failure further down.
    const QString digest = Md5Hex(QStringLiteral("Admin"));
    ASSERT_EQ(digest, QStringLiteral("e3afed0047b08059d0fada10f400c1e5"));
    EXPECT_TRUE(TPasswordHash::IsLegacyDigest(digest));
    EXPECT_TRUE(TPasswordHash::Verify(digest, QStringLiteral("Admin")));
    // Only the stored digest folds case. The password is still hashed exactly as given.
    EXPECT_TRUE(TPasswordHash::Verify(digest.toUpper(), QStringLiteral("Admin")))
        << "the digest's hex digits compare ignoring case";
    EXPECT_FALSE(TPasswordHash::Verify(digest, QStringLiteral("admin")))
        << "the password's own letters do count";
    EXPECT_FALSE(TPasswordHash::Verify(digest, QString()));
}

TEST_F(PasswordHash, DamagedOrForeignFormsMatchNothing)
{
    // The salt and digest are taken from a real stored string, so most damaged entries below
    // differ from a valid form in just one field or one character.
    const QString good = TPasswordHash::Make(QStringLiteral("pw"));
    const QString salt = good.section(QLatin1Char('$'), 2, 2);
    const QString digest = good.section(QLatin1Char('$'), 3, 3);
    const QString damaged[] = {
        QString(),
        QStringLiteral("pw"),
        Md5Hex(QStringLiteral("pw")).left(31),
        Md5Hex(QStringLiteral("pw")).left(31) + QLatin1Char('g'),
        QStringLiteral("pbkdf2-sha1$1000$%1$%2").arg(salt, digest),
        QStringLiteral("pbkdf2-sha256$0$%1$%2").arg(salt, digest),
        QStringLiteral("pbkdf2-sha256$-5$%1$%2").arg(salt, digest),
        QStringLiteral("pbkdf2-sha256$+1000$%1$%2").arg(salt, digest),
        QStringLiteral("pbkdf2-sha256$99999999$%1$%2").arg(salt, digest), // too slow to try
        QStringLiteral("pbkdf2-sha256$1e3$%1$%2").arg(salt, digest),
        QStringLiteral("pbkdf2-sha256$1000$$%1").arg(digest),
        QStringLiteral("pbkdf2-sha256$1000$%1x$%2").arg(salt, digest),
        QStringLiteral("pbkdf2-sha256$1000$%1$%2").arg(salt, digest.left(62)),
        QStringLiteral("pbkdf2-sha256$1000$%1$%2").arg(QString(130, QLatin1Char('a')), digest),
        QStringLiteral("pbkdf2-sha256$1000$%1$%2$").arg(salt, digest),
        QStringLiteral(" pbkdf2-sha256$1000$%1$%2").arg(salt, digest),
    };
    ASSERT_TRUE(TPasswordHash::Verify(good, QStringLiteral("pw")));
    for (const QString& stored : damaged) {
        // Each entry must fail outright. Verify must neither throw nor fall back to another
        // scheme.
        EXPECT_FALSE(TPasswordHash::Verify(stored, QStringLiteral("pw"))) << qPrintable(stored);
        // A string that cannot be parsed is not treated as an older form to rewrite. It is only a
        // failed match.
        EXPECT_FALSE(TPasswordHash::NeedsUpgrade(stored)) << qPrintable(stored);
    }
}

TEST_F(PasswordHash, WeakerFormsAskForAnUpgrade)
{
    // Any bare MD5 digest asks to be rehashed.
    EXPECT_TRUE(TPasswordHash::NeedsUpgrade(Md5Hex(QStringLiteral("x"))));
    // The cut-off is the current setting, 1000 from the fixture: a lower count asks for an
    // upgrade, and an equal or higher count does not.
    EXPECT_TRUE(TPasswordHash::NeedsUpgrade(TPasswordHash::Make(QStringLiteral("x"), 999)));
    EXPECT_FALSE(TPasswordHash::NeedsUpgrade(TPasswordHash::Make(QStringLiteral("x"), 1000)));
    EXPECT_FALSE(TPasswordHash::NeedsUpgrade(TPasswordHash::Make(QStringLiteral("x"), 5000)));
}

TEST_F(PasswordHash, WorkFactorStaysWithinBounds)
{
    // SetIterations clamps out-of-range values instead of refusing them: 0 becomes kMinIterations
    // and 2000000000 becomes kMaxIterations. The fixture destructor restores the default
    // afterwards.
    TPasswordHash::SetIterations(0);
    EXPECT_EQ(TPasswordHash::Iterations(), TPasswordHash::kMinIterations);
    TPasswordHash::SetIterations(2000000000);
    EXPECT_EQ(TPasswordHash::Iterations(), TPasswordHash::kMaxIterations);
    EXPECT_GE(TPasswordHash::kDefaultIterations, 100000) << "a work factor worth the name";
}

} // namespace
