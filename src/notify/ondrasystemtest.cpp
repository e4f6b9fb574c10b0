/*
 * Runs one gateway test message and reports its outcome once through OnFinished, from whichever
 * comes first: the client's result callback or the single-shot timer. Start checks the address,
 * arms the timer and sends. Finish stops the timer and clears m_id, so Running turns false and the
 * other path has nothing left to do. While m_id is set, the time-out and the destructor ask the
 * client to abandon that pending result.
 */
#include "notify/ondrasystemtest.h"

#include "core/messageboxes.h"
#include "notify/ondraserver.h"
#include "notify/outmsg.h"

namespace tarvex {

TOndraSystemTest::TOndraSystemTest(TOndraServer4& client, int timeoutSeconds, QObject* parent)
    : QObject(parent), m_client(client), m_timeoutSeconds(timeoutSeconds)
{
    m_timer.setSingleShot(true);
    // The pending result is abandoned by the id in m_id before the failure is reported through
    // Finish.
    connect(&m_timer, &QTimer::timeout, this, [this] {
        m_client.AbandonResult(m_id);
        Finish(false,
               QStringLiteral("%1 has not recieved any response from Ondra Server%2regarding your "
                              "%3 message for the last %4 seconds.%2An error in communication "
                              "with \"%5\" is assumed.")
                   .arg(QLatin1String(AppTitle), QStringLiteral("\r\n"),
                        OndraKindName(m_kind).toLower())
                   .arg(m_timeoutSeconds)
                   .arg(m_client.HostAndPort()));
    });
}

TOndraSystemTest::~TOndraSystemTest()
{
    if (m_id != 0)
        m_client.AbandonResult(m_id);
}

QString TOndraSystemTest::CheckAddress(int kind, const QString& value)
{
    // A pager id is always accepted, while SMS and e-mail addresses go through CheckOutMsgAddress;
    // any other kind is refused, so kind 4 returns the "not a properly formated" text.
    const bool valid = kind == omkPage || ((kind == omkSMS || kind == omkEmail) &&
                                           CheckOutMsgAddress(kind, value).isEmpty());
    if (valid)
        return QString();
    return QStringLiteral("Value \"%1\" that you have entered is not a properly formated %2")
        .arg(value, OndraAddressNoun(kind));
}

QString TOndraSystemTest::Caption(int kind)
{
    return OndraKindName(kind) + QStringLiteral(" Test");
}

QString TOndraSystemTest::Prompt(int kind)
{
    return QStringLiteral("Enter a %1").arg(OndraAddressNoun(kind));
}

bool TOndraSystemTest::Start(int kind, int carrierType, const QString& value, QString& error)
{
    error = CheckAddress(kind, value);
    if (!error.isEmpty())
        return false;
    // Kept so that the time-out text names the kind under test.
    m_kind = kind;
    m_client.SetTestAddress(carrierType, value);
    // Started before SendToGateway: a callback that runs inside the send calls Finish, which stops
    // the timer again.
    m_timer.start(m_timeoutSeconds * 1000);
    const int id = m_client.SendToGateway(
        value,
        QStringLiteral("%1 %2 system test").arg(QLatin1String(AppTitle), OndraKindName(kind)), kind,
        QStringLiteral("Marlo Message"),
        [this](bool success, const QString& text) { Finish(success, text); });
    // A failure before sending has finished the test already (and stopped the timer).
    if (m_timer.isActive())
        m_id = id;
    return true;
}

void TOndraSystemTest::Finish(bool success, const QString& text)
{
    // Stopping the timer and zeroing m_id also keeps the destructor from abandoning a result that
    // has already been reported.
    m_timer.stop();
    m_id = 0;
    if (OnFinished)
        OnFinished(success, text);
}

} // namespace tarvex
