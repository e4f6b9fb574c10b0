// The Internet message of a queued e-mail: addresses, one-line subjects, encodings.

#include "notify/emailqueuemsg.h"
#include "notify/smtpmessage.h"

#include <gtest/gtest.h>

using namespace tarvex;

namespace {

// MailboxOf takes the part inside angle brackets when both are there, trims spaces, and gives an
// empty result for text with no '@', a space or line break inside the address, or an unmatched
// bracket.
TEST(SmtpMessage, MailboxesArePlainAddressesOrNothing)
{
    const struct {
        const char* text;
        const char* mailbox;
    } cases[] = {
        {"ops@example.com", "ops@example.com"},
        {"  Night Shift <night@example.com> ", "night@example.com"},
        {"o'brien+pager@mail.example.com", "o'brien+pager@mail.example.com"},
        {"no-at-sign.example.com", ""},
        {"two words@example.com", ""},
        {"a@example.com\r\nRCPT TO:<b@example.com>", ""},
        {"<a@example.com", ""},
        {"a@example.com>", ""},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TSmtpMessage::MailboxOf(QString::fromUtf8(c.text)), QByteArray(c.mailbox))
            << c.text;
}

TEST(SmtpMessage, RecipientsAreCheckedOneByOne)
{
    TEmailQueueMsg email;
    email.From = "tarvex@example.com";
    // Commas and semicolons both separate recipients, empty pieces are skipped and display names
    // are dropped.
    email.Recipients = "a@example.com, Night <b@example.com>;c@example.com,";
    const TSmtpMessage good(email);
    EXPECT_TRUE(good.Error().isEmpty());
    EXPECT_EQ(good.RecipientAddresses(),
              (QList<QByteArray>{"a@example.com", "b@example.com", "c@example.com"}));

    email.Recipients = "a@example.com, not an address";
    // The error quotes the first piece that is no address; a list of only separators reports no
    // recipient, and a bad sender is an error too.
    EXPECT_EQ(TSmtpMessage(email).Error(), "\"not an address\" is not valid email address");
    email.Recipients = " , ";
    EXPECT_EQ(TSmtpMessage(email).Error(), "The email has no recipient");
    email.Recipients = "a@example.com";
    email.From = "tarvex";
    EXPECT_FALSE(TSmtpMessage(email).Error().isEmpty());
}

// Line breaks, tabs and control characters become spaces, trailing ones are trimmed, and a
// non-ASCII subject is sent as a UTF-8 base64 encoded word.
TEST(SmtpMessage, ASubjectIsOneLineAndEncodedWhenNotPlainAscii)
{
    const struct {
        QString subject;
        QByteArray header;
    } cases[] = {
        {"Hit on channel 2\r\n", "Subject: Hit on channel 2"},
        {"Fire\r\nBcc: evil@example.com", "Subject: Fire Bcc: evil@example.com"},
        {"a\tb\x01\x7f c", "Subject: a b c"},
        {"", "Subject: "},
        {QString::fromUtf8("Zürich"), "Subject: =?UTF-8?B?WsO8cmljaA==?="},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TSmtpMessage::SubjectHeader(c.subject), c.header) << c.subject.toStdString();

    // Long texts are folded into encoded words that never split a character.
    const QString long_ = QString::fromUtf8("Ünïcödé ").repeated(30);
    const QByteArray header = TSmtpMessage::SubjectHeader(long_);
    for (const QByteArray& line : header.split('\n')) {
        // Splitting on '\n' leaves each line's CR, so 77 allows 76 characters plus the CR.
        EXPECT_LE(line.size(), 77) << line.toStdString(); // 76 and the CR
        EXPECT_FALSE(line.contains("\r") && !line.endsWith("\r"));
    }
    QString decoded;
    // mid(9) skips "Subject: ", and mid(10, size - 12) strips the 10-character "=?UTF-8?B?" prefix
    // and the 2-character "?=" suffix before decoding.
    for (QByteArray word : header.mid(9).split('\n')) {
        word = word.trimmed();
        ASSERT_TRUE(word.startsWith("=?UTF-8?B?") && word.endsWith("?="));
        decoded += QString::fromUtf8(QByteArray::fromBase64(word.mid(10, word.size() - 12)));
    }
    EXPECT_EQ(decoded, long_.trimmed());
}

// '=' and non-ASCII bytes become hex escapes, a space before a line break is escaped so it is not
// lost, and a leading '.' is escaped so no line reads as the SMTP end-of-data dot. A text without
// a final break gets none added.
TEST(SmtpMessage, QuotedPrintableKeepsLinesShortAndEndsNoLineEarly)
{
    const struct {
        QByteArray text;
        QByteArray encoded;
    } cases[] = {
        {"plain\r\n", "plain\r\n"},
        {"a=b\r\n", "a=3Db\r\n"},
        {"trailing \r\n", "trailing=20\r\n"},
        {".\r\n..x\r\n", "=2E\r\n=2E.x\r\n"},
        {QString::fromUtf8("Zürich\r\n").toUtf8(), "Z=C3=BCrich\r\n"},
        {"no break at end", "no break at end"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TSmtpMessage::QuotedPrintable(c.text), c.encoded) << c.text.toStdString();

    const QByteArray encoded = TSmtpMessage::QuotedPrintable(QByteArray(300, 'x') + "\r\n");
    for (const QByteArray& line : encoded.split('\n'))
        EXPECT_LE(line.size(), 77);
}

TEST(SmtpMessage, APlainMessageHasItsHeadersAndAMultipartOneLeavesTheContentToTheParts)
{
    TEmailQueueMsg email;
    email.From = "tarvex@example.com";
    email.Recipients = "a@example.com";
    email.Subject = "Test";
    email.Body = {"line 1", "line 2"};
    const TSmtpMessage plain(email);
    const QByteArray text = plain.PlainMessage();
    for (const char* header :
         {"From: tarvex@example.com\r\n", "To: a@example.com\r\n", "Subject: Test\r\n",
          "MIME-Version: 1.0\r\n", "Content-Type: text/plain; charset=utf-8\r\n",
          "Content-Transfer-Encoding: quoted-printable\r\n"})
        EXPECT_TRUE(text.contains(header)) << header;
    EXPECT_TRUE(text.contains("\r\nDate: "));
    // The Message-ID ends with the sender's domain inside angle brackets.
    EXPECT_TRUE(text.contains("@example.com>\r\n")) << "the Message-ID names the sender's domain";
    EXPECT_TRUE(text.endsWith("\r\n\r\nline 1\r\nline 2\r\n"));
    EXPECT_FALSE(plain.IsMultipart());

    // The path does not exist, yet it still makes the message multipart; ExistingAttachments drops
    // it, and the headers carry no Content- lines since those belong to the parts.
    email.Attachments = {"/nonexistent/report.csv"};
    const TSmtpMessage multipart(email);
    EXPECT_TRUE(multipart.IsMultipart()) << "attachment paths make a multipart message";
    EXPECT_TRUE(multipart.ExistingAttachments().isEmpty());
    for (const QByteArray& header : multipart.Headers())
        EXPECT_FALSE(header.startsWith("Content-")) << header.toStdString();
}

} // namespace
