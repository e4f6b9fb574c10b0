/*
 * Builds the text of one queued e-mail for SMTP. The constructor picks the envelope addresses out
 * of the From and recipient texts and keeps the first problem in Error(). The other members turn
 * the kept subject, body and paths into header lines and a body: PlainMessage joins Headers, an
 * empty line and QuotedPrintable of BodyText. OneLine and MailboxOf strip or refuse control
 * characters and line separators, so no input can start a header line of its own.
 */
#include "notify/smtpmessage.h"

#include "notify/emailqueuemsg.h"

#include <QDateTime>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QUuid>

namespace tarvex {

namespace {

// Longest plain subject line; longer ones are encoded and folded (a line may hold 998).
constexpr int kMaxPlainSubject = 900;
// UTF-8 bytes per encoded word: 52 Base64 characters, so that the first line with "Subject: "
// stays within 76 characters.
constexpr int kWordBytes = 39;
constexpr int kMaxQuotedLine = 76;

// Only ASCII 0x20 to 0x7E passes; an empty text counts as plain, so an empty subject gives
// "Subject: " with nothing after it.
bool IsPlainPrintable(const QString& text)
{
    for (QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() > 0x7E)
            return false;
    }
    return true;
}

QByteArray EncodedWord(const QByteArray& utf8)
{
    return "=?UTF-8?B?" + utf8.toBase64() + "?=";
}

// The domain of the sender for the Message-ID, or a name that can never be anybody's.
QByteArray MessageIdDomain(const QByteArray& from)
{
    // Without "@", lastIndexOf gives -1 and the whole text is taken; an empty or odd domain fails
    // the pattern and gets the fallback name.
    const QByteArray domain = from.mid(from.lastIndexOf('@') + 1);
    static const QRegularExpression valid(QStringLiteral("^[A-Za-z0-9.-]+$"));
    return valid.match(QString::fromLatin1(domain)).hasMatch() ? domain
                                                               : QByteArray("tarvex.invalid");
}

QByteArray DateHeader()
{
    // RFC 5322 names are English whatever the user's locale.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    return "Date: " +
           QLocale::c().toString(now, QStringLiteral("ddd, dd MMM yyyy HH:mm:ss")).toLatin1() +
           " +0000";
}

QString InvalidAddressText(const QString& address)
{
    return QStringLiteral("\"%1\" is not valid email address").arg(TSmtpMessage::OneLine(address));
}

} // namespace

// Stops at the first bad address: an invalid From leaves the recipient list empty, and a bad
// recipient keeps only those before it.
TSmtpMessage::TSmtpMessage(const TEmailQueueMsg& email)
    : m_subject(email.Subject), m_body(email.Body), m_attachments(email.Attachments)
{
    m_from = MailboxOf(email.From);
    if (m_from.isEmpty()) {
        m_error = InvalidAddressText(email.From);
        return;
    }
    static const QRegularExpression separators(QStringLiteral("[,;]"));
    for (const QString& part : email.Recipients.split(separators)) {
        if (part.trimmed().isEmpty())
            continue;
        const QByteArray mailbox = MailboxOf(part);
        if (mailbox.isEmpty()) {
            m_error = InvalidAddressText(part.trimmed());
            return;
        }
        m_recipients << mailbox;
    }
    if (m_recipients.isEmpty())
        m_error = QStringLiteral("The email has no recipient");
}

QStringList TSmtpMessage::ExistingAttachments() const
{
    QStringList existing;
    for (const QString& path : m_attachments) {
        if (QFileInfo(path).isFile())
            existing << path;
    }
    return existing;
}

QList<QByteArray> TSmtpMessage::Headers() const
{
    // Each call makes a new Message-ID and Date, so two calls give different headers; PlainMessage
    // takes them once.
    QList<QByteArray> headers{
        "From: " + m_from,
        "To: " + m_recipients.join(", "),
        SubjectHeader(m_subject),
        DateHeader(),
        "Message-ID: <" + QUuid::createUuid().toByteArray(QUuid::Id128) + "@" +
            MessageIdDomain(m_from) + ">",
        "MIME-Version: 1.0",
    };
    if (!IsMultipart()) {
        headers << "Content-Type: text/plain; charset=utf-8"
                << "Content-Transfer-Encoding: quoted-printable";
    }
    return headers;
}

QByteArray TSmtpMessage::BodyText() const
{
    QByteArray text;
    for (const QString& line : m_body)
        text += line.toUtf8() + "\r\n";
    return text;
}

QByteArray TSmtpMessage::PlainMessage() const
{
    QByteArray message;
    for (const QByteArray& header : Headers())
        message += header + "\r\n";
    return message + "\r\n" + QuotedPrintable(BodyText());
}

QString TSmtpMessage::OneLine(const QString& text)
{
    QString line;
    line.reserve(text.size());
    // Runs of line breaks count once, so "a\r\n\r\nb" becomes "a b", while each tab becomes a
    // blank of its own.
    for (QChar c : text) {
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n') || c == QChar(0x2028) ||
            c == QChar(0x2029)) {
            if (!line.endsWith(QLatin1Char(' ')))
                line += QLatin1Char(' ');
        } else if (c == QLatin1Char('\t')) {
            line += QLatin1Char(' ');
        } else if (c.category() != QChar::Other_Control) {
            line += c;
        }
    }
    return line.trimmed();
}

QByteArray TSmtpMessage::SubjectHeader(const QString& subject)
{
    const QString line = OneLine(subject);
    // A plain subject of up to 900 characters goes out as it is; anything else, even long pure
    // ASCII, is encoded.
    if (IsPlainPrintable(line) && line.size() <= kMaxPlainSubject)
        return "Subject: " + line.toLatin1();
    QList<QByteArray> words;
    QByteArray word;
    for (uint codePoint : line.toUcs4()) {
        // Each code point is encoded alone and a word closes before a character that would pass 39
        // bytes: nineteen 2-byte characters make 38 bytes, and the twentieth starts the next word.
        const QByteArray bytes = QString::fromUcs4(reinterpret_cast<const char32_t*>(&codePoint), 1)
                                     .toUtf8(); // a character is never split between words
        if (word.size() + bytes.size() > kWordBytes) {
            words << EncodedWord(word);
            word.clear();
        }
        word += bytes;
    }
    if (!word.isEmpty())
        words << EncodedWord(word);
    return "Subject: " + words.join("\r\n ");
}

QByteArray TSmtpMessage::QuotedPrintable(const QByteArray& text)
{
    static const char hex[] = "0123456789ABCDEF";
    QByteArray out;
    out.reserve(text.size() * 3 / 2);
    // Split at LF only; a CR before it is dropped below, so LF-only and CR LF input give the same
    // CR LF output.
    const QList<QByteArray> lines = text.split('\n');
    for (qsizetype l = 0; l < lines.size(); ++l) {
        QByteArray line = lines[l];
        const bool last = l == lines.size() - 1;
        // For "a\r\nb\r\n" the split gives "a\r", "b\r" and an empty last part, which is skipped
        // so no extra break is added.
        if (last && line.isEmpty())
            break; // the text ended with a line break
        if (line.endsWith('\r'))
            line.chop(1);
        int column = 0;
        for (qsizetype i = 0; i < line.size(); ++i) {
            const auto byte = static_cast<unsigned char>(line[i]);
            const bool atEnd = i == line.size() - 1;
            // A leading dot is encoded too, so no line can read as the end of the data.
            const bool literal =
                (byte >= 33 && byte <= 126 && byte != '=' && !(byte == '.' && column == 0)) ||
                ((byte == ' ' || byte == '\t') && !atEnd);
            const char escaped[] = {'=', hex[byte >> 4], hex[byte & 15]};
            const QByteArray token =
                literal ? QByteArray(1, char(byte)) : QByteArray(escaped, sizeof escaped);
            // Data is kept to 75 characters so that the "=" of a soft break fits in 76: a
            // 3-character escape at column 73 moves to the next line. Because the column restarts
            // at 0, a dot opening a continuation line is escaped too.
            if (column + token.size() > kMaxQuotedLine - 1) {
                out += "=\r\n"; // soft line break
                column = 0;
            }
            out += token;
            column += int(token.size());
        }
        if (!last)
            out += "\r\n";
    }
    return out;
}

QByteArray TSmtpMessage::MailboxOf(const QString& text)
{
    QString mailbox = text.trimmed();
    for (QChar c : mailbox) {
        // A control character or line or paragraph separator anywhere refuses the whole address,
        // so no header can be split through it.
        if (c.category() == QChar::Other_Control || c == QChar(0x2028) || c == QChar(0x2029))
            return QByteArray();
    }
    const qsizetype open = mailbox.indexOf(QLatin1Char('<'));
    if (open >= 0) {
        if (!mailbox.endsWith(QLatin1Char('>')))
            return QByteArray();
        mailbox = mailbox.mid(open + 1, mailbox.size() - open - 2).trimmed();
    }
    // Needs one "@" with no blank, quote, comma or angle bracket around it; the pattern admits
    // only ASCII, so the Latin-1 conversion is exact.
    static const QRegularExpression plain(
        QStringLiteral("^[!#-'*-+\\--9=?A-Z^-~]+@[A-Za-z0-9.\\-\\[\\]:]+$"));
    if (!plain.match(mailbox).hasMatch())
        return QByteArray();
    return mailbox.toLatin1();
}

} // namespace tarvex
