/*
 * Reads and writes the e-mail settings in section "EmailSettings" of the settings file, and turns
 * the stored numbers of the log-in type, the security and the SSL mode into display names. Load
 * takes each key's default from a default-built TEmailSettings, so a missing key gives the same
 * value a new object has. Save writes all keys back in one section write and keeps the encrypted
 * credentials in the file only while UseLogin is set.
 */
#include "notify/emailsettings.h"

#include "store/dataaccess.h"

namespace tarvex {

const QString TEmailSettings::Section = QStringLiteral("EmailSettings");
const QString TEmailSettings::PlaceholderHost = QStringLiteral("smtp.example.com");
const QString TEmailSettings::PlaceholderAddress = QStringLiteral("tarvex@example.com");

namespace {

// Any index outside the list, negative or too large, gives an empty string, so a stored value of 7
// shows as blank instead of failing.
QString NameAt(const QStringList& names, int value)
{
    return value >= 0 && value < names.size() ? names[value] : QString();
}

} // namespace

QString EmailAuthTypeName(int value)
{
    return NameAt({QStringLiteral("None"), QStringLiteral("Normal Password"),
                   QStringLiteral("Encrypted Password")},
                  value);
}

QString EmailSecurityName(int value)
{
    return NameAt({QStringLiteral("None"), QStringLiteral("SSL"), QStringLiteral("TLS"),
                   QStringLiteral("Auto")},
                  value);
}

QString EmailSslTypeName(int value)
{
    return NameAt({QStringLiteral("On connection"), QStringLiteral("On request")}, value);
}

void TEmailSettings::Load()
{
    const TSettingsFile ini = TDataAccess::Settings();
    // The defaults come from a fresh object, not from the current values, so Load on an already
    // changed object still falls back to the built-in defaults for missing keys.
    const TEmailSettings d;
    const auto text = [&](const char* key, const QString& def) {
        return ini.ReadString(Section, QLatin1String(key), def);
    };
    const auto number = [&](const char* key, int def) {
        return ini.ReadInteger(Section, QLatin1String(key), def);
    };
    const auto flag = [&](const char* key, bool def) {
        return ini.ReadBool(Section, QLatin1String(key), def);
    };
    SmtpHost = text("SmtpHost", d.SmtpHost);
    // Port, trials, maximum length, buffer size and send delay are read through SettingLimits
    // entries instead of a plain key name; the other keys use the lambdas above.
    Port = ini.ReadInteger(Section, SettingLimits::EmailPort, d.Port);
    SenderAddress = text("SenderAddress", d.SenderAddress);
    AdminAddress = text("AdminAddress", d.AdminAddress);
    TimeoutInterval = number("TimeoutInterval", d.TimeoutInterval);
    NoOfTrials = ini.ReadInteger(Section, SettingLimits::EmailTrials, d.NoOfTrials);
    MaxLength = ini.ReadInteger(Section, SettingLimits::EmailMaxLength, d.MaxLength);
    BufferSize = ini.ReadInteger(Section, SettingLimits::EmailBufferSize, d.BufferSize);
    SendDelay = ini.ReadInteger(Section, SettingLimits::EmailSendDelay, d.SendDelay);
    EmailEnabled = flag("EmailEnabled", d.EmailEnabled);
    UseLogin = flag("UseLogin", d.UseLogin);
    // The credentials default to empty whatever the object held before, so a file without them
    // clears earlier values.
    EData1 = text("EData1", QString());
    EData2 = text("EData2", QString());
    // The cast cuts the integer to one byte: 258 becomes 2 and -1 becomes 255, which the name
    // functions show as empty.
    AuthType = static_cast<unsigned char>(number("AuthType", d.AuthType));
    SMTPSecurity = static_cast<unsigned char>(number("SMTPSecurity", d.SMTPSecurity));
    SSLType = static_cast<unsigned char>(number("SSLType", d.SSLType));
    CaFile = text("CaFile", QString());
    LoginWithoutTls = flag("LoginWithoutTls", d.LoginWithoutTls);
    ReplyTimeout = number("ReplyTimeout", d.ReplyTimeout);
}

void TEmailSettings::Save() const
{
    // Booleans are stored as "1" and "0", and integers, the byte-sized ones included, as decimal
    // text.
    const auto b = [](bool value) { return value ? QStringLiteral("1") : QStringLiteral("0"); };
    const auto n = [](int value) { return QString::number(value); };
    TSettingsFile ini = TDataAccess::Settings();
    TKeyValues keys{{QStringLiteral("SmtpHost"), SmtpHost},
                    {QStringLiteral("Port"), n(Port)},
                    {QStringLiteral("SenderAddress"), SenderAddress},
                    {QStringLiteral("AdminAddress"), AdminAddress},
                    {QStringLiteral("TimeoutInterval"), n(TimeoutInterval)},
                    {QStringLiteral("NoOfTrials"), n(NoOfTrials)},
                    {QStringLiteral("MaxLength"), n(MaxLength)},
                    {QStringLiteral("BufferSize"), n(BufferSize)},
                    {QStringLiteral("SendDelay"), n(SendDelay)},
                    {QStringLiteral("EmailEnabled"), b(EmailEnabled)},
                    {QStringLiteral("UseLogin"), b(UseLogin)},
                    {QStringLiteral("AuthType"), n(AuthType)},
                    {QStringLiteral("SMTPSecurity"), n(SMTPSecurity)},
                    {QStringLiteral("SSLType"), n(SSLType)},
                    {QStringLiteral("CaFile"), CaFile},
                    {QStringLiteral("LoginWithoutTls"), b(LoginWithoutTls)},
                    {QStringLiteral("ReplyTimeout"), n(ReplyTimeout)}};
    // The credentials are appended after all other keys, and only while a log-in is used.
    if (UseLogin) {
        keys.append({QStringLiteral("EData1"), EData1});
        keys.append({QStringLiteral("EData2"), EData2});
    }
    ini.WriteSection(Section, keys);
    // With log-in off, credentials written earlier are deleted after the section write, so a
    // stored user name and password do not stay behind.
    if (!UseLogin)
        ini.DeleteKeys(Section, {QStringLiteral("EData1"), QStringLiteral("EData2")});
}

} // namespace tarvex
