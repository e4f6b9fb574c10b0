/*
 * E-mail page of the system settings, editing a TVelEmail sender that it does not own. Number
 * fields are plain line edits limited to digits, and Validate range-checks them from the
 * NumberFields table. The SSL or plain log-in group is chosen from SslAvailable, and UserEdit and
 * PasswordEdit pick the matching pair each time. ShownSettings turns the page into one settings
 * value that both Apply and TestEmail use: Apply writes it through the sender's setters and saves,
 * and TestEmail hands it to the test dialog. UpdateState enables the SSL type and credential
 * fields only where they apply.
 */
#include "ui/settingspage_email.h"

#include "core/messageboxes.h"
#include "notify/email.h"
#include "store/settinglimits.h"
#include "ui/editorsupport.h"
#include "ui/testemail.h"
#include "ui_settingspage_email.h"

#include <vector>

namespace tarvex {

namespace {

// Text with an @ and a dot anywhere passes, whatever their order; text with no dot after the @ or
// elsewhere fails.
bool LooksLikeAddress(const QString& text)
{
    return text.contains(QLatin1Char('@')) && text.contains(QLatin1Char('.'));
}

} // namespace

TEmailPage::TEmailPage(TVelEmail& sender, QWidget* parent)
    : TSettingsPage(parent), m_ui(std::make_unique<Ui::TEmailPage>()), m_sender(sender)
{
    m_ui->setupUi(this);
    // Numbers are typed as digits only.
    auto* digits =
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), this);
    for (const TNumberField& field : NumberFields())
        field.Edit->setValidator(digits);
    // Only the group that the sender can use is offered.
    m_ui->grpSsl->setVisible(sender.SslAvailable());
    m_ui->grpLogin->setVisible(!sender.SslAvailable());
    // These three controls decide whether a log-in is needed and whether the SSL type applies, so
    // any change to them re-runs UpdateState.
    connect(m_ui->cmbAuthType, &QComboBox::currentIndexChanged, this, &TEmailPage::UpdateState);
    connect(m_ui->cmbSecurity, &QComboBox::currentIndexChanged, this, &TEmailPage::UpdateState);
    connect(m_ui->chkUsePassword, &QCheckBox::toggled, this, &TEmailPage::UpdateState);
    connect(m_ui->btnTestEmail, &QPushButton::clicked, this, &TEmailPage::TestEmail);
    WatchEdits();
    Reload();
}

TEmailPage::~TEmailPage() = default;

// Built fresh on each call; the time-out uses fixed bounds of 1 to 3600 seconds instead of a
// shared limit. Validate walks this order, so the first bad field in it gets the message and
// focus.
std::vector<TEmailPage::TNumberField> TEmailPage::NumberFields() const
{
    using namespace SettingLimits;
    const auto field = [](QLineEdit* edit, const char* name, const TSettingLimit& limit) {
        return TNumberField{edit, QString::fromLatin1(name), limit.Min, limit.Max};
    };
    return {field(m_ui->edtPort, "The SMTP port", EmailPort),
            {m_ui->edtTimeout, QStringLiteral("The time-out"), 1, 3600},
            field(m_ui->edtRetries, "Retries", EmailTrials),
            field(m_ui->edtMaxLength, "Message length", EmailMaxLength),
            field(m_ui->edtBufferSize, "Buffer size", EmailBufferSize),
            field(m_ui->edtSendDelay, "Delay", EmailSendDelay)};
}

QLineEdit& TEmailPage::UserEdit() const
{
    return m_sender.SslAvailable() ? *m_ui->edtSslUser : *m_ui->edtLoginUser;
}

QLineEdit& TEmailPage::PasswordEdit() const
{
    return m_sender.SslAvailable() ? *m_ui->edtSslPassword : *m_ui->edtLoginPassword;
}

bool TEmailPage::LoginNeeded() const
{
    return m_sender.SslAvailable() ? m_ui->cmbAuthType->currentIndex() != eaNone
                                   : m_ui->chkUsePassword->isChecked();
}

void TEmailPage::Load()
{
    const TEmailSettings& s = m_sender.Settings();
    m_ui->chkEmailEnabled->setChecked(s.EmailEnabled);
    m_ui->edtSmtpHost->setText(s.SmtpHost);
    // The indexes pair with Apply's SetValue calls: 0 port, 1 retries, 2 message length, 3 delay,
    // 4 buffer size. GetAddress 1 is the sender and 0 the administrator.
    m_ui->edtPort->setText(QString::number(m_sender.GetValue(0)));
    m_ui->edtSenderAddress->setText(m_sender.GetAddress(1));
    m_ui->edtAdminAddress->setText(m_sender.GetAddress(0));
    m_ui->edtTimeout->setText(QString::number(m_sender.GetTimeoutSeconds()));
    m_ui->edtRetries->setText(QString::number(m_sender.GetValue(1)));
    m_ui->edtMaxLength->setText(QString::number(m_sender.GetValue(2)));
    m_ui->edtSendDelay->setText(QString::number(m_sender.GetValue(3)));
    m_ui->edtBufferSize->setText(QString::number(m_sender.GetValue(4)));
    // A stored value at or above the bound shows entry 0 instead; for example, an AuthType of 3 or
    // more shows the first entry.
    m_ui->cmbAuthType->setCurrentIndex(s.AuthType < 3 ? s.AuthType : 0);
    m_ui->cmbSecurity->setCurrentIndex(s.SMTPSecurity < 4 ? s.SMTPSecurity : 0);
    m_ui->cmbSslType->setCurrentIndex(s.SSLType < 2 ? s.SSLType : 0);
    m_ui->edtCaFile->setText(s.CaFile);
    m_ui->chkLoginWithoutTls->setChecked(s.LoginWithoutTls);
    m_ui->chkUsePassword->setChecked(s.UseLogin);
    UserEdit().setText(m_sender.GetCredential(0));
    PasswordEdit().setText(m_sender.GetCredential(1));
    // While Load sets the combos and checkbox, MarkModified is blocked, but UpdateState still
    // receives their signals; this final call covers the case where no index changed.
    UpdateState();
}

void TEmailPage::UpdateState()
{
    // The SSL type only applies once a security setting other than esNone is chosen.
    m_ui->cmbSslType->setEnabled(m_ui->cmbSecurity->currentIndex() != esNone);
    const bool login = LoginNeeded();
    UserEdit().setEnabled(login);
    PasswordEdit().setEnabled(login);
}

bool TEmailPage::Validate()
{
    for (const TNumberField& field : NumberFields()) {
        bool ok = false;
        // An empty field fails toInt and gets the same range message as an out-of-range number.
        const int value = field.Edit->text().toInt(&ok);
        if (!ok || value < field.Min || value > field.Max) {
            MessageBoxes().Error(QStringLiteral("%1 must be a number from %2 to %3")
                                     .arg(field.Name)
                                     .arg(field.Min)
                                     .arg(field.Max));
            field.Edit->setFocus();
            return false;
        }
    }
    if (m_ui->edtSmtpHost->text().trimmed().isEmpty()) {
        MessageBoxes().Error(QStringLiteral("Enter the SMTP server"));
        m_ui->edtSmtpHost->setFocus();
        return false;
    }
    // The sender is checked before the administrator, and only the first bad address is reported.
    for (QLineEdit* edit : {m_ui->edtSenderAddress, m_ui->edtAdminAddress}) {
        const QString address = edit->text().trimmed();
        if (!LooksLikeAddress(address)) {
            MessageBoxes().Error(QStringLiteral("\"%1\" is not valid email address").arg(address));
            edit->setFocus();
            return false;
        }
    }
    // Credentials are required only when a log-in is needed; a password of spaces alone counts as
    // empty here, although ShownSettings keeps the password untrimmed.
    if (LoginNeeded() &&
        (UserEdit().text().trimmed().isEmpty() || PasswordEdit().text().trimmed().isEmpty())) {
        MessageBoxes().Warning(QStringLiteral("You must enter user name and password"));
        UserEdit().setFocus();
        return false;
    }
    return true;
}

// Starts from the sender's current settings, so values the page does not show keep their stored
// values, as do the SSL fields when SSL is unavailable. The numbers are read without range checks;
// they are in range only after Validate has passed.
TEmailShownSettings TEmailPage::ShownSettings() const
{
    TEmailShownSettings shown;
    TEmailSettings& s = shown.Settings;
    s = m_sender.Settings();
    s.EmailEnabled = m_ui->chkEmailEnabled->isChecked();
    s.SmtpHost = m_ui->edtSmtpHost->text().trimmed();
    s.Port = m_ui->edtPort->text().toInt();
    s.NoOfTrials = m_ui->edtRetries->text().toInt();
    s.MaxLength = m_ui->edtMaxLength->text().toInt();
    s.SendDelay = m_ui->edtSendDelay->text().toInt();
    s.BufferSize = m_ui->edtBufferSize->text().toInt();
    // The page shows the time-out in seconds and the setting holds milliseconds: 30 becomes 30000.
    s.TimeoutInterval = m_ui->edtTimeout->text().toInt() * 1000;
    s.SenderAddress = m_ui->edtSenderAddress->text().trimmed();
    s.AdminAddress = m_ui->edtAdminAddress->text().trimmed();
    if (m_sender.SslAvailable()) {
        s.AuthType = static_cast<unsigned char>(m_ui->cmbAuthType->currentIndex());
        s.SMTPSecurity = static_cast<unsigned char>(m_ui->cmbSecurity->currentIndex());
        s.SSLType = static_cast<unsigned char>(m_ui->cmbSslType->currentIndex());
        s.CaFile = m_ui->edtCaFile->text().trimmed();
        s.LoginWithoutTls = m_ui->chkLoginWithoutTls->isChecked();
    }
    s.UseLogin = LoginNeeded();
    // A log-in that is not needed keeps no credentials.
    if (s.UseLogin) {
        shown.UserName = UserEdit().text().trimmed();
        // Unlike the user name, the password is taken untrimmed, so leading and trailing spaces
        // are kept.
        shown.Password = PasswordEdit().text();
    }
    return shown;
}

void TEmailPage::Apply()
{
    // Applying through ShownSettings means Apply and the test dialog read the page the same way;
    // the values go through the sender's setters, not by replacing its settings.
    const TEmailShownSettings shown = ShownSettings();
    const TEmailSettings& s = shown.Settings;
    m_sender.SetSmtpHost(s.SmtpHost);
    m_sender.SetValue(0, s.Port);
    m_sender.SetValue(1, s.NoOfTrials);
    m_sender.SetValue(2, s.MaxLength);
    m_sender.SetValue(3, s.SendDelay);
    m_sender.SetValue(4, s.BufferSize);
    // Back to seconds: 30000 ms gives 30.
    m_sender.SetTimeoutSeconds(s.TimeoutInterval / 1000);
    m_sender.SetAddress(1, s.SenderAddress);
    m_sender.SetAddress(0, s.AdminAddress);
    if (m_sender.SslAvailable()) {
        m_sender.SetAuthType(s.AuthType);
        m_sender.SetSMTPSecurity(s.SMTPSecurity);
        m_sender.SetSSLType(s.SSLType);
        m_sender.SetCaFile(s.CaFile);
        m_sender.SetLoginWithoutTls(s.LoginWithoutTls);
    }
    m_sender.SetUseLogin(s.UseLogin);
    // Clearing the edits matches the empty credentials that ShownSettings returns when no log-in
    // is needed, and those empty values are stored just below.
    if (!s.UseLogin) {
        UserEdit().clear();
        PasswordEdit().clear();
    }
    m_sender.SetCredential(0, shown.UserName);
    m_sender.SetCredential(1, shown.Password);
    m_sender.SetEnabled(s.EmailEnabled);
    // Called once, after every setter has run.
    m_sender.SaveIfModified();
}

void TEmailPage::TestEmail()
{
    // An unedited page shows the stored values and is not checked again; an edited page must pass
    // Validate before its values are sent.
    if (Modified() && !Validate())
        return;
    const TEmailShownSettings shown = ShownSettings();
    TfrmTestEmail dialog(m_sender, this);
    dialog.SetShownSettings(shown);
    // Only an accepted dialog with a different address changes the page. setText fires
    // textChanged, so the page becomes modified and OK or Apply then stores the address.
    if (dialog.exec() == QDialog::Accepted && dialog.Address() != shown.Settings.AdminAddress)
        m_ui->edtAdminAddress->setText(dialog.Address());
}

} // namespace tarvex
