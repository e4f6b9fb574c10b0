#pragma once
// The keys of section "EmailSettings": the SMTP server, addresses, limits, the log-in and the
// connection security of the e-mail sender.

#include <QString>

namespace tarvex {

enum TEmailAuthType { eaNone = 0, eaNormalPassword = 1, eaEncryptedPassword = 2 };
enum TEmailSecurity { esNone = 0, esSSL = 1, esTLS = 2, esAuto = 3 };
enum TEmailSslType { etOnConnection = 0, etOnRequest = 1 };

// "None", "Normal Password", "Encrypted Password"; empty for other values.
QString EmailAuthTypeName(int value);
// "None", "SSL", "TLS", "Auto"; empty for other values.
QString EmailSecurityName(int value);
// "On connection", "On request"; empty for other values.
QString EmailSslTypeName(int value);

struct TEmailSettings {
    static const QString Section;
    static const QString PlaceholderHost;
    static const QString PlaceholderAddress;

    QString SmtpHost = PlaceholderHost;
    int Port = 25;
    QString SenderAddress = PlaceholderAddress;
    QString AdminAddress = PlaceholderAddress;
    int TimeoutInterval = 1000; // connect time-out, milliseconds
    int NoOfTrials = 1;
    int MaxLength = 0; // 0: no limit
    int BufferSize = 1000;
    int SendDelay = 400; // milliseconds after each e-mail
    bool EmailEnabled = false;
    bool UseLogin = false;
    QString EData1; // user name, encrypted
    QString EData2; // password, encrypted
    unsigned char AuthType = eaNone;
    unsigned char SMTPSecurity = esNone;
    unsigned char SSLType = etOnConnection;
    // Keys of our own. A CA file for a private server's certificate (the system's CAs are
    // always trusted); a password may cross a connection without TLS only when allowed; the
    // longest wait for any reply of the server, so that a silent server cannot hold the queue.
    QString CaFile;
    bool LoginWithoutTls = false;
    int ReplyTimeout = 60000; // milliseconds

    void Load();
    // The keys in their order; the credentials only while a log-in is configured, otherwise
    // they are removed from the file.
    void Save() const;
};

} // namespace tarvex
