/*
 * Builds a throwaway set of certificates with the openssl program, in a temporary folder that
 * lasts as long as the object. The constructor makes two self-signed authorities, writes an
 * extensions file, makes the server's key and signing request, and then has the first authority
 * sign that request. Every step goes through Run, which throws on any failure, so construction
 * either ends with all files in place or throws. Tests then read the file paths from the
 * accessors.
 */
#pragma once
// Certificates for the TLS tests, made with the openssl command at run time in a temporary
// folder: a certificate authority, a server certificate it signed for 127.0.0.1 and localhost,
// and a second authority that signed nothing (the wrong one to trust).

#include "support/childprocess.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QTemporaryDir>
#include <stdexcept>

namespace tarvex::test {

class TTestCertificates {
public:
    TTestCertificates()
    {
        MakeAuthority(QStringLiteral("ca"), QStringLiteral("/CN=Tarvex Test CA"));
        MakeAuthority(QStringLiteral("other-ca"), QStringLiteral("/CN=Unrelated Test CA"));
        QFile extensions(Path(QStringLiteral("server.ext")));
        if (!extensions.open(QIODevice::WriteOnly))
            throw std::runtime_error("cannot write the certificate extensions");
        extensions.write("subjectAltName=IP:127.0.0.1,DNS:localhost\n"
                         "basicConstraints=CA:FALSE\n"
                         "keyUsage=digitalSignature,keyEncipherment\n"
                         "extendedKeyUsage=serverAuth\n");
        // Closing flushes the text to disk before openssl reads the file in the signing step.
        extensions.close();
        // The key goes straight to KeyFile(), so the accessor names the very key the certificate
        // is made for.
        Run({QStringLiteral("req"), QStringLiteral("-newkey"), QStringLiteral("ec"),
             QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"),
             QStringLiteral("-nodes"), QStringLiteral("-keyout"), KeyFile(), QStringLiteral("-out"),
             Path(QStringLiteral("server.csr")), QStringLiteral("-subj"),
             QStringLiteral("/CN=127.0.0.1")});
        // This step needs ca.crt and ca.key from the first MakeAuthority call; -CAcreateserial
        // lets openssl make the serial file that a first signing needs.
        Run({QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"),
             Path(QStringLiteral("server.csr")), QStringLiteral("-CA"), CaFile(),
             QStringLiteral("-CAkey"), Path(QStringLiteral("ca.key")),
             QStringLiteral("-CAcreateserial"), QStringLiteral("-days"), QStringLiteral("2"),
             QStringLiteral("-extfile"), extensions.fileName(), QStringLiteral("-out"),
             CertificateFile()});
    }

    // The authority that signed the server's certificate.
    QString CaFile() const { return Path(QStringLiteral("ca.crt")); }
    // An authority that did not.
    QString OtherCaFile() const { return Path(QStringLiteral("other-ca.crt")); }
    QString CertificateFile() const { return Path(QStringLiteral("server.crt")); }
    QString KeyFile() const { return Path(QStringLiteral("server.key")); }

private:
    QString Path(const QString& name) const { return m_dir.filePath(name); }

    void MakeAuthority(const QString& name, const QString& subject)
    {
        Run({QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
             QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
             QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
             QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"), subject,
             QStringLiteral("-keyout"), Path(name + QStringLiteral(".key")), QStringLiteral("-out"),
             Path(name + QStringLiteral(".crt"))});
    }

    // Each step may take 30 s; the error names only the openssl subcommand, because the program's
    // output is never read.
    static void Run(const QStringList& arguments)
    {
        TChildProcess openssl;
        if (!openssl.Start(QStringLiteral("/usr/bin/openssl"), arguments) ||
            !openssl.WaitForFinished(QDeadlineTimer(30000)) || openssl.ExitCode() != 0)
            throw std::runtime_error("openssl " + arguments.first().toStdString() + " failed");
    }

    // All paths point inside this folder, which goes away with its files when the object is
    // destroyed.
    QTemporaryDir m_dir;
};

} // namespace tarvex::test
