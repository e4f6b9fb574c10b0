#pragma once
// The integrations page of the system settings: the MQTT broker and the webhook, each with a
// connection test that shows the broker's or server's answer. Applying restarts both senders.

#include "notify/integrationsettings.h"
#include "ui/settingspage.h"

#include <memory>

namespace Ui {
class TIntegrationsPage;
}

namespace tarvex {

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

    // The buttons: the fields as they are, not yet applied.
    void TestMqtt();
    void TestWebhook();

private:
    void ReadFields();

    std::unique_ptr<Ui::TIntegrationsPage> m_ui;
    TVelSystem& m_system;
    TMqttSettings m_mqtt;
    TWebhookSettings m_webhook;
};

} // namespace tarvex
