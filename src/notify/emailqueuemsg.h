#pragma once
// One queued e-mail with a snapshot of the SMTP settings taken when it was queued, so that a
// change of settings affects only e-mails queued later. The queue owns it until the sending
// thread takes it; the thread frees it after the last attempt.

#include <QString>
#include <QStringList>

namespace tarvex {

struct TEmailQueueMsg {
    qint64 MailId = 0; // matches the result to the e-mail
    QString From;
    QString Recipients; // one or more addresses separated by commas
    QString Subject;
    QStringList Body;
    QStringList Attachments; // paths, attached when they name a file at sending time
    int Tag = -1;            // -1, or the id of the report the e-mail belongs to
    QString Host;
    QString UserName;
    QString Password;
    int Port = 25;
    int NoOfTrials = 1;
    int ConnectTimeout = 1000; // milliseconds, whole seconds
    int ReplyTimeout = 60000;  // milliseconds
    int SendDelay = 400;       // milliseconds
    unsigned char AuthType = 0;
    unsigned char SMTPSecurity = 0;
    unsigned char SSLType = 0;
    bool UseLogin = false;
    bool SslAvailable = false;
    bool LoginWithoutTls = false;
    QString CaFile;
    // The settings test: sent on a connection of its own that is not kept, so that it shows
    // whether these settings work from the start.
    bool OwnConnection = false;
};

} // namespace tarvex
