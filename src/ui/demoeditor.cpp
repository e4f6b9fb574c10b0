/*
 * Edits the demo generator's settings in a modal dialog. ShowSettings copies them into the boxes,
 * Pending compares the boxes with the generator, and Apply checks the values, writes them back and
 * saves the settings. OK closes only after Apply succeeds; Cancel goes through
 * SettleUnsavedChanges, which may offer Apply as the save step. The number boxes accept digits
 * only, and a box that holds no usable number keeps the stored value.
 */
#include "ui/demoeditor.h"

#include "intake/demomsg.h"
#include "store/folders.h"
#include "ui/editorsupport.h"
#include "ui/filechooser.h"
#include "ui/formposition.h"
#include "ui_demoeditor.h"

#include <QFileInfo>
#include <QRegularExpressionValidator>
#include <climits>

namespace tarvex {

TfrmEditDemo::TfrmEditDemo(TDemoMsg& demo, QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::TfrmEditDemo>()), m_demo(demo)
{
    m_ui->setupUi(this);
    ApplyLimit(*m_ui->spnLength, SettingLimits::MsgLength);
    RememberPosition(this);
    // One validator, owned by the dialog, serves all six number boxes. It lets through digits
    // only, and an empty box also passes.
    auto* digits =
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d*")), this);
    for (QLineEdit* edit : {m_ui->edtCapsFrom, m_ui->edtCapsTo, m_ui->edtDelay, m_ui->edtAlarmCap,
                            m_ui->edtMinutes, m_ui->edtSeconds})
        edit->setValidator(digits);
    connect(m_ui->spnLength, &QSpinBox::valueChanged, this, &TfrmEditDemo::UpdateLines);
    connect(m_ui->btnFile, &QToolButton::clicked, this, &TfrmEditDemo::ChooseFile);
    connect(m_ui->btnOk, &QPushButton::clicked, this, &TfrmEditDemo::accept);
    connect(m_ui->btnCancel, &QPushButton::clicked, this, &TfrmEditDemo::reject);
    ShowSettings();
}

TfrmEditDemo::~TfrmEditDemo() = default;

void TfrmEditDemo::ShowSettings()
{
    m_ui->edtFile->setText(m_demo.DemoFile());
    m_ui->spnLength->setValue(m_demo.MsgLength());
    m_ui->chkSave->setChecked(m_demo.DoSaveDemo());
    (m_demo.RandomChannel() ? m_ui->rbRandom : m_ui->rbSequential)->setChecked(true);
    m_ui->edtCapsFrom->setText(QString::number(m_demo.CapsFrom()));
    m_ui->edtCapsTo->setText(QString::number(m_demo.CapsTo()));
    m_ui->edtDelay->setText(QString::number(m_demo.MsgTimeDelay()));
    m_ui->edtAlarmCap->setText(QString::number(m_demo.AlarmCap()));
    // The interval is held in seconds and shown split into two boxes: 135 becomes 2 minutes and 15
    // seconds.
    m_ui->edtMinutes->setText(QString::number(m_demo.AlarmInterval() / 60));
    m_ui->edtSeconds->setText(QString::number(m_demo.AlarmInterval() % 60));
    UpdateLines();
}

void TfrmEditDemo::UpdateLines()
{
    m_ui->lblLines->setText(m_ui->spnLength->value() == 1 ? QStringLiteral("file line")
                                                          : QStringLiteral("file lines"));
}

int TfrmEditDemo::NumberOr(const QLineEdit& edit, int stored) const
{
    bool ok = false;
    // The text is read as 64 bits, so a long digit string past INT_MAX gives the stored value
    // instead of wrapping. An empty box fails to parse and also gives the stored value.
    const qint64 value = edit.text().toLongLong(&ok);
    return ok && value >= 0 && value <= INT_MAX ? int(value) : stored;
}

int TfrmEditDemo::ShownInterval() const
{
    bool minutesOk = false;
    bool secondsOk = false;
    const qint64 minutes = m_ui->edtMinutes->text().toLongLong(&minutesOk);
    const qint64 seconds = m_ui->edtSeconds->text().toLongLong(&secondsOk);
    // 2 minutes and 15 seconds give 135. When either box is empty, or the total passes INT_MAX,
    // the stored interval is kept.
    const qint64 total = minutes * 60 + seconds;
    return minutesOk && secondsOk && total <= INT_MAX ? int(total) : m_demo.AlarmInterval();
}

bool TfrmEditDemo::Pending() const
{
    return m_ui->edtFile->text() != m_demo.DemoFile() ||
           m_ui->spnLength->value() != m_demo.MsgLength() ||
           m_ui->chkSave->isChecked() != m_demo.DoSaveDemo() ||
           m_ui->rbRandom->isChecked() != m_demo.RandomChannel() ||
           NumberOr(*m_ui->edtCapsFrom, m_demo.CapsFrom()) != m_demo.CapsFrom() ||
           NumberOr(*m_ui->edtCapsTo, m_demo.CapsTo()) != m_demo.CapsTo() ||
           NumberOr(*m_ui->edtDelay, m_demo.MsgTimeDelay()) != m_demo.MsgTimeDelay() ||
           NumberOr(*m_ui->edtAlarmCap, m_demo.AlarmCap()) != m_demo.AlarmCap() ||
           ShownInterval() != m_demo.AlarmInterval();
}

bool TfrmEditDemo::Apply()
{
    const QString file = m_ui->edtFile->text();
    const bool fileChanged = file != m_demo.DemoFile();
    // A changed name is checked here before anything is written, so a refused file leaves every
    // setting as it was.
    if (fileChanged && !QFileInfo(file).isFile()) {
        m_demo.SetDemoFile(file); // refuses it and says why
        m_ui->edtFile->setFocus();
        return false;
    }
    if (!m_demo.SetCapsRange(NumberOr(*m_ui->edtCapsFrom, m_demo.CapsFrom()),
                             NumberOr(*m_ui->edtCapsTo, m_demo.CapsTo()))) {
        m_ui->edtCapsFrom->setFocus();
        return false;
    }
    // The file is set only after the capcode range is accepted, so a refused range does not leave
    // a new file behind.
    if (fileChanged)
        m_demo.SetDemoFile(file);
    m_demo.SetMsgLength(m_ui->spnLength->value());
    m_demo.SetDoSaveDemo(m_ui->chkSave->isChecked());
    m_demo.SetRandomChannel(m_ui->rbRandom->isChecked());
    m_demo.SetMsgTimeDelay(NumberOr(*m_ui->edtDelay, m_demo.MsgTimeDelay()));
    m_demo.SetAlarmCap(NumberOr(*m_ui->edtAlarmCap, m_demo.AlarmCap()));
    m_demo.SetAlarmInterval(ShownInterval());
    // Apply's result is the result of saving the settings through RunEditorAction. The values
    // above are already in the generator whatever that result is.
    return RunEditorAction([this] { m_demo.SaveSettings(); });
}

void TfrmEditDemo::ChooseFile()
{
    const QFileInfo current(m_ui->edtFile->text());
    // The chooser opens in the folder of the shown file when that file exists, and in the home
    // folder otherwise. Cancelling leaves the box as it was.
    const QString start = current.isFile() ? current.absolutePath() : THomeFolder::Path();
    const QString path = FileChooser().OpenFile(
        this, {QStringLiteral("Demo File"), start, {}, QStringLiteral("Text file (*.txt)"), {}});
    if (!path.isEmpty())
        m_ui->edtFile->setText(path);
}

void TfrmEditDemo::accept()
{
    if (Apply())
        QDialog::accept();
}

void TfrmEditDemo::reject()
{
    if (SettleUnsavedChanges(Pending(), QStringLiteral("the demo settings"),
                             [this] { return Apply(); }))
        QDialog::reject();
}

} // namespace tarvex
