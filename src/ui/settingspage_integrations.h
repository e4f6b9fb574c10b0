#pragma once
// The integrations page of the system settings: the MQTT broker and the webhook, each with a
// connection test that shows the broker's or server's answer; a test runs on its own thread, with
// its button disabled meanwhile. Applying restarts the senders whose settings changed.

#include "notify/integrationsettings.h"
#include "ui/settingspage.h"

#include <memory>

class QLabel;
class QPushButton;

namespace Ui {
class TIntegrationsPage;
}

namespace tarvex {

class TConnectionTest;
class TVelSystem;

class TIntegrationsPage : public TSettingsPage {
    Q_OBJECT
public:
    explicit TIntegrationsPage(TVelSystem& system, QWidget* parent = nullptr);
    ~TIntegrationsPage() override;

    QString Title() const override { return QStringLiteral("Integrations"); }
    void Load() override;
    bool Validate() override;
    void Apply() override;

    // The buttons: the fields as they are, not yet applied. The answer comes later.
    void TestMqtt();
    void TestWebhook();

Q_SIGNALS:
    // A test's answer is shown.
    void TestFinished();

private:
    void ReadFields();
    void ShowTesting(QPushButton* button, QLabel* answer);
    void ShowAnswer(QPushButton* button, QLabel* answer, const QString& text);

    std::unique_ptr<Ui::TIntegrationsPage> m_ui;
    TVelSystem& m_system;
    TMqttSettings m_mqtt;
    TWebhookSettings m_webhook;
    TConnectionTest* m_mqttTest; // children
    TConnectionTest* m_webhookTest;
};

} // namespace tarvex
