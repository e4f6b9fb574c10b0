/*
 * Pages for the Ondra Server gateway. TGatewayPage edits the connection and error settings and
 * connects or disconnects the client. TCarrierPage assigns one carrier to paging, SMS or Ondra
 * Email, and TCarriersPage holds the three carrier pages in tabs while acting as a single settings
 * page. Connection fields are loaded, checked and written only when the system has a gateway
 * client; without one they are disabled and skipped. The gateway page follows the system's state
 * and status signals while it exists, and a carrier page reloads on newly loaded carriers unless
 * it has been edited.
 */
#include "ui/settingspage_gateway.h"

#include "core/messageboxes.h"
#include "notify/carriers.h"
#include "notify/ondraserver.h"
#include "notify/ondrasystemtest.h"
#include "system/velsystem.h"
#include "ui/editorsupport.h"
#include "ui_settingspage_carrier.h"
#include "ui_settingspage_gateway.h"

#include <QInputDialog>
#include <QTabWidget>
#include <QVBoxLayout>

namespace tarvex {

// --- connection -------------------------------------------------------------------------------

TGatewayPage::TGatewayPage(TVelSystem& system, QWidget* parent)
    : TSettingsPage(parent), m_ui(std::make_unique<Ui::TGatewayPage>()), m_system(system)
{
    m_ui->setupUi(this);
    ApplyLimit(*m_ui->spnTestTimeout, SettingLimits::OndraTestTimeout);
    // Limits typing to digits; the port range is checked in Validate.
    m_ui->edtPort->setValidator(DigitsOnly(this));
    m_ui->lblTransport->setText(QStringLiteral("Remote (TCP/IP)"));
    // Qt shows the special text at the spin box minimum, so the lowest value reads as "never".
    m_ui->spnErrorTimeout->setSpecialValueText(QStringLiteral("never"));
    connect(m_ui->btnConnect, &QPushButton::clicked, this, &TGatewayPage::ConnectGateway);
    connect(m_ui->btnDisconnect, &QPushButton::clicked, this, &TGatewayPage::DisconnectGateway);
    // The live state while the page exists; the connections end with it.
    connect(&system, &TVelSystem::GatewayStateChanged, this,
            [this](int, const QString& text) { ShowState(text); });
    // Each status line also refreshes the state label and the buttons.
    connect(&system, &TVelSystem::GatewayStatus, this, &TGatewayPage::AddStatus);
    WatchEdits();
    Reload();
}

TGatewayPage::~TGatewayPage() = default;

void TGatewayPage::Load()
{
    const TSystemSettings& s = m_system.Settings();
    m_ui->chkConnectionPrompt->setChecked(s.ConnectionPrompt);
    m_ui->chkShowSendError->setChecked(s.ShowSendError);
    m_ui->spnErrorTimeout->setValue(m_system.GetShowErrorTimeout());
    m_ui->spnTestTimeout->setValue(s.OndraTestTimeout);
    const TOndraServer4* client = m_system.GatewayClient();
    // Without a client the connection group is disabled and its fields keep whatever they held;
    // Validate and Apply skip them as well.
    m_ui->grpConnection->setEnabled(client != nullptr);
    if (client) {
        const TOndraSettings& g = client->Settings();
        m_ui->edtIPAddress->setText(g.IPAddress);
        m_ui->edtPort->setText(QString::number(g.Port));
        m_ui->edtAccount->setText(g.OndraAccount);
        m_ui->edtPassword->setText(g.OndraPassword);
        m_ui->chkEncodePassword->setChecked(g.EncodePassword);
    }
    // With no text, ShowState shows only the system's own status text.
    ShowState();
}

bool TGatewayPage::Validate()
{
    if (!m_system.GatewayClient())
        return true;
    QString problem;
    QWidget* field = nullptr;
    bool ok = false;
    // The port is parsed up front but judged only once the address is non-empty; the checks run
    // address, port, then account, so only the first problem is shown.
    const int port = m_ui->edtPort->text().toInt(&ok);
    if (m_ui->edtIPAddress->text().trimmed().isEmpty()) {
        problem = QStringLiteral("Enter the address of Ondra Server");
        field = m_ui->edtIPAddress;
    } else if (!ok || port < SettingLimits::OndraPort.Min || port > SettingLimits::OndraPort.Max) {
        problem = QStringLiteral("The port must be a number from %1 to %2")
                      .arg(SettingLimits::OndraPort.Min)
                      .arg(SettingLimits::OndraPort.Max);
        field = m_ui->edtPort;
    } else if (m_ui->edtAccount->text().trimmed().isEmpty()) {
        problem = QStringLiteral("Enter the account on Ondra Server");
        field = m_ui->edtAccount;
    }
    if (problem.isEmpty())
        return true;
    MessageBoxes().Error(problem);
    // Every branch that sets problem also sets field, so field is non-null here.
    field->setFocus();
    return false;
}

void TGatewayPage::Apply()
{
    if (TOndraServer4* client = m_system.GatewayClient()) {
        client->SetIPAddress(m_ui->edtIPAddress->text().trimmed());
        client->SetPort(m_ui->edtPort->text().toInt());
        client->SetOndraAccount(m_ui->edtAccount->text().trimmed());
        // Unlike the address and account, the password is stored untrimmed.
        client->SetOndraPassword(m_ui->edtPassword->text());
        client->SetEncodePassword(m_ui->chkEncodePassword->isChecked());
    }
    m_system.SetConnectionPrompt(m_ui->chkConnectionPrompt->isChecked());
    m_system.SetShowSendError(m_ui->chkShowSendError->isChecked());
    m_system.SetShowErrorTimeout(m_ui->spnErrorTimeout->value());
    // The test time-out goes straight into the settings object, while the other values go through
    // the system's setters.
    m_system.Settings().OndraTestTimeout = m_ui->spnTestTimeout->value();
}

void TGatewayPage::ConnectGateway()
{
    // The connection uses what the page shows.
    if (Modified()) {
        // Edits are checked and stored first, then reloaded, which also clears the modified flag;
        // if Validate or RunEditorAction returns false, no connection is tried.
        if (!Validate() || !RunEditorAction([this] { Apply(); }))
            return;
        Reload();
    }
    // An unedited page connects with the stored settings.
    RunEditorAction([this] { m_system.StartGatewayClient(true); });
    ShowState();
}

void TGatewayPage::DisconnectGateway()
{
    RunEditorAction([this] { m_system.StopGatewayClient(); });
    ShowState();
}

QString TGatewayPage::StateText() const
{
    return m_ui->lblState->text();
}

QStringList TGatewayPage::StatusTexts() const
{
    QStringList texts;
    for (int i = 0; i < m_ui->lstStatus->count(); ++i)
        texts << m_ui->lstStatus->item(i)->text();
    return texts;
}

void TGatewayPage::ShowState(const QString& text)
{
    const bool connected = m_system.IsGatewayConnected();
    QString state = m_system.GatewayStatusText();
    // The extra text is added on a new line only when it differs from the system's status text, so
    // the same message is not shown twice.
    if (!text.isEmpty() && text != state)
        state += QStringLiteral("\n") + text;
    m_ui->lblState->setText(state);
    // Connect needs a client and no current connection; Disconnect needs only a connection.
    m_ui->btnConnect->setEnabled(m_system.GatewayClient() && !connected);
    m_ui->btnDisconnect->setEnabled(connected);
}

void TGatewayPage::AddStatus(const QString& text)
{
    QString line = text;
    // CR LF pairs become single line feeds, so each line break in a status is one "\n".
    line.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    m_ui->lstStatus->addItem(line);
    m_ui->lstStatus->scrollToBottom();
    ShowState();
}

// --- one carrier ------------------------------------------------------------------------------

TCarrierPage::TCarrierPage(TVelSystem& system, TClass carrierClass, QWidget* parent)
    : TSettingsPage(parent), m_ui(std::make_unique<Ui::TCarrierPage>()), m_system(system),
      m_class(carrierClass)
{
    m_ui->setupUi(this);
    // This array and the title and target arrays below are indexed by the carrier class, so their
    // entries must follow the class values.
    static const char* const kEnabled[] = {"Paging &Enabled", "SMS &Enabled",
                                           "Ondra Email &Enabled"};
    m_ui->chkEnabled->setText(QString::fromLatin1(kEnabled[carrierClass]));
    // By default the address is asked for in a text input dialog, and no value is returned on
    // Cancel, which makes SystemTest stop.
    AskAddress = [this](const QString& caption, const QString& prompt,
                        const QString& preset) -> std::optional<QString> {
        bool ok = false;
        const QString value =
            QInputDialog::getText(this, caption, prompt, QLineEdit::Normal, preset, &ok);
        return ok ? std::optional<QString>(value) : std::nullopt;
    };
    connect(m_ui->cmbCarrier, &QComboBox::currentIndexChanged, this, &TCarrierPage::ShowCarrier);
    connect(m_ui->btnSystemTest, &QPushButton::clicked, this, &TCarrierPage::SystemTest);
    // New carrier lists replace the combo only while the page has no unsaved edits, so a pending
    // choice is not lost.
    connect(&system, &TVelSystem::CarriersLoaded, this, [this] {
        if (!Modified())
            Reload();
    });
    WatchEdits();
    Reload();
}

TCarrierPage::~TCarrierPage() = default;

QString TCarrierPage::Title() const
{
    static const char* const kTitles[] = {"Paging", "SMS", "Ondra Email"};
    return QString::fromLatin1(kTitles[m_class]);
}

QString TCarrierPage::Target() const
{
    static const char* const kTargets[] = {"paging carrier", "SMS carrier", "Ondra Email"};
    return QString::fromLatin1(kTargets[m_class]);
}

TOndraServer4* TCarrierPage::Client() const
{
    return m_system.GatewayClient();
}

// Gives the type whose carrier and enabled flag the page shows. Paging and SMS use the type stored
// on the client, or 0 and 2 without a client; Ondra Email is always 3.
int TCarrierPage::CarrierType() const
{
    const TOndraServer4* client = Client();
    switch (m_class) {
    case ccPaging:
        return client ? client->Settings().PageType : 0;
    case ccSms:
        return client ? client->Settings().SmsType : 2;
    default:
        return 3;
    }
}

// SMS takes types 2 or 5, Ondra Email only 3, and paging any of 0 to 8 except those three. For
// example, a type 4 carrier suits paging, and a type 5 carrier suits only SMS.
bool TCarrierPage::Assignable(int carrierType) const
{
    switch (m_class) {
    case ccSms:
        return carrierType == 2 || carrierType == 5;
    case ccEmail:
        return carrierType == 3;
    default:
        return carrierType >= 0 && carrierType <= 8 && carrierType != 2 && carrierType != 3 &&
               carrierType != 5;
    }
}

const TOndraCarrier* TCarrierPage::Chosen() const
{
    // Items carry the carrier id as data; with no current item the data is invalid and no carrier
    // is chosen.
    const QVariant id = m_ui->cmbCarrier->currentData();
    return id.isValid() ? m_system.Carriers().FindById(id.toInt()) : nullptr;
}

void TCarrierPage::Load()
{
    const TOndraCarriers& carriers = m_system.Carriers();
    // Captions and carriers are paired by index; value(i) gives an empty caption if the list is
    // shorter than the carriers.
    const QStringList captions = carriers.FillList(2);
    m_ui->cmbCarrier->clear();
    for (int i = 0; i < carriers.Count(); ++i)
        m_ui->cmbCarrier->addItem(captions.value(i), carriers.GetItem(i)->carrierId);
    const TOndraServer4* client = Client();
    const int type = CarrierType();
    // findData gives -1 when the client's carrier id is not in the list, which leaves nothing
    // chosen, as having no client does.
    m_ui->cmbCarrier->setCurrentIndex(
        client ? m_ui->cmbCarrier->findData(client->GetCarrierId(type)) : -1);
    m_ui->chkEnabled->setChecked(client && client->IsEnabled(type));
    setEnabled(client != nullptr);
    ShowCarrier();
}

void TCarrierPage::ShowCarrier()
{
    const TOndraCarrier* carrier = Chosen();
    m_ui->lblId->setText(carrier ? QString::number(carrier->carrierId) : QString());
    m_ui->lblName->setText(carrier ? carrier->carrierName : QString());
    m_ui->lblType->setText(carrier ? CarrierTypeName(carrier->carrierType) : QString());
    m_ui->lblAddressType->setText(carrier ? carrier->addressTypeStr : QString());
    m_ui->lblInfo->setText(carrier ? carrier->carrierInfo.join(QLatin1Char('\n')) : QString());
    // One test at a time: the button stays off while a test runs and comes back when ShowCarrier
    // runs after the test finishes.
    m_ui->btnSystemTest->setEnabled(carrier != nullptr && !TestRunning());
}

bool TCarrierPage::Validate()
{
    // An unedited page always passes, even if its stored carrier does not fit.
    if (!Modified() || !Client())
        return true;
    const TOndraCarrier* carrier = Chosen();
    QString problem;
    // A chosen carrier of the wrong type is refused. Having no carrier is refused only when the
    // box is ticked, so an unticked page with an empty list passes.
    if (carrier && !Assignable(carrier->carrierType))
        problem = QStringLiteral("The system cannot assign \"%1\" type of the carrier to the %2")
                      .arg(carrier->carrierTypeStr, Target());
    else if (!carrier && m_ui->chkEnabled->isChecked())
        problem = QStringLiteral("There is no carrier to assign to the ") + Target();
    if (problem.isEmpty())
        return true;
    MessageBoxes().Error(problem);
    m_ui->cmbCarrier->setFocus();
    return false;
}

void TCarrierPage::Apply()
{
    TOndraServer4* client = Client();
    if (!Modified() || !client)
        return;
    const TOndraCarrier* carrier = Chosen();
    // With no carrier chosen, the current type is disabled and nothing else changes.
    if (!carrier) {
        client->SetEnabled(CarrierType(), false);
        return;
    }
    // The carrier's own type becomes the key. For paging and SMS it is also stored as the client's
    // type, so the next CarrierType call reads the new type.
    const int type = carrier->carrierType;
    client->SetCarrierId(type, carrier->carrierId);
    client->SetEnabled(type, m_ui->chkEnabled->isChecked());
    if (m_class == ccSms)
        client->SetSmsType(type);
    else if (m_class == ccPaging)
        client->SetPageType(type);
}

bool TCarrierPage::TestRunning() const
{
    return m_test && m_test->Running();
}

void TCarrierPage::SystemTest()
{
    TOndraServer4* client = Client();
    const TOndraCarrier* carrier = Chosen();
    // A click while a test runs does nothing.
    if (!client || !carrier || TestRunning())
        return;
    const int kind = carrier->addressType;
    const std::optional<QString> value =
        AskAddress(TOndraSystemTest::Caption(kind), TOndraSystemTest::Prompt(kind),
                   client->GetTestAddress(CarrierType()));
    if (!value)
        return;
    // A new test replaces the previous one; its time-out comes from the stored settings, not from
    // the gateway page's unapplied spin box.
    m_test = std::make_unique<TOndraSystemTest>(*client, m_system.Settings().OndraTestTimeout);
    // When the test finishes, the user sees the result, ShowCarrier re-enables the test button,
    // and TestFinished passes the outcome on.
    m_test->OnFinished = [this](bool success, const QString& text) {
        if (success)
            MessageBoxes().Info(text);
        else
            MessageBoxes().Error(text);
        ShowCarrier();
        Q_EMIT TestFinished(success, text);
    };
    QString error;
    // The address is trimmed before sending; when Start fails, the message it filled in is shown.
    if (!m_test->Start(kind, CarrierType(), value->trimmed(), error)) {
        MessageBoxes().Error(error);
        return;
    }
    // Disables the test button while the test runs.
    ShowCarrier();
}

// --- the three carrier pages ------------------------------------------------------------------

TCarriersPage::TCarriersPage(TVelSystem& system, QWidget* parent)
    : TSettingsPage(parent), m_tabs(new QTabWidget(this))
{
    // The tabs fill the page; each carrier page is a child of the tab widget, and m_pages only
    // indexes the pages by class.
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_tabs);
    for (const TCarrierPage::TClass c :
         {TCarrierPage::ccPaging, TCarrierPage::ccSms, TCarrierPage::ccEmail}) {
        m_pages[c] = new TCarrierPage(system, c, m_tabs);
        m_tabs->addTab(m_pages[c], m_pages[c]->Title());
        // An edit on any tab marks this page modified too; the inner pages keep their own flags,
        // which their Validate and Apply check.
        connect(m_pages[c], &TSettingsPage::Changed, this, &TCarriersPage::MarkModified);
    }
}

void TCarriersPage::Load()
{
    // Uses Reload rather than Load so that each inner page's modified flag is cleared as well.
    for (TCarrierPage* page : m_pages)
        page->Reload();
}

bool TCarriersPage::Validate()
{
    for (int i = 0; i < 3; ++i) {
        // The first tab that fails is brought to the front, using the loop index as the tab index,
        // so the message matches the tab on screen.
        if (!m_pages[i]->Validate()) {
            m_tabs->setCurrentIndex(i);
            return false;
        }
    }
    return true;
}

void TCarriersPage::Apply()
{
    // Each inner Apply returns early unless its page was edited, so untouched tabs keep the
    // client's stored assignments.
    for (TCarrierPage* page : m_pages)
        page->Apply();
}

TCarrierPage& TCarriersPage::Page(TCarrierPage::TClass carrierClass) const
{
    // The class must be one of the three, as it indexes the array directly.
    return *m_pages[carrierClass];
}

} // namespace tarvex
