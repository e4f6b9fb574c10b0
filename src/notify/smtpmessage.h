#pragma once
// The Internet message of one queued e-mail: envelope addresses, header lines and the body in
// a transfer encoding that survives 8-bit text. Subjects and bodies carry page text from the
// air, so nothing of them may add a header line or end the message early: a subject is made
// one line without control characters (RFC 2047 encoded when it is not plain ASCII), the body
// goes out quoted-printable.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace tarvex {

struct TEmailQueueMsg;

class TSmtpMessage {
public:
    // Checks the addresses; Error() tells what is wrong with them.
    explicit TSmtpMessage(const TEmailQueueMsg& email);

    // Empty when the message can be sent.
    const QString& Error() const { return m_error; }
    const QByteArray& FromAddress() const { return m_from; }
    const QList<QByteArray>& RecipientAddresses() const { return m_recipients; }
    // Any attachment paths given make a "multipart/mixed" message, also when none of the
    // files exists any more.
    bool IsMultipart() const { return !m_attachments.isEmpty(); }
    // The given paths that name a file now; the others are skipped.
    QStringList ExistingAttachments() const;

    // From, To, Subject, Date, Message-ID and MIME-Version; for a plain message also its
    // content type and transfer encoding.
    QList<QByteArray> Headers() const;
    // The body lines, each ended by CR LF, in UTF-8.
    QByteArray BodyText() const;
    // Headers, an empty line and the quoted-printable body: a whole "text/plain" message.
    QByteArray PlainMessage() const;

    // The text as one header line: line breaks become a blank, other control characters go,
    // the ends are trimmed.
    static QString OneLine(const QString& text);
    // "Subject: text", RFC 2047 encoded words (UTF-8, Base64) folded on several lines when the
    // text is not plain printable ASCII or too long for one line.
    static QByteArray SubjectHeader(const QString& subject);
    // Quoted-printable (RFC 2045) of text whose lines end with CR LF.
    static QByteArray QuotedPrintable(const QByteArray& text);
    // The mailbox of "a@b.c" or "Name <a@b.c>"; empty when it is no single plain address
    // (blanks, control characters, angle brackets inside, no "@").
    static QByteArray MailboxOf(const QString& text);

private:
    QString m_error;
    QByteArray m_from;
    QList<QByteArray> m_recipients;
    QString m_subject;
    QStringList m_body;
    QStringList m_attachments;
};

} // namespace tarvex
