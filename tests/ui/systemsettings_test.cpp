// "System Settings" end to end: every page's values reach the settings file and a new system
// object, bad input is refused with its message and nothing stored, old messages go only after
// the user said Yes, leaving with unsaved changes asks first, and the gateway pages show the
// live connection to the gateway simulator and run its system test.

#include "ui/systemsettings.h"

#include "logs/alertlog.h"
#include "logs/logdevice.h"
#include "logs/ondralog.h"
#include "notify/carriers.h"
#include "notify/email.h"
#include "notify/integrationsettings.h"
#include "notify/ondraserver.h"
#include "store/settingsfile.h"
#include "support/dialogs.h"
#include "support/gatewaysim.h"
#include "support/logfiles.h"
#include "support/mqttbroker.h"
#include "support/screenshots.h"
#include "support/smtpserver.h"
#include "ui/colourbutton.h"
#include "ui/settingspage_email.h"
#include "ui/settingspage_gateway.h"
#include "ui/settingspage_integrations.h"
#include "ui/settingspage_system.h"
#include "ui/testemail.h"
#include "ui/windowtest.h"
#include "users/credentials.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTabWidget>
#include <QTcpServer>
#include <QTest>
#include <QTimer>

using namespace tarvex;
using namespace tarvex::test;

namespace {

using TPage = TfrmSystemSettings::TPage;

// Clears the field, then sends real key presses. Validators therefore judge each character as they
// would while a user types, which a plain setText would skip.
void Type(QLineEdit* edit, const QString& text)
{
    edit->clear();
    QTest::keyClicks(edit, text);
}

// Sets the colour and also emits Picked, so whatever listens to Picked reacts as it would to a
// choice made in a colour dialog.
void Pick(TColourButton* button, TColor colour)
{
    button->SetColour(colour);
    Q_EMIT button->Picked(colour);
}

// Fixture that builds a system on the pipeline test base for each settings dialog test.
class SystemSettingsTest : public TPipelineTest {
protected:
    void SetUp() override
    {
        TPipelineTest::SetUp();
        MakeSystem();
    }
    // The raw bytes of the settings file, for before-and-after comparisons and searches for plain
    // text.
    QByteArray SettingsFile() { return ReadWholeFile(TDataAccess::SettingsPath()); }
    // Carriers as the gateway simulator lists them.
    void AddCarriers()
    {
        // Records are separated by the \x1E character and fields by the comma passed as the
        // delimiter. This gives three carriers with ids 1 to 3, which the tests address by combo
        // index 0 to 2.
        system->Carriers().LoadFromServerText(
            "1,TAP Paging,0,TAP Modem,1,Pager Id,240,Terminal\x1E"
            "2,GSM SMS,2,GSM SMS,2,Mobile Number,160,SMS service\x1E"
            "3,Email,3,Email,3,Email Address,4096,Mail relay",
            QLatin1Char(','));
    }
    // The sub-page of the carriers page for one class of carrier (paging, SMS or e-mail).
    TCarrierPage& CarrierPage(TfrmSystemSettings& dialog, TCarrierPage::TClass c)
    {
        return dialog.PageAs<TCarriersPage>(TfrmSystemSettings::pgCarriers).Page(c);
    }
};

TEST_F(SystemSettingsTest, TheHardwarePagePicksTheSourceAndItsFields)
{
    // Source is the index in cmbSource, and Field names the line edit typed into. CommPort is the
    // value expected in the settings file.
    struct TCase {
        int Source;
        QString Field; // the object name of the field typed into
        QString Typed;
        QString CommPort;
    } cases[] = {
        {1, "edtAudioPath", "/tmp/fm.fifo", "audio:/tmp/fm.fifo"},
        {2, "edtPulseSource", "alsa_input.usb-0d8c.analog-mono",
         "pulse:alsa_input.usb-0d8c.analog-mono"},
        {2, "edtPulseSource", "", "pulse:"},
        {0, "", "", "/dev/ttyUSB7"},
    };
    for (const TCase& c : cases) {
        TfrmSystemSettings dialog(*system);
        auto* source = Child<QComboBox>(dialog, "cmbSource");
        source->setCurrentIndex(c.Source);
        // isVisibleTo judges visibility relative to the receiver group, so it works although the
        // dialog is never shown. The serial port combo belongs to source 0 only.
        EXPECT_EQ(Child<QComboBox>(dialog, "cmbCommPort")
                      ->isVisibleTo(Child<QGroupBox>(dialog, "grpReceiver")),
                  c.Source == 0);
        EXPECT_EQ(Child<QLineEdit>(dialog, "edtAudioPath")
                      ->isVisibleTo(Child<QGroupBox>(dialog, "grpReceiver")),
                  c.Source == 1);
        // The audio rate box serves both non-serial sources.
        EXPECT_EQ(Child<QSpinBox>(dialog, "spnAudioRate")
                      ->isVisibleTo(Child<QGroupBox>(dialog, "grpReceiver")),
                  c.Source != 0);
        if (!c.Field.isEmpty())
            Child<QLineEdit>(dialog, c.Field.toUtf8().constData())->setText(c.Typed);
        else
            Child<QComboBox>(dialog, "cmbCommPort")->setEditText("/dev/ttyUSB7");
        Child<QSpinBox>(dialog, "spnAudioRate")->setValue(48000);
        Child<QSpinBox>(dialog, "spnAudioChannel")->setValue(2);
        // accept may refuse and leave the dialog open, so the outcome is read from result().
        dialog.accept();
        ASSERT_EQ(dialog.result(), QDialog::Accepted) << c.CommPort.toStdString();
        // The stored port is the source's prefix plus the text typed. For example, source 1 with
        // /tmp/fm.fifo stores "audio:/tmp/fm.fifo", and an empty pulse source still stores
        // "pulse:".
        EXPECT_EQ(TDataAccess::ReadString("Hardware", "CommPort", ""), c.CommPort);
        if (c.Source != 0) {
            EXPECT_EQ(TDataAccess::ReadString("Hardware", "AudioRate", ""), "48000");
            EXPECT_EQ(TDataAccess::ReadString("Hardware", "AudioChannel", ""), "2");
            // A new dialog reads the stored port back into the same source and field.
            TfrmSystemSettings again(*system);
            EXPECT_EQ(Child<QComboBox>(again, "cmbSource")->currentIndex(), c.Source);
            EXPECT_EQ(Child<QLineEdit>(again, c.Field.toUtf8().constData())->text(), c.Typed);
            EXPECT_EQ(Child<QSpinBox>(again, "spnAudioRate")->value(), 48000);
        }
    }
    // An empty audio path is refused: the dialog stays unaccepted and shows the message last.
    TfrmSystemSettings empty(*system);
    Child<QComboBox>(empty, "cmbSource")->setCurrentIndex(1);
    Child<QLineEdit>(empty, "edtAudioPath")->clear();
    empty.accept();
    EXPECT_NE(empty.result(), QDialog::Accepted);
    ASSERT_FALSE(boxes.Shown().empty());
    EXPECT_EQ(boxes.Shown().back().Text, "Enter the audio file or FIFO to decode");
}

TEST_F(SystemSettingsTest, TheHardwarePageKeepsADonglesNumbers)
{
    {
        // Unchanged, they stay out of the file: the driver's defaults apply.
        TfrmSystemSettings dialog(*system);
        EXPECT_EQ(Child<QComboBox>(dialog, "cmbSdrSampleRate")->currentText(), "2048000");
        EXPECT_EQ(Child<QSpinBox>(dialog, "spnSdrCenter")->text(), "automatic");
        EXPECT_EQ(Child<QSpinBox>(dialog, "spnSdrGain")->text(), "automatic");
        Child<QCheckBox>(dialog, "chkSetAllChannels")->toggle(); // the page is applied
        dialog.accept();
        ASSERT_EQ(dialog.result(), QDialog::Accepted);
        // Not one key containing "Sdr" is written while the dongle values are untouched.
        EXPECT_FALSE(SettingsFile().contains("Sdr"));
    }
    struct TCase {
        const char* rate;
        int center, gain, ppm;
    } cases[] = {
        {"1024000", 153000000, 496, -12},
        {"2400000", 0, -1, 1000}, // automatic centre and gain
        {"2048000", 2000000000, 0, -1000},
    };
    for (const TCase& c : cases) {
        // Labels any failure in this pass with the case's centre frequency.
        SCOPED_TRACE(c.center);
        TfrmSystemSettings dialog(*system);
        // Each case uses an rtltcp: port while the dongle values are set.
        Child<QComboBox>(dialog, "cmbCommPort")->setEditText("rtltcp:127.0.0.1:1234");
        Child<QComboBox>(dialog, "cmbSdrSampleRate")->setCurrentText(c.rate);
        Child<QSpinBox>(dialog, "spnSdrCenter")->setValue(c.center);
        Child<QSpinBox>(dialog, "spnSdrGain")->setValue(c.gain);
        Child<QSpinBox>(dialog, "spnSdrPpm")->setValue(c.ppm);
        dialog.accept();
        ASSERT_EQ(dialog.result(), QDialog::Accepted);
        // Each value must appear both as a settings string and as a key/value pair among the
        // driver options.
        const QList<QPair<QString, QString>> expected = {{"SdrSampleRate", c.rate},
                                                         {"SdrCenter", QString::number(c.center)},
                                                         {"SdrGain", QString::number(c.gain)},
                                                         {"SdrPpm", QString::number(c.ppm)}};
        for (const auto& [key, value] : expected) {
            EXPECT_EQ(TDataAccess::ReadString("Hardware", key, ""), value) << key.toStdString();
            EXPECT_TRUE(system->DriverOptions().contains({key, value})) << key.toStdString();
        }
        // A new dialog must show the same four values again.
        TfrmSystemSettings again(*system);
        EXPECT_EQ(Child<QComboBox>(again, "cmbSdrSampleRate")->currentText(), c.rate);
        EXPECT_EQ(Child<QSpinBox>(again, "spnSdrCenter")->value(), c.center);
        EXPECT_EQ(Child<QSpinBox>(again, "spnSdrGain")->value(), c.gain);
        EXPECT_EQ(Child<QSpinBox>(again, "spnSdrPpm")->value(), c.ppm);
    }

    // Only the rates a dongle takes can be picked, and typing cannot pass a range.
    TfrmSystemSettings dialog(*system);
    auto* rate = Child<QComboBox>(dialog, "cmbSdrSampleRate");
    EXPECT_FALSE(rate->isEditable());
    QStringList rates;
    for (int i = 0; i < rate->count(); ++i)
        rates << rate->itemText(i);
    EXPECT_EQ(rates, (QStringList{"1024000", "1200000", "1800000", "2048000", "2400000"}));
    // Typing a digit that would take a box out of its range is refused. "5000" therefore ends as
    // 500 and "-3000" as -300, and those are the values stored on accept.
    const struct {
        const char* name;
        const char* typed;
        int kept;
    } typed[] = {{"spnSdrGain", "5000", 500}, {"spnSdrPpm", "-3000", -300}};
    for (const auto& t : typed) {
        auto* box = Child<QSpinBox>(dialog, t.name);
        box->setFocus();
        // Selecting all first makes the typed text replace the current value.
        box->selectAll();
        QTest::keyClicks(box, t.typed);
        QTest::keyClick(box, Qt::Key_Enter);
        EXPECT_EQ(box->value(), t.kept) << t.name << ": the last digit is refused";
    }
    dialog.accept();
    EXPECT_EQ(TDataAccess::ReadString("Hardware", "SdrGain", ""), "500");
    EXPECT_EQ(TDataAccess::ReadString("Hardware", "SdrPpm", ""), "-300");

    // Edited by hand outside the ranges: the driver is given the nearest value in range.
    TDataAccess::WriteString("Hardware", "SdrSampleRate", "3200000");
    TDataAccess::WriteString("Hardware", "SdrGain", "-20");
    // DriverOptions clamps values edited by hand. A rate of 3200000 becomes 2400000, the highest
    // listed rate, and a gain of -20 becomes -1, the value the cases above use for automatic.
    const QList<QPair<QString, QString>> options = system->DriverOptions();
    EXPECT_TRUE(options.contains({"SdrSampleRate", "2400000"}));
    EXPECT_TRUE(options.contains({"SdrGain", "-1"}));
    // And the page shows the default for a rate the driver would refuse, to be stored over it.
    TfrmSystemSettings edited(*system);
    // The unlisted rate is shown as 2048000, and accepting after any change writes that over the
    // hand-edited value.
    EXPECT_EQ(Child<QComboBox>(edited, "cmbSdrSampleRate")->currentText(), "2048000");
    Child<QSpinBox>(edited, "spnSdrPpm")->setValue(5);
    edited.accept();
    EXPECT_EQ(TDataAccess::ReadString("Hardware", "SdrSampleRate", ""), "2048000");
}

TEST_F(SystemSettingsTest, MessageDisplayBufferAndHardwarePagesAreKeptByANewSystem)
{
    // An empty file with an upper-case .ROM extension passes the ROM checks: the dialog below
    // accepts with no message box.
    const QString rom = THomeFolder::Path() + "/receiver.ROM";
    QFile romFile(rom);
    ASSERT_TRUE(romFile.open(QIODevice::WriteOnly));
    romFile.close();

    TfrmSystemSettings dialog(*system);
    EXPECT_EQ(dialog.objectName(), "TfrmSystemSettings");
    EXPECT_EQ(dialog.windowTitle(), "System Settings");
    Child<QSpinBox>(dialog, "spnDisplayMsgNo")->setValue(500);
    Type(Child<QLineEdit>(dialog, "edtFormTitle"), "Night desk");
    Child<QCheckBox>(dialog, "chkAutoDelete")->click();
    Child<QSpinBox>(dialog, "spnDeleteInterval")->setValue(14);
    Pick(Child<TColourButton>(dialog, "btnFillColour"), 0x123456);
    Pick(Child<TColourButton>(dialog, "btnSelectColour"), 0x00FF00);
    Pick(Child<TColourButton>(dialog, "btnCapColour"), 0x0000FF);
    Pick(Child<TColourButton>(dialog, "btnComboFontColour"), 0xABCDEF);
    Child<QSpinBox>(dialog, "spnFontSize")->setValue(12);
    // This click turns bold off, as MsgFontBold false and the stored style 0 show, so bold was on
    // before it.
    Child<QCheckBox>(dialog, "chkFontBold")->click();
    Child<QSpinBox>(dialog, "spnBufferSize")->setValue(2000);
    Child<QSpinBox>(dialog, "spnChBufferSize")->setValue(300);
    Child<QComboBox>(dialog, "cmbCommPort")->setEditText("/dev/ttyUSB7");
    Child<QComboBox>(dialog, "cmbBaudRate")->setCurrentText("9600");
    Child<QCheckBox>(dialog, "chkSetAllChannels")->click();
    Type(Child<QLineEdit>(dialog, "edtRomFile"), rom);
    dialog.accept();
    ASSERT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(boxes.Shown().empty());

    EXPECT_EQ(TDataAccess::ReadInteger("Messages", "DisplayMsgNo", 0), 500);
    // The default of -1 in the read proves the style was written, not just defaulted.
    EXPECT_EQ(TDataAccess::ReadInteger("MainForm", "MsgFontStyle", -1), 0);
    EXPECT_EQ(TDataAccess::ReadString("Hardware", "CommPort", ""), "/dev/ttyUSB7");
    EXPECT_EQ(TDataAccess::ReadInteger("Display", "DefaultCapColour", 0), 0x0000FF);

    // Rebuilds the system from the settings file, so every value below comes from disk and not
    // from the dialog.
    MakeSystem();
    const TSystemSettings& s = system->Settings();
    EXPECT_EQ(s.DisplayMsgNo, 500);
    EXPECT_EQ(s.FormTitle, "Night desk");
    EXPECT_TRUE(s.MsgAutoDelete);
    EXPECT_EQ(s.MsgDeleteInterval, 14);
    EXPECT_EQ(s.MsgFillColour, 0x123456);
    EXPECT_EQ(s.MsgFontColour, 0) << "untouched";
    EXPECT_EQ(s.MsgSelectColour, 0x00FF00);
    EXPECT_EQ(s.MsgFontName, "Tahoma") << "a font this computer lacks keeps its name";
    EXPECT_EQ(s.MsgFontSize, 12);
    EXPECT_FALSE(s.MsgFontBold);
    // Default colour 0 takes the cap colour button and 5 the combo font colour. Index 1 was not
    // touched and keeps its value.
    EXPECT_EQ(system->GetDefaultColour(0), 0x0000FF);
    EXPECT_EQ(system->GetDefaultColour(1), 0x80FFFF) << "untouched";
    EXPECT_EQ(system->GetDefaultColour(5), 0xABCDEF);
    EXPECT_EQ(s.BufferSize, 2000);
    EXPECT_EQ(s.ChBufferSize, 300);
    EXPECT_EQ(s.CommPort, "/dev/ttyUSB7");
    EXPECT_EQ(s.BaudRate, 9600);
    EXPECT_TRUE(s.SetAllChannels);
    EXPECT_FALSE(s.Autostart) << "the main window's \"Auto Start\" keeps it";
    EXPECT_EQ(s.RomFile, rom);
}

TEST_F(SystemSettingsTest, EmailGatewayAndLogPagesAreKeptByANewSystem)
{
    TfrmSystemSettings dialog(*system);
    // The log-in is set up one of two ways depending on SSL support. With SSL it goes through the
    // authentication and SSL fields; without it, through the log-in group. Both must end with
    // UseLogin and the same credentials.
    const bool ssl = system->EmailSender().SslAvailable();
    const TSettingsPage& mail = dialog.Page(TfrmSystemSettings::pgEmail);
    Child<QCheckBox>(mail, "chkEmailEnabled")->click();
    Type(Child<QLineEdit>(mail, "edtSmtpHost"), "smtp.test.example");
    Type(Child<QLineEdit>(mail, "edtPort"), "2525");
    Type(Child<QLineEdit>(mail, "edtSenderAddress"), "tarvex@test.example");
    Type(Child<QLineEdit>(mail, "edtAdminAddress"), "ops@test.example");
    Type(Child<QLineEdit>(mail, "edtTimeout"), "7");
    Type(Child<QLineEdit>(mail, "edtRetries"), "3");
    Type(Child<QLineEdit>(mail, "edtMaxLength"), "100");
    Type(Child<QLineEdit>(mail, "edtBufferSize"), "500");
    Type(Child<QLineEdit>(mail, "edtSendDelay"), "60");
    if (ssl) {
        Child<QComboBox>(mail, "cmbAuthType")->setCurrentIndex(eaNormalPassword);
        Child<QComboBox>(mail, "cmbSecurity")->setCurrentIndex(esTLS);
        // The SSL type combo becomes usable once TLS is chosen.
        EXPECT_TRUE(Child<QComboBox>(mail, "cmbSslType")->isEnabled());
        Child<QComboBox>(mail, "cmbSslType")->setCurrentIndex(etOnRequest);
        Type(Child<QLineEdit>(mail, "edtSslUser"), "pager-ops");
        Type(Child<QLineEdit>(mail, "edtSslPassword"), "s3cr3t pw");
    } else {
        Child<QCheckBox>(mail, "chkUsePassword")->click();
        Type(Child<QLineEdit>(mail, "edtLoginUser"), "pager-ops");
        Type(Child<QLineEdit>(mail, "edtLoginPassword"), "s3cr3t pw");
    }
    const TGatewayPage& gateway = dialog.PageAs<TGatewayPage>(TfrmSystemSettings::pgGateway);
    Type(Child<QLineEdit>(gateway, "edtIPAddress"), "10.0.0.9");
    Type(Child<QLineEdit>(gateway, "edtPort"), "7000");
    Type(Child<QLineEdit>(gateway, "edtAccount"), "Night");
    Type(Child<QLineEdit>(gateway, "edtPassword"), "gw-pass");
    // Each of these three clicks flips a default. EncodePassword and ConnectionPrompt end false
    // and ShowSendError ends true.
    Child<QCheckBox>(gateway, "chkEncodePassword")->click();
    Child<QCheckBox>(gateway, "chkConnectionPrompt")->click();
    Child<QCheckBox>(gateway, "chkShowSendError")->click();
    // The page shows seconds and the file keeps thousandths: 5 is stored as 5000 and read back as
    // 5.
    Child<QSpinBox>(gateway, "spnErrorTimeout")->setValue(5);
    Child<QSpinBox>(gateway, "spnTestTimeout")->setValue(30);
    const QList<QGroupBox*> logs =
        dialog.Page(TfrmSystemSettings::pgLogs).findChildren<QGroupBox*>();
    // The four log groups are addressed by their order on the page.
    ASSERT_EQ(logs.size(), 4); // alarm, gateway, device, failed mail
    Child<QSpinBox>(*logs[0], "spnMaxFiles")->setValue(3);
    Child<QSpinBox>(*logs[0], "spnMaxItems")->setValue(50);
    auto* format = Child<QPlainTextEdit>(*logs[0], "txtFmtStr");
    // The alarm log format is typed with \n and comes back from the new system with \r\n.
    format->setPlainText("Alarm <Channel No>\nsilent capcode <Capcode>");
    // The debug mode box is hidden for the alarm log and shown for the gateway log.
    EXPECT_TRUE(Child<QCheckBox>(*logs[0], "chkDebugMode")->isHidden());
    EXPECT_FALSE(Child<QCheckBox>(*logs[1], "chkDebugMode")->isHidden());
    Child<QCheckBox>(*logs[1], "chkDebugMode")->click();
    // These clicks turn the device log off and its stay-on-top on.
    Child<QCheckBox>(*logs[2], "chkLogEnabled")->click();
    Child<QCheckBox>(*logs[2], "chkStayOnTop")->click();
    dialog.accept();
    // On refusal, the failure message shows the text of the first box.
    ASSERT_EQ(dialog.result(), QDialog::Accepted)
        << (boxes.Shown().empty() ? "" : boxes.Shown()[0].Text.toStdString());

    // Credentials only in their encrypted form.
    const QString user = TDataAccess::ReadString("EmailSettings", "EData1", "");
    // Credentials are kept only in their encrypted form. DecryptText must give back exactly what
    // was typed.
    const QString password = TDataAccess::ReadString("EmailSettings", "EData2", "");
    const QString gatewayPassword = TDataAccess::ReadString("OndraServer", "OndraPassword", "");
    EXPECT_EQ(DecryptText(user), "pager-ops");
    EXPECT_EQ(DecryptText(password), "s3cr3t pw");
    EXPECT_EQ(DecryptText(gatewayPassword), "gw-pass");
    EXPECT_FALSE(SettingsFile().contains("s3cr3t")) << "no plain password in the file";
    EXPECT_FALSE(SettingsFile().contains("gw-pass"));
    EXPECT_EQ(TDataAccess::ReadInteger("OndraServer", "ShowErrorTimeout", 0), 5000);

    MakeSystem();
    const TVelEmail& sender = system->EmailSender();
    EXPECT_TRUE(sender.Settings().EmailEnabled);
    EXPECT_TRUE(sender.IsRunning());
    EXPECT_EQ(sender.Settings().SmtpHost, "smtp.test.example");
    // GetValue indices: 0 is the port, 1 retries, 2 the maximum length, 3 the send delay and 4 the
    // buffer size. GetAddress 0 is the admin and 1 the sender; GetCredential 0 is the user and 1
    // the password.
    EXPECT_EQ(sender.GetValue(0), 2525);
    EXPECT_EQ(sender.GetAddress(1), "tarvex@test.example");
    EXPECT_EQ(sender.GetAddress(0), "ops@test.example");
    EXPECT_EQ(sender.GetTimeoutSeconds(), 7);
    EXPECT_EQ(sender.GetValue(1), 3);
    EXPECT_EQ(sender.GetValue(2), 100);
    EXPECT_EQ(sender.GetValue(3), 60);
    EXPECT_EQ(sender.GetValue(4), 500);
    EXPECT_TRUE(sender.Settings().UseLogin);
    EXPECT_EQ(sender.GetCredential(0), "pager-ops");
    EXPECT_EQ(sender.GetCredential(1), "s3cr3t pw");
    if (ssl) {
        EXPECT_EQ(sender.Settings().AuthType, eaNormalPassword);
        EXPECT_EQ(sender.Settings().SMTPSecurity, esTLS);
        EXPECT_EQ(sender.Settings().SSLType, etOnRequest);
    }
    const TOndraSettings& g = system->GatewayClient()->Settings();
    EXPECT_EQ(g.IPAddress, "10.0.0.9");
    EXPECT_EQ(g.Port, 7000);
    EXPECT_EQ(g.OndraAccount, "Night");
    EXPECT_EQ(g.OndraPassword, "gw-pass");
    EXPECT_FALSE(g.EncodePassword);
    EXPECT_FALSE(system->Settings().ConnectionPrompt);
    EXPECT_TRUE(system->Settings().ShowSendError);
    EXPECT_EQ(system->GetShowErrorTimeout(), 5);
    EXPECT_EQ(system->Settings().OndraTestTimeout, 30);
    EXPECT_EQ(system->AlertLog().MaxFiles(), 3);
    EXPECT_EQ(system->AlertLog().MaxItems(), 50);
    // The line break typed as \n is stored as \r\n.
    EXPECT_EQ(system->AlertLog().FmtStr(), "Alarm <Channel No>\r\nsilent capcode <Capcode>");
    EXPECT_TRUE(system->GatewayLog().DebugMode());
    EXPECT_FALSE(system->DeviceLog().LogEnabled());
    EXPECT_TRUE(system->DeviceLog().StayOnTop());
    EXPECT_TRUE(system->AlertLog().LogEnabled());
}

TEST_F(SystemSettingsTest, BadInputIsRefusedWithItsMessageAndNothingIsStored)
{
    AddCarriers();
    const bool ssl = system->EmailSender().SslAvailable();
    // This path is never created, so the ROM check reports it missing.
    const QString rom = THomeFolder::Path() + "/missing.rom";
    using TEdit = std::function<void(TfrmSystemSettings&)>;
    // Builds a change that types into a named field of one page. The field is looked up in that
    // page only, because both the e-mail and the gateway pages have an edtPort.
    const auto edit = [](const char* name, const QString& text) -> TEdit {
        return [=](TfrmSystemSettings& d) {
            Type(Child<QLineEdit>(d.Page(TfrmSystemSettings::pgEmail), name), text);
        };
    };
    const auto gatewayEdit = [](const char* name, const QString& text) -> TEdit {
        return [=](TfrmSystemSettings& d) {
            Type(Child<QLineEdit>(d.Page(TfrmSystemSettings::pgGateway), name), text);
        };
    };
    // Turns the log-in on the way this build allows, fills the user and gives a password of three
    // spaces. The page treats that as no password and answers with a warning, not an error.
    const TEdit loginWithout = [ssl](TfrmSystemSettings& d) {
        if (ssl)
            Child<QComboBox>(d, "cmbAuthType")->setCurrentIndex(eaEncryptedPassword);
        else
            Child<QCheckBox>(d, "chkUsePassword")->click();
        Type(Child<QLineEdit>(d, ssl ? "edtSslUser" : "edtLoginUser"), "pager-ops");
        Type(Child<QLineEdit>(d, ssl ? "edtSslPassword" : "edtLoginPassword"), "   ");
    };
    // Each case has a name for the failure output, the page the dialog must switch to, the change
    // to make, and the box it must show.
    const struct {
        const char* name;
        TPage page;
        TEdit change;
        TBoxKind kind;
        QString text;
    } cases[] = {
        {"port of letters", TfrmSystemSettings::pgEmail, edit("edtPort", "abc"), TBoxKind::Error,
         "The SMTP port must be a number from 1 to 65535"},
        {"port out of range", TfrmSystemSettings::pgEmail, edit("edtPort", "70000"),
         TBoxKind::Error, "The SMTP port must be a number from 1 to 65535"},
        {"eight retries", TfrmSystemSettings::pgEmail, edit("edtRetries", "8"), TBoxKind::Error,
         "Retries must be a number from 1 to 7"},
        {"small e-mail buffer", TfrmSystemSettings::pgEmail, edit("edtBufferSize", "150"),
         TBoxKind::Error, "Buffer size must be a number from 200 to 10000"},
        {"short delay", TfrmSystemSettings::pgEmail, edit("edtSendDelay", "20"), TBoxKind::Error,
         "Delay must be a number from 50 to 10000"},
        {"long message", TfrmSystemSettings::pgEmail, edit("edtMaxLength", "5001"), TBoxKind::Error,
         "Message length must be a number from 0 to 5000"},
        {"no SMTP server", TfrmSystemSettings::pgEmail, edit("edtSmtpHost", " "), TBoxKind::Error,
         "Enter the SMTP server"},
        {"sender without @", TfrmSystemSettings::pgEmail, edit("edtSenderAddress", "tarvex.test"),
         TBoxKind::Error, "\"tarvex.test\" is not valid email address"},
        {"user without password", TfrmSystemSettings::pgEmail, loginWithout, TBoxKind::Warning,
         "You must enter user name and password"},
        {"empty serial port", TfrmSystemSettings::pgHardware,
         [](TfrmSystemSettings& d) { Child<QComboBox>(d, "cmbCommPort")->setEditText(""); },
         TBoxKind::Error, "Enter the serial port of the receiver"},
        {"recording without its centre", TfrmSystemSettings::pgHardware,
         [](TfrmSystemSettings& d) {
             // A port starting with iq: and a centre of 0 are refused together.
             Child<QComboBox>(d, "cmbCommPort")->setEditText("iq:/tmp/paging.cu8");
             Child<QSpinBox>(d, "spnSdrCenter")->setValue(0);
         },
         TBoxKind::Error,
         "Enter the centre frequency the recording was made at: an iq: recording cannot be "
         "tuned"},
        {"ROM of another kind", TfrmSystemSettings::pgHardware,
         [](TfrmSystemSettings& d) { Type(Child<QLineEdit>(d, "edtRomFile"), "image.bin"); },
         TBoxKind::Error, "File \"image.bin\" is not ROM file"},
        {"missing ROM", TfrmSystemSettings::pgHardware,
         [rom](TfrmSystemSettings& d) { Type(Child<QLineEdit>(d, "edtRomFile"), rom); },
         TBoxKind::Error, "Could not find \"" + rom + "\" ROM file"},
        {"gateway port 0", TfrmSystemSettings::pgGateway, gatewayEdit("edtPort", "0"),
         TBoxKind::Error, "The port must be a number from 1 to 65535"},
        {"no gateway address", TfrmSystemSettings::pgGateway, gatewayEdit("edtIPAddress", ""),
         TBoxKind::Error, "Enter the address of Ondra Server"},
        {"no gateway account", TfrmSystemSettings::pgGateway, gatewayEdit("edtAccount", " "),
         TBoxKind::Error, "Enter the account on Ondra Server"},
        {"SMS carrier for pages", TfrmSystemSettings::pgCarriers,
         [this](TfrmSystemSettings& d) {
             // Combo index 1 is the GSM SMS carrier, of the wrong class for the paging page.
             Child<QComboBox>(CarrierPage(d, TCarrierPage::ccPaging), "cmbCarrier")
                 ->setCurrentIndex(1);
         },
         TBoxKind::Error,
         "The system cannot assign \"GSM SMS\" type of the carrier to the "
         "paging carrier"},
        {"SMS enabled without a carrier", TfrmSystemSettings::pgCarriers,
         [this](TfrmSystemSettings& d) {
             TCarrierPage& sms = CarrierPage(d, TCarrierPage::ccSms);
             // Index -1 leaves no carrier selected while SMS is switched on.
             Child<QComboBox>(sms, "cmbCarrier")->setCurrentIndex(-1);
             Child<QCheckBox>(sms, "chkEnabled")->setChecked(true);
         },
         TBoxKind::Error, "There is no carrier to assign to the SMS carrier"},
        {"blank CSV delimiter", TfrmSystemSettings::pgCsv,
         [](TfrmSystemSettings& d) {
             Child<QRadioButton>(d, "rbtOther")->click();
             Type(Child<QLineEdit>(d, "edtOther"), " ");
         },
         TBoxKind::Error, "You cannot use an empty string or a space to delimit CSV files."},
    };
    // Every case gets a fresh dialog on the same system and starts from the settings file as it
    // is.
    for (const auto& c : cases) {
        boxes.ClearShown();
        const QByteArray before = SettingsFile();
        TfrmSystemSettings dialog(*system);
        // Shown, so that isVisible below can tell a refused accept from a closed dialog.
        dialog.show();
        // A valid change on another page is not stored either.
        Child<QSpinBox>(dialog, "spnDisplayMsgNo")->setValue(770);
        c.change(dialog);
        dialog.accept();
        // A refused accept keeps the dialog open, on the page with the bad value.
        EXPECT_TRUE(dialog.isVisible()) << c.name;
        ASSERT_EQ(boxes.Shown().size(), 1u) << c.name;
        EXPECT_EQ(boxes.Shown()[0].Kind, c.kind) << c.name;
        EXPECT_EQ(boxes.Shown()[0].Text, c.text) << c.name;
        EXPECT_EQ(Child<QTabWidget>(dialog, "tabPages")->currentIndex(), int(c.page)) << c.name;
        EXPECT_EQ(SettingsFile(), before) << c.name << ": nothing stored";
        // 1000 is still held, so the valid 770 on another page was not applied either.
        EXPECT_EQ(system->Settings().DisplayMsgNo, 1000) << c.name;
        // Closing with changes asks whether to save; answering No closes the dialog without
        // storing anything.
        boxes.QueueAnswer(TBoxAnswer::No);
        dialog.reject();
    }
}

TEST_F(SystemSettingsTest, NumberFieldsTakeDigitsOnly)
{
    TfrmSystemSettings dialog(*system);
    for (const char* name :
         {"edtPort", "edtTimeout", "edtRetries", "edtMaxLength", "edtBufferSize", "edtSendDelay"}) {
        QLineEdit* field = Child<QLineEdit>(dialog.Page(TfrmSystemSettings::pgEmail), name);
        // Letters and the minus sign are refused key by key: "x1-" leaves "1".
        Type(field, "x1-");
        EXPECT_EQ(field->text(), "1") << name;
    }
    QLineEdit* port = Child<QLineEdit>(dialog.Page(TfrmSystemSettings::pgGateway), "edtPort");
    // The gateway port keeps only digits: "6a0b2c2" leaves "6022".
    Type(port, "6a0b2c2");
    EXPECT_EQ(port->text(), "6022");
}

TEST_F(SystemSettingsTest, WithoutTlsTheAuthenticationGroupDecidesTheLogin)
{
    // An e-mail sender built with false, for which the page hides the SSL group and shows the
    // log-in group.
    TVelEmail sender(false);
    TEmailPage page(sender);
    EXPECT_TRUE(Child<QGroupBox>(page, "grpSsl")->isHidden());
    EXPECT_FALSE(Child<QGroupBox>(page, "grpLogin")->isHidden());
    QLineEdit* user = Child<QLineEdit>(page, "edtLoginUser");
    QLineEdit* password = Child<QLineEdit>(page, "edtLoginPassword");
    EXPECT_FALSE(user->isEnabled()) << "no log-in, nothing to enter";

    Child<QCheckBox>(page, "chkUsePassword")->click();
    EXPECT_TRUE(user->isEnabled());
    Type(user, "pager-ops");
    // A user with no password is refused, and the page's message is the last box shown.
    EXPECT_FALSE(page.Validate());
    EXPECT_EQ(boxes.Shown().back().Text, "You must enter user name and password");
    Type(password, "pw");
    ASSERT_TRUE(page.Validate());
    page.Apply();
    EXPECT_TRUE(sender.Settings().UseLogin);
    EXPECT_EQ(DecryptText(TDataAccess::ReadString("EmailSettings", "EData2", "")), "pw");

    // Without the log-in the credentials go, from the file too.
    Child<QCheckBox>(page, "chkUsePassword")->click();
    // With the log-in box cleared, Apply removes the stored user. The read returns its default
    // "gone" because the key is no longer in the file.
    ASSERT_TRUE(page.Validate());
    page.Apply();
    EXPECT_FALSE(sender.Settings().UseLogin);
    EXPECT_EQ(sender.GetCredential(0), "");
    EXPECT_EQ(TDataAccess::ReadString("EmailSettings", "EData1", "gone"), "gone");
}

TEST_F(SystemSettingsTest, TheTestButtonSendsWithTheSettingsShownAndStoresNothing)
{
    // The settings file but where windows were left.
    const auto settings = [this] {
        // Removes the [FormPosition] header and everything up to the next '['. Only window
        // placement may change while the dialogs are shown, and the rest must match exactly.
        QString text = QString::fromUtf8(SettingsFile());
        text.remove(QRegularExpression(QStringLiteral("\\[FormPosition\\][^\\[]*")));
        return text.trimmed().toStdString();
    };
    // A local SMTP server that records what it receives. Its port is typed into the page.
    TSmtpTestServer server;
    const std::string before = settings();
    TfrmSystemSettings dialog(*system);
    dialog.show();
    const TSettingsPage& mail = dialog.Page(TfrmSystemSettings::pgEmail);
    Child<QCheckBox>(mail, "chkEmailEnabled")->click();
    Type(Child<QLineEdit>(mail, "edtSmtpHost"), "127.0.0.1");
    Type(Child<QLineEdit>(mail, "edtPort"), QString::number(server.Port()));
    Type(Child<QLineEdit>(mail, "edtTimeout"), "10");
    Type(Child<QLineEdit>(mail, "edtAdminAddress"), "ops@test.example");
    bool sent = false;
    // Armed before the click, this runs inside the modal test e-mail dialog that the button opens.
    // It replaces the preset admin address, sends, and closes the dialog if Send left it open.
    QTimer::singleShot(0, [&] {
        auto* test = qobject_cast<TfrmTestEmail*>(QApplication::activeModalWidget());
        ASSERT_NE(test, nullptr);
        EXPECT_EQ(Child<QLineEdit>(*test, "edtAddress")->text(), "ops@test.example");
        test->SetAddress("night@test.example");
        sent = test->Send();
        if (test->isVisible())
            test->reject();
    });
    QTest::mouseClick(Child<QPushButton>(mail, "btnTestEmail"), Qt::LeftButton);
    EXPECT_TRUE(sent);
    // The result arrives as a message box, waited for with a limit of 30000. An Info box means
    // success.
    ASSERT_TRUE(PumpUntil([&] { return !boxes.Shown().empty(); }, 30000));
    EXPECT_EQ(boxes.Shown()[0].Kind, TBoxKind::Info) << boxes.Shown()[0].Text.toStdString();
    ASSERT_EQ(server.MessageCount(), 1) << "sent with the port shown";
    EXPECT_EQ(server.Messages()[0]["to"].toArray(), QJsonArray{"night@test.example"});
    EXPECT_EQ(settings(), before) << "the test stores nothing";
    // The page still counts as changed, so its values are stored only by OK or Apply.
    EXPECT_TRUE(mail.Modified()) << "the page's changes wait for OK or Apply";
    EXPECT_EQ(Child<QLineEdit>(mail, "edtAdminAddress")->text(), "night@test.example")
        << "the address chosen is kept on the page";

    boxes.ClearShown();
    // Cancel asks about the unsaved changes; answering No discards them.
    boxes.QueueAnswer(TBoxAnswer::No);
    dialog.reject();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(settings(), before) << "Cancel leaves the file as it was";
    // The running sender keeps its old settings: not enabled and not on the test server's port.
    EXPECT_FALSE(system->EmailSender().Settings().EmailEnabled);
    EXPECT_NE(system->EmailSender().GetValue(0), server.Port());
}

TEST_F(SystemSettingsTest, IntegrationTestsShowTheAnswerAndTheCredentialsAreStoredEncrypted)
{
    // A local MQTT broker that accepts only the user "tarvex" with the password "page-pw".
    TMqttTestBroker broker({{QStringLiteral("tarvex"), QStringLiteral("page-pw")}});
    broker.Start();
    TfrmSystemSettings dialog(*system);
    auto& page = dialog.PageAs<TIntegrationsPage>(TfrmSystemSettings::pgIntegrations);
    // Each click of a test button ends in one TestFinished, which the waits below count.
    QSignalSpy finished(&page, &TIntegrationsPage::TestFinished);
    Type(Child<QLineEdit>(page, "edtMqttHost"), "127.0.0.1");
    Child<QSpinBox>(page, "spnMqttPort")->setValue(broker.Port());
    Type(Child<QLineEdit>(page, "edtMqttUser"), "tarvex");
    Type(Child<QLineEdit>(page, "edtMqttPassword"), "wrong-pw");
    // The wrong password must be refused before the right one connects.
    QTest::mouseClick(Child<QPushButton>(page, "btnMqttTest"), Qt::LeftButton);
    ASSERT_TRUE(finished.wait(30000));
    EXPECT_TRUE(Child<QLabel>(page, "lblMqttAnswer")->text().startsWith("Refused"));
    Type(Child<QLineEdit>(page, "edtMqttPassword"), "page-pw");
    QTest::mouseClick(Child<QPushButton>(page, "btnMqttTest"), Qt::LeftButton);
    ASSERT_TRUE(finished.wait(30000));
    EXPECT_TRUE(Child<QLabel>(page, "lblMqttAnswer")->text().startsWith("Connected"))
        << Child<QLabel>(page, "lblMqttAnswer")->text().toStdString();
    Type(Child<QLineEdit>(page, "edtWebhookSecret"), "hook-pw");
    ASSERT_TRUE(page.Validate());
    page.Apply();
    // The raw file must not contain either plain secret, yet loading the MQTT settings from it
    // gives the password back.
    const QString file = TDataAccess::Settings().Path();
    QFile settings(file);
    ASSERT_TRUE(settings.open(QIODevice::ReadOnly));
    const QByteArray text = settings.readAll();
    EXPECT_FALSE(text.contains("page-pw"));
    EXPECT_FALSE(text.contains("hook-pw"));
    TMqttSettings loaded;
    TSettingsFile ini = TDataAccess::Settings();
    loaded.Load(ini);
    EXPECT_EQ(loaded.Password, "page-pw");
}

// Points both connection tests at a port that takes the connection and never says a word.
void AimAtASilentServer(TSettingsPage& page, const QTcpServer& silent)
{
    // Both the MQTT host and the webhook URL point at the silent server's port.
    Type(Child<QLineEdit>(page, "edtMqttHost"), "127.0.0.1");
    Child<QSpinBox>(page, "spnMqttPort")->setValue(silent.serverPort());
    Type(Child<QLineEdit>(page, "edtWebhookUrl"),
         QStringLiteral("http://127.0.0.1:%1/hook").arg(silent.serverPort()));
}

TEST_F(SystemSettingsTest, IntegrationTestsRunWhileTheDialogGoesOn)
{
    // listen without accept: connections complete, but nothing is ever read or answered, so both
    // tests can end only by timing out.
    QTcpServer silent; // the kernel completes the connections; nobody reads them
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    TfrmSystemSettings dialog(*system);
    auto& page = dialog.PageAs<TIntegrationsPage>(TfrmSystemSettings::pgIntegrations);
    AimAtASilentServer(page, silent);
    QSignalSpy finished(&page, &TIntegrationsPage::TestFinished);
    auto* mqttButton = Child<QPushButton>(page, "btnMqttTest");
    auto* webhookButton = Child<QPushButton>(page, "btnWebhookTest");
    QTest::mouseClick(mqttButton, Qt::LeftButton);
    QTest::mouseClick(webhookButton, Qt::LeftButton);
    // Both tests are under way and the buttons wait for them.
    EXPECT_FALSE(mqttButton->isEnabled());
    // Each button stays disabled while its own test runs.
    EXPECT_FALSE(webhookButton->isEnabled());
    EXPECT_EQ(Child<QLabel>(page, "lblMqttAnswer")->text(), QStringLiteral("Testing…"));
    EXPECT_EQ(Child<QLabel>(page, "lblWebhookAnswer")->text(), QStringLiteral("Testing…"));
    // Meanwhile the dialog handles input.
    auto* prefix = Child<QLineEdit>(page, "edtMqttPrefix");
    // Typing still reaches a field while both tests are outstanding, so the tests do not block the
    // event loop.
    Type(prefix, "meanwhile");
    EXPECT_EQ(prefix->text(), "meanwhile");
    EXPECT_EQ(finished.count(), 0);

    // Waits, with a limit of 60000, until both tests report.
    EXPECT_TRUE(QTest::qWaitFor([&] { return finished.count() == 2; }, 60000));
    const QString mqtt = Child<QLabel>(page, "lblMqttAnswer")->text();
    const QString webhook = Child<QLabel>(page, "lblWebhookAnswer")->text();
    // The two protocols time out with different texts: a fixed one for MQTT and a network error
    // for the webhook.
    EXPECT_EQ(mqtt, QStringLiteral("Cannot connect: no answer from the broker"));
    EXPECT_TRUE(webhook.startsWith(QStringLiteral("Failed: Operation timed out")))
        << webhook.toStdString();
    EXPECT_TRUE(mqttButton->isEnabled());
    EXPECT_TRUE(webhookButton->isEnabled());
}

TEST_F(SystemSettingsTest, ClosingTheDialogDuringAnIntegrationTestIsSafe)
{
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    {
        // The dialog is destroyed while both tests are still waiting on the silent server.
        TfrmSystemSettings dialog(*system);
        TSettingsPage& page = dialog.Page(TfrmSystemSettings::pgIntegrations);
        AimAtASilentServer(page, silent);
        QTest::mouseClick(Child<QPushButton>(page, "btnMqttTest"), Qt::LeftButton);
        QTest::mouseClick(Child<QPushButton>(page, "btnWebhookTest"), Qt::LeftButton);
        EXPECT_FALSE(Child<QPushButton>(page, "btnWebhookTest")->isEnabled());
    }
    // The answers of the cancelled tests find no page to show them on.
    QCoreApplication::processEvents();
    // Running the pending events after the dialog is gone must not crash.
    QCoreApplication::sendPostedEvents();
}

TEST_F(SystemSettingsTest, OldMessagesAreDeletedOnlyAfterYes)
{
    const TDateTime today = VelDateOf(VelNow());
    // Three messages: one 19.5 days old, one 3 days old and one a second after today's midnight.
    // With the interval of 10 set below, only the first is older than today minus 10 days.
    for (const TDateTime time : {today - 20 + 0.5, today - 3.0, today + 1.0 / 86400}) {
        TVelMessage message(1, 1, 0, 1200, "Pocsag", "Id", "page");
        message.TimeReceived = time;
        database->Data->StoreMessage(message);
    }
    // Counts rows straight in the database, apart from the system's own bookkeeping.
    const auto count = [this] {
        return RawQuery(database->Path, "SELECT COUNT(*) FROM VelMessages").first().toInt();
    };
    TfrmSystemSettings dialog(*system);
    auto& page = dialog.PageAs<TMessagesPage>(TfrmSystemSettings::pgMessages);
    Child<QSpinBox>(dialog, "spnDeleteInterval")->setValue(10);
    EXPECT_EQ(Child<QLabel>(dialog, "lblLastDeleted")->text(), "Never");

    // Answering No to the delete question leaves all three rows and the "Never" label.
    boxes.QueueAnswer(TBoxAnswer::No);
    QTest::mouseClick(Child<QPushButton>(dialog, "btnDeleteNow"), Qt::LeftButton);
    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_EQ(boxes.Shown()[0].Kind, TBoxKind::Delete);
    // The question names the cut-off date, today minus the interval, in the system locale's long
    // format.
    const QString date =
        QLocale::system().toString(ToQDateTime(today - 10).date(), QLocale::LongFormat);
    EXPECT_EQ(boxes.Shown()[0].Text, "All messages older than \r\n- " + date +
                                         " \r\nwill be deleted permanently.\r\nDelete anyway?");
    EXPECT_EQ(count(), 3);
    EXPECT_EQ(Child<QLabel>(dialog, "lblLastDeleted")->text(), "Never");

    boxes.QueueAnswer(TBoxAnswer::Yes);
    // With Yes queued, DeleteNow removes the single older message and reports the count of 1.
    EXPECT_EQ(page.DeleteNow(), 1);
    EXPECT_EQ(count(), 2);
    EXPECT_EQ(Child<QLabel>(dialog, "lblLastDeleted")->text(), VelDateTimeText(today));
    // The system keeps its setting of 60 while the dialog holds the new interval of 10.
    EXPECT_EQ(system->Settings().MsgDeleteInterval, 60) << "the interval waits for OK";
}

TEST_F(SystemSettingsTest, LeavingWithUnsavedChangesAsksFirst)
{
    // Cancel keeps the dialog open and stores nothing, No closes and stores nothing, and Yes
    // closes and stores 700. A stored value of 0 is the read default, meaning the key is absent.
    const struct {
        TBoxAnswer answer;
        bool open;
        int stored;
    } cases[] = {
        {TBoxAnswer::Cancel, true, 0}, {TBoxAnswer::No, false, 0}, {TBoxAnswer::Yes, false, 700}};
    for (const auto& c : cases) {
        boxes.ClearShown();
        TfrmSystemSettings dialog(*system);
        dialog.show();
        Child<QSpinBox>(dialog, "spnDisplayMsgNo")->setValue(700);
        boxes.QueueAnswer(c.answer);
        dialog.reject();
        ASSERT_EQ(boxes.Shown().size(), 1u);
        EXPECT_EQ(boxes.Shown()[0].Text, "Do you want to save the changes to the system settings?");
        EXPECT_EQ(dialog.isVisible(), c.open);
        EXPECT_EQ(TDataAccess::ReadInteger("Messages", "DisplayMsgNo", 0), c.stored);
    }
    boxes.ClearShown();
    // A dialog closed without changes closes without a question.
    TfrmSystemSettings unchanged(*system);
    unchanged.show();
    unchanged.reject();
    EXPECT_TRUE(boxes.Shown().empty()) << "nothing to lose, nothing asked";
    EXPECT_FALSE(unchanged.isVisible());
}

TEST_F(SystemSettingsTest, TheGatewayPagesShowTheLiveConnectionAndRunTheSystemTest)
{
    const QString password = "s3cret,pw";
    // A gateway simulator that knows one account, given as name and password joined by a colon.
    TGatewaySim sim({"--account", "Marlo:" + password});
    ASSERT_GT(sim.Port(), 0);
    const auto write = [](const char* key, const QString& value) {
        TDataAccess::WriteString("OndraServer", QString::fromLatin1(key), value);
    };
    write("IPAddress", "127.0.0.1");
    write("Port", QString::number(sim.Port()));
    write("PageEnabled", "1");
    write("OndraAccount", "Marlo");
    // The password is stored encrypted, as the gateway page stores it. MakeSystem then builds a
    // system that reads these values.
    write("OndraPassword", EncryptText(password));
    write("BufferTimeout", "500");
    write("CryptPath", TARVEX_BINARY_DIR "/bin");
    MakeSystem();

    TfrmSystemSettings dialog(*system);
    dialog.show();
    auto& gateway = dialog.PageAs<TGatewayPage>(TfrmSystemSettings::pgGateway);
    EXPECT_EQ(gateway.StateText(), "NOT connected to Ondra Server on 127.0.0.1");
    TCarrierPage& paging = CarrierPage(dialog, TCarrierPage::ccPaging);
    auto* carriers = Child<QComboBox>(paging, "cmbCarrier");
    EXPECT_EQ(carriers->count(), 0) << "no carriers before the first log-in";

    // Connecting logs in and loads the carriers. The wait, with a limit of 15000, ends when the
    // status list reports that.
    QTest::mouseClick(Child<QPushButton>(gateway, "btnConnect"), Qt::LeftButton);
    ASSERT_TRUE(PumpUntil(
        [&] { return gateway.StatusTexts().join('\n').contains("Loading Carriers Success"); },
        15000))
        << gateway.StatusTexts().join('\n').toStdString();
    EXPECT_TRUE(gateway.StateText().startsWith("Connected to Ondra Server on 127.0.0.1"));
    EXPECT_FALSE(Child<QPushButton>(gateway, "btnConnect")->isEnabled());
    EXPECT_TRUE(Child<QPushButton>(gateway, "btnDisconnect")->isEnabled());
    ASSERT_EQ(carriers->count(), 3) << "the carriers arrive with the log-in";
    EXPECT_EQ(carriers->currentText(), "1 - TAP Paging");
    EXPECT_EQ(Child<QLabel>(paging, "lblType")->text(), "TAP Modem");
    // Carriers filled in after the log-in do not mark the page as changed.
    EXPECT_FALSE(paging.Modified()) << "shown again, not changed by the user";

    // The paging test: the address box, then the server's answer in the information box.
    QStringList asked;
    // Replaces the address prompt: it records the caption, prompt and preset it was given and
    // answers "777".
    paging.AskAddress = [&](const QString& caption, const QString& prompt, const QString& preset) {
        asked << caption << prompt << preset;
        return std::optional<QString>("777");
    };
    QStringList outcomes;
    // Each outcome is recorded as the success flag as a number (1 for true) followed by the
    // server's text.
    QObject::connect(&paging, &TCarrierPage::TestFinished, [&](bool success, const QString& text) {
        outcomes << QStringLiteral("%1 %2").arg(success).arg(text);
    });
    boxes.ClearShown();
    QTest::mouseClick(Child<QPushButton>(paging, "btnSystemTest"), Qt::LeftButton);
    EXPECT_EQ(asked, QStringList({"Page Test", "Enter a pager id", "0"}));
    ASSERT_TRUE(PumpUntil([&] { return !outcomes.isEmpty(); }, 15000));
    EXPECT_TRUE(outcomes[0].startsWith("1 Message to 777 sent successfully."))
        << outcomes[0].toStdString();
    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_EQ(boxes.Shown()[0].Kind, TBoxKind::Info);
    EXPECT_EQ(TDataAccess::ReadString("OndraServer", "PagerTestNo", ""), "777");
    // The simulator must have received a MESSAGE line from the paging test.
    EXPECT_FALSE(sim.WaitForLine("MESSAGE ").isEmpty());

    // The SMS test refuses a number that is none.
    TCarrierPage& sms = CarrierPage(dialog, TCarrierPage::ccSms);
    // "12ab" is refused before anything is sent, so no test is left running.
    sms.AskAddress = [](const QString&, const QString&, const QString&) {
        return std::optional<QString>("12ab");
    };
    boxes.ClearShown();
    sms.SystemTest();
    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_EQ(boxes.Shown()[0].Text,
              "Value \"12ab\" that you have entered is not a properly formated mobile number");
    EXPECT_FALSE(sms.TestRunning());

    // Disconnecting brings the page back to "NOT connected" and enables Connect again.
    QTest::mouseClick(Child<QPushButton>(gateway, "btnDisconnect"), Qt::LeftButton);
    ASSERT_TRUE(PumpUntil([&] { return gateway.StateText().startsWith("NOT connected"); }));
    EXPECT_TRUE(Child<QPushButton>(gateway, "btnConnect")->isEnabled());
}

TEST_F(SystemSettingsTest, ACarrierOfItsClassIsAssignedToThePage)
{
    AddCarriers();
    TfrmSystemSettings dialog(*system);
    TCarrierPage& sms = CarrierPage(dialog, TCarrierPage::ccSms);
    // Index 1 is GSM SMS with id 2 and index 2 is Email with id 3, as the ids read back below
    // show.
    Child<QComboBox>(sms, "cmbCarrier")->setCurrentIndex(1);
    Child<QCheckBox>(sms, "chkEnabled")->click();
    TCarrierPage& email = CarrierPage(dialog, TCarrierPage::ccEmail);
    Child<QComboBox>(email, "cmbCarrier")->setCurrentIndex(2);
    Child<QCheckBox>(email, "chkEnabled")->click();
    dialog.accept();
    ASSERT_EQ(dialog.result(), QDialog::Accepted);
    MakeSystem();
    const TOndraServer4& client = *system->GatewayClient();
    EXPECT_EQ(client.Settings().SmsCarrierId, 2);
    EXPECT_TRUE(client.Settings().SmsEnabled);
    EXPECT_EQ(client.Settings().SmsType, 2);
    EXPECT_EQ(client.Settings().EmailCarrierId, 3);
    EXPECT_TRUE(client.Settings().EmailEnabled);
    EXPECT_TRUE(system->GatewayEmailEnabled());
    // The paging page was not changed, so paging stays disabled.
    EXPECT_FALSE(client.Settings().PageEnabled) << "an untouched page changes nothing";
}

// Through the main window's commands.
class SystemSettingsWindowTest : public TWindowTest {};

TEST_F(SystemSettingsWindowTest, SetMessageDisplayOpensItsPageAndTheWindowTakesTheNewLook)
{
    int shownPage = -1;
    // Armed before Trigger, so it runs inside the modal dialog that the command opens. It records
    // which page the dialog opened on before changing and accepting.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<TfrmSystemSettings*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        shownPage = Child<QTabWidget>(*dialog, "tabPages")->currentIndex();
        Pick(Child<TColourButton>(*dialog, "btnFillColour"), 0x0000FF);
        Type(Child<QLineEdit>(*dialog, "edtFormTitle"), "Night desk");
        dialog->accept();
    });
    Trigger("acSetMsgDisplay");
    EXPECT_EQ(shownPage, int(TfrmSystemSettings::pgDisplay));
    EXPECT_EQ(system->Settings().MsgFillColour, 0x0000FF);
    // The new form title becomes part of the main window's caption once the dialog is accepted.
    EXPECT_EQ(window->Caption(), "Tarvex - Active Screen - Night desk");

    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<TfrmSystemSettings*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        shownPage = Child<QTabWidget>(*dialog, "tabPages")->currentIndex();
        dialog->reject();
    });
    // The general system command opens the dialog on the messages page.
    Trigger("acSetSystem");
    EXPECT_EQ(shownPage, int(TfrmSystemSettings::pgMessages));
}

TEST_F(SystemSettingsWindowTest, TheReceiveMenuShowsThePortAndRateChosenInTheDialog)
{
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<TfrmSystemSettings*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        Child<QComboBox>(*dialog, "cmbCommPort")->setEditText("/dev/ttyUSB7");
        Child<QComboBox>(*dialog, "cmbBaudRate")->setCurrentText("9600");
        dialog->accept();
    });
    Trigger("acSetSystem");
    ASSERT_EQ(system->Settings().CommPort, "/dev/ttyUSB7");
    // Returns the texts of the checked items in the menu with the given title. If no menu has that
    // title it returns a marker list, so the comparison fails with a readable value.
    const auto checked = [this](const char* menuTitle) {
        for (QMenu* menu : window->findChildren<QMenu*>()) {
            if (menu->title() != menuTitle)
                continue;
            QStringList items;
            for (const QAction* item : menu->actions()) {
                if (item->isChecked())
                    items << item->text();
            }
            return items;
        }
        return QStringList{"no such menu"};
    };
    // The rate's menu item shows 9600 with a thousands separator.
    EXPECT_EQ(checked("&Baud Rate"), QStringList{"9,600"});
    const QStringList port = checked("&Comm Port");
    ASSERT_EQ(port.size(), 1) << port.join(", ").toStdString();
    EXPECT_TRUE(port[0].contains("ttyUSB7")) << port[0].toStdString();
}

TEST_F(SystemSettingsTest, DISABLED_ScreenshotSystemSettings)
{
    AddCarriers();
    // A dongle port with a centre and gain set, so the hardware page shows its SDR fields filled.
    system->SetCommPort("rtlsdr:0"); // a dongle, with its centre and gain set
    TDataAccess::WriteString("Hardware", "SdrCenter", "153000000");
    TDataAccess::WriteString("Hardware", "SdrGain", "496");
    TfrmSystemSettings dialog(*system);
    auto* tabs = Child<QTabWidget>(dialog, "tabPages");
    const struct {
        TPage page;
        const char* name;
    } shots[] = {{TfrmSystemSettings::pgMessages, "systemsettings-messages"},
                 {TfrmSystemSettings::pgDisplay, "systemsettings-display"},
                 {TfrmSystemSettings::pgHardware, "systemsettings-hardware"},
                 {TfrmSystemSettings::pgEmail, "systemsettings-email"},
                 {TfrmSystemSettings::pgGateway, "systemsettings-gateway"},
                 {TfrmSystemSettings::pgCarriers, "systemsettings-carriers"},
                 {TfrmSystemSettings::pgLogs, "systemsettings-logs"},
                 {TfrmSystemSettings::pgIntegrations, "systemsettings-integrations"}};
    // Each page is brought to the front before its picture is taken.
    for (const auto& shot : shots) {
        tabs->setCurrentIndex(shot.page);
        SaveScreenshot(dialog, shot.name);
    }
}

TEST_F(SystemSettingsTest, DISABLED_ScreenshotIntegrationTests)
{
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    TfrmSystemSettings dialog(*system);
    Child<QTabWidget>(dialog, "tabPages")->setCurrentIndex(TfrmSystemSettings::pgIntegrations);
    auto& page = dialog.PageAs<TIntegrationsPage>(TfrmSystemSettings::pgIntegrations);
    AimAtASilentServer(page, silent);
    QSignalSpy finished(&page, &TIntegrationsPage::TestFinished);
    QTest::mouseClick(Child<QPushButton>(page, "btnMqttTest"), Qt::LeftButton);
    QTest::mouseClick(Child<QPushButton>(page, "btnWebhookTest"), Qt::LeftButton);
    // One picture while both tests still wait on the silent server, and one after both have
    // answered.
    SaveScreenshot(dialog, "systemsettings-integrations-testing");
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished.count() == 2; }, 60000));
    SaveScreenshot(dialog, "systemsettings-integrations-answered");
}

} // namespace
