/*
 * Edits the MQTT and webhook settings held in m_mqtt and m_webhook. Load fills these from the
 * settings file, and ReadFields refreshes them from the fields before each check, save or test.
 * Apply saves both and asks the system to start its integrations. Each test copies the settings
 * into a job run by its own TConnectionTest. Its Finished signal carries the answer text back,
 * which re-enables that test's button, fills its label and emits TestFinished.
 */
#include "ui/settingspage_integrations.h"

#include "core/messageboxes.h"
#include "notify/mqttpublisher.h"
#include "notify/webhooksender.h"
#include "store/dataaccess.h"
#include "store/settingsfile.h"
#include "system/velsystem.h"
#include "ui/connectiontest.h"
#include "ui_settingspage_integrations.h"

#include <QUrl>

namespace tarvex {

namespace {

// A test waits no longer than this for the broker's or the server's answer.
constexpr int kTestTimeoutMs = 5000;

} // namespace

TIntegrationsPage::TIntegrationsPage(TVelSystem& system, QWidget* parent)
    : TSettingsPage(parent), m_ui(std::make_unique<Ui::TIntegrationsPage>()), m_system(system),
      m_mqttTest(new TConnectionTest(this)), m_webhookTest(new TConnectionTest(this))
{
    m_ui->setupUi(this);
    connect(m_ui->btnMqttTest, &QPushButton::clicked, this, &TIntegrationsPage::TestMqtt);
    connect(m_ui->btnWebhookTest, &QPushButton::clicked, this, &TIntegrationsPage::TestWebhook);
    // Each test has its own runner and handler, so an answer lands in the label of the test that
    // produced it.
    connect(m_mqttTest, &TConnectionTest::Finished, this, [this](const QString& answer) {
        ShowAnswer(m_ui->btnMqttTest, m_ui->lblMqttAnswer, answer);
    });
    connect(m_webhookTest, &TConnectionTest::Finished, this, [this](const QString& answer) {
        ShowAnswer(m_ui->btnWebhookTest, m_ui->lblWebhookAnswer, answer);
    });
    WatchEdits();
    Reload();
}

TIntegrationsPage::~TIntegrationsPage() = default;

void TIntegrationsPage::Load()
{
    TSettingsFile ini = TDataAccess::Settings();
    m_mqtt.Load(ini);
    m_webhook.Load(ini);
    m_ui->chkMqttEnabled->setChecked(m_mqtt.Enabled);
    m_ui->edtMqttHost->setText(m_mqtt.Host);
    m_ui->spnMqttPort->setValue(m_mqtt.Port);
    m_ui->edtMqttUser->setText(m_mqtt.User);
    m_ui->edtMqttPassword->setText(m_mqtt.Password);
    m_ui->chkMqttTls->setChecked(m_mqtt.Tls);
    m_ui->edtMqttCaFile->setText(m_mqtt.CaFile);
    m_ui->edtMqttPrefix->setText(m_mqtt.TopicPrefix);
    m_ui->chkMqttDiscovery->setChecked(m_mqtt.Discovery);
    m_ui->chkWebhookEnabled->setChecked(m_webhook.Enabled);
    m_ui->edtWebhookUrl->setText(m_webhook.Url);
    m_ui->edtWebhookSecret->setText(m_webhook.Secret);
    m_ui->edtWebhookCaFile->setText(m_webhook.CaFile);
}

void TIntegrationsPage::ReadFields()
{
    m_mqtt.Enabled = m_ui->chkMqttEnabled->isChecked();
    m_mqtt.Host = m_ui->edtMqttHost->text().trimmed();
    m_mqtt.Port = m_ui->spnMqttPort->value();
    // User names, passwords and the secret are kept as typed, while host, prefix, URL and file
    // paths are trimmed.
    m_mqtt.User = m_ui->edtMqttUser->text();
    m_mqtt.Password = m_ui->edtMqttPassword->text();
    m_mqtt.Tls = m_ui->chkMqttTls->isChecked();
    m_mqtt.CaFile = m_ui->edtMqttCaFile->text().trimmed();
    m_mqtt.TopicPrefix = m_ui->edtMqttPrefix->text().trimmed();
    m_mqtt.Discovery = m_ui->chkMqttDiscovery->isChecked();
    m_webhook.Enabled = m_ui->chkWebhookEnabled->isChecked();
    m_webhook.Url = m_ui->edtWebhookUrl->text().trimmed();
    m_webhook.Secret = m_ui->edtWebhookSecret->text();
    m_webhook.CaFile = m_ui->edtWebhookCaFile->text().trimmed();
}

bool TIntegrationsPage::Validate()
{
    // Reading the fields here means the checks see what is on screen, not what was last loaded.
    ReadFields();
    if (m_mqtt.Enabled && (m_mqtt.Host.isEmpty() || m_mqtt.TopicPrefix.isEmpty())) {
        MessageBoxes().Error(QStringLiteral("The MQTT broker needs a host and a topic prefix."));
        return false;
    }
    // An empty or relative address has an empty scheme and is refused while the webhook is
    // enabled; a disabled webhook is not checked, whatever its address.
    const QString scheme = QUrl(m_webhook.Url).scheme();
    if (m_webhook.Enabled && scheme != QLatin1String("http") && scheme != QLatin1String("https")) {
        MessageBoxes().Error(
            QStringLiteral("The webhook address must start with http:// or https://."));
        return false;
    }
    return true;
}

void TIntegrationsPage::Apply()
{
    ReadFields();
    TSettingsFile ini = TDataAccess::Settings();
    m_mqtt.Save(ini);
    m_webhook.Save(ini);
    m_system.StartIntegrations();
}

void TIntegrationsPage::TestMqtt()
{
    ReadFields();
    const TMqttSettings settings = m_mqtt; // the thread's own copy
    // The lambda holds its copy by value; the button is disabled and "Testing…" shown only when
    // Run returns true.
    if (m_mqttTest->Run([settings](const std::atomic<bool>& cancel) {
            return TMqttPublisher::TestConnection(settings, kTestTimeoutMs, &cancel);
        }))
        ShowTesting(m_ui->btnMqttTest, m_ui->lblMqttAnswer);
}

void TIntegrationsPage::TestWebhook()
{
    ReadFields();
    TWebhookSettings settings = m_webhook;
    // The test timeout goes into the copy only, so the webhook's own timeout in m_webhook and in
    // the file is left as it was.
    settings.TimeoutMs = kTestTimeoutMs;
    if (m_webhookTest->Run([settings](const std::atomic<bool>& cancel) {
            return TWebhookSender::TestConnection(settings, &cancel);
        }))
        ShowTesting(m_ui->btnWebhookTest, m_ui->lblWebhookAnswer);
}

void TIntegrationsPage::ShowTesting(QPushButton* button, QLabel* answer)
{
    button->setEnabled(false);
    answer->setText(QStringLiteral("Testing…"));
}

void TIntegrationsPage::ShowAnswer(QPushButton* button, QLabel* answer, const QString& text)
{
    // The answer is shown and the button re-enabled before TestFinished is emitted.
    answer->setText(text);
    button->setEnabled(true);
    Q_EMIT TestFinished();
}

} // namespace tarvex
