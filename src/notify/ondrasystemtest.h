#pragma once
// The gateway's system test: one message to an address the user gave, whose result (or the
// time-out when none comes) is reported once. The settings dialog asks for the address and
// shows the outcome; this object holds the rules. The result is matched to the test message
// by its id, so a late one never reaches another handler.

#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>

namespace tarvex {

class TOndraServer4;

class TOndraSystemTest : public QObject {
public:
    using TFinished = std::function<void(bool success, const QString& text)>;

    // The client is not owned and must outlive the test.
    TOndraSystemTest(TOndraServer4& client, int timeoutSeconds, QObject* parent = nullptr);
    ~TOndraSystemTest() override;

    // "Value ... is not a properly formated ..." for an address the kind cannot take; empty
    // when it can (any pager id does).
    static QString CheckAddress(int kind, const QString& value);
    // The caption of the address box ("Page Test") and its prompt ("Enter a pager id").
    static QString Caption(int kind);
    static QString Prompt(int kind);

    // Kind 1 page, 2 SMS, 3 e-mail (the chosen carrier's address type); carrierType is that
    // of the settings page, whose test entry keeps the value. False with the error text when
    // the value is refused; otherwise the outcome arrives through OnFinished (perhaps at once).
    bool Start(int kind, int carrierType, const QString& value, QString& error);
    bool Running() const { return m_id != 0 || m_timer.isActive(); }

    TFinished OnFinished;

private:
    void Finish(bool success, const QString& text);

    TOndraServer4& m_client;
    int m_timeoutSeconds;
    int m_kind = 0;
    int m_id = 0;
    QTimer m_timer;
};

} // namespace tarvex
