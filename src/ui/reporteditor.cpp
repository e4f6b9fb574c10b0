/*
 * Edits one report, or a new one when no report is given, together with its e-mail recipients
 * through an embedded TRecipientsPanel. ReadFields copies a report into the widgets, and
 * WriteFields copies the widgets back into any report, both the stored one and the throwaway used
 * for previews. Snapshot records the dialog's own widget values after each load or save, so
 * IsPending can compare them with the current values, alongside the panel's HasChanges. Apply
 * validates, writes fields and recipients under the reports' write lock, saves, and restores the
 * previous state if saving throws; closing and test runs go through SettleUnsavedChanges first.
 * UpdateControls runs on every widget change to enable the relevant groups and refresh labels.
 */
#include "ui/reporteditor.h"

#include "core/datetime.h"
#include "core/exceptions.h"
#include "core/messageboxes.h"
#include "filtering/filter.h"
#include "reports/report.h"
#include "system/velsystem.h"
#include "ui/alertpopup.h"
#include "ui/colourbutton.h"
#include "ui/editorsupport.h"
#include "ui/formposition.h"
#include "ui/recipientspanel.h"
#include "ui/ui_reporteditor.h"

#include <QIntValidator>
#include <QPushButton>
#include <QRegularExpressionValidator>

namespace tarvex {

namespace {

// Longest report name Validate accepts after trimming.
constexpr int kMaxNameLength = 30;
// Largest report interval Validate accepts; the interval field's validator allows up to 9999.
constexpr int kMaxInterval = 999;

QDate DateOf(TDateTime value)
{
    return ToQDateTime(value).date();
}

TDateTime TimeOfDay(const QTime& time)
{
    // A day holds 86400000 ms, so 06:00 (21600000 ms) becomes 0.25.
    return time.msecsSinceStartOfDay() / 86400000.0;
}

QTime TimeOf(TDateTime value)
{
    return ToQDateTime(value).time();
}

// Digits, optionally after a minus sign: the bounds of capcodes, which are signed.
std::optional<int> WholeNumber(const QString& text)
{
    bool ok = false;
    // Text that is empty or beyond int range fails: " -12 " gives -12, while "" or "9999999999"
    // gives nullopt.
    const int value = text.trimmed().toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

} // namespace

TfrmEditReport::TfrmEditReport(TVelSystem& system, TVelReport* report, QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::TfrmEditReport>()), m_system(system),
      m_report(report), m_recipients(nullptr)
{
    m_ui->setupUi(this);
    RememberPosition(this);
    // The panel is a child of the holder, so its widgets count as descendants of this dialog for
    // findChildren.
    m_recipients = new TRecipientsPanel(m_ui->recipientsHolder);
    m_recipients->setObjectName(QStringLiteral("emailPanel"));
    m_ui->recipientsLayout->addWidget(m_recipients);
    // Previews expand the report tags of the report as the fields now stand.
    m_recipients->Setup(omkEmail, okReport, [this](const QString&) -> std::unique_ptr<TTagSource> {
        TVelReports& reports = m_system.Reports();
        auto sample = std::make_unique<TVelReport>(m_report ? m_report->Id() : reports.NextFreeId(),
                                                   &reports);
        if (m_report)
            sample->CopyFrom(*m_report);
        WriteFields(*sample);
        // The sample keeps the schedule type, time and interval but has automatic running switched
        // off.
        sample->SetAutoSchedule(false, sample->AutoReportType(), sample->AutocreateTime(),
                                sample->AutoInterval());
        return sample;
    });
    setWindowTitle(QStringLiteral("Tarvex - %1")
                       .arg(report ? QStringLiteral("Edit Report") : QStringLiteral("New Report")));
    // Allows an optional minus and up to ten digits, which can exceed int range; WholeNumber then
    // fails and Validate reports the capcode.
    const auto capcode = QRegularExpression(QStringLiteral("-?[0-9]{0,10}"));
    m_ui->edtRangeFrom->setValidator(new QRegularExpressionValidator(capcode, this));
    m_ui->edtRangeTo->setValidator(new QRegularExpressionValidator(capcode, this));
    // Digits only, up to four; the 1 to 999 bound is left to Validate.
    m_ui->edtInterval->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,4}")), this));

    if (report) {
        ReadFields(*report);
        m_recipients->Load(report->EmailList());
    } else {
        // Recipients are keyed by their owner's id: the one the new report will take.
        m_recipients->Load(TEmailList(system.Reports().NextFreeId(), okReport));
        // The defaults of a new report, from a report that is never added or stored.
        TVelReports& reports = system.Reports();
        const TVelReport defaults(reports.NextFreeId(), &reports);
        ReadFields(defaults);
    }
    // Taken after loading, so the loaded state counts as unchanged.
    m_stored = Snapshot();

    // findChildren searches recursively, so the recipients panel's own fields also trigger
    // UpdateControls.
    for (QLineEdit* edit : findChildren<QLineEdit*>())
        connect(edit, &QLineEdit::textChanged, this, &TfrmEditReport::UpdateControls);
    for (QComboBox* box : findChildren<QComboBox*>())
        connect(box, &QComboBox::currentIndexChanged, this, &TfrmEditReport::UpdateControls);
    for (QCheckBox* box : findChildren<QCheckBox*>())
        connect(box, &QCheckBox::toggled, this, &TfrmEditReport::UpdateControls);
    for (QDateTimeEdit* edit : findChildren<QDateTimeEdit*>())
        connect(edit, &QDateTimeEdit::dateTimeChanged, this, &TfrmEditReport::UpdateControls);
    connect(m_ui->btnReportColour, &TColourButton::Changed, this,
            [this](TColor colour) { SetColour(0, colour); });
    connect(m_ui->btnFontColour, &TColourButton::Changed, this,
            [this](TColor colour) { SetColour(1, colour); });
    connect(m_ui->btnTestRun, &QPushButton::clicked, this, &TfrmEditReport::TestRun);
    // The dialog closes on OK only when Apply succeeded; a refusal leaves it open with its message
    // shown.
    connect(m_ui->buttons->button(QDialogButtonBox::Ok), &QPushButton::clicked, this, [this] {
        if (Apply())
            QDialog::done(Accepted);
    });
    connect(m_ui->buttons->button(QDialogButtonBox::Apply), &QPushButton::clicked, this,
            [this] { Apply(); });
    // reject reaches the overridden done with Rejected, where unsaved edits are settled.
    connect(m_ui->buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    UpdateControls();
    m_ui->edtName->setFocus();
}

TfrmEditReport::~TfrmEditReport() = default;

void TfrmEditReport::ReadFields(const TVelReport& report)
{
    m_ui->edtName->setText(report.Name());
    // Stored filter types 1 to 3 map to combo indexes 0 to 2; an out-of-range value such as 0
    // shows as index 0.
    m_ui->cboFilterType->setCurrentIndex(std::clamp(report.FilterType(), 1, 3) - 1);
    m_colours[0] = report.Colour(0);
    m_colours[1] = report.Colour(1);
    m_ui->btnReportColour->SetColour(m_colours[0]);
    m_ui->btnFontColour->SetColour(m_colours[1]);
    QCheckBox* const channels[] = {m_ui->chkCh1, m_ui->chkCh2, m_ui->chkCh3, m_ui->chkCh4};
    for (int n = 1; n <= 4; ++n)
        channels[n - 1]->setChecked(report.IsChannelOn(n));
    m_ui->chkSorted->setChecked(report.IsSorted());
    m_ui->cboSortField->setCurrentIndex(std::clamp(report.SortedOnField(), 0, int(sfDateTime)));
    // Ascending is index 1, the inverse of what WriteFields stores.
    m_ui->cboSortOrder->setCurrentIndex(report.SortedAsc() ? 1 : 0);

    m_ui->cboDates->setCurrentIndex(std::clamp(report.MsgByDate(), 0, 3));
    m_ui->dtpFrom->setDate(DateOf(report.MsgDateFrom()));
    m_ui->dtpTo->setDate(DateOf(report.MsgDateTo()));
    m_ui->cboRangeType->setCurrentIndex(std::clamp(report.RangeType(), 0, 3));
    m_ui->edtRangeFrom->setText(QString::number(report.RangeFrom()));
    m_ui->edtRangeTo->setText(QString::number(report.RangeTo()));
    QCheckBox* const levels[] = {m_ui->chkLevelA, m_ui->chkLevelB, m_ui->chkLevelC,
                                 m_ui->chkLevelD};
    for (int bit = 0; bit < 4; ++bit)
        levels[bit]->setChecked(report.PocsagLevels() > 0 && (report.PocsagLevels() >> bit) & 1);
    m_ui->edtSearchText->setText(report.SearchText());
    m_ui->cboSearchType->setCurrentIndex(std::clamp(report.SearchType(), 0, 2));
    m_ui->chkCaseSensitive->setChecked(report.CaseSensitive());
    m_ui->chkPartialMatch->setChecked(report.PartialMatch());
    m_ui->cboLogic->setCurrentIndex(std::clamp(report.LogicOperation(), 0, 2));

    m_ui->chkAutoEnabled->setChecked(report.AutoEnabled());
    // Only arHourly maps to index 1; every other type shows as index 0.
    m_ui->cboAutoType->setCurrentIndex(report.AutoReportType() == arHourly ? 1 : 0);
    m_ui->edtInterval->setText(QString::number(report.AutoInterval()));
    m_ui->tmeAutoTime->setTime(TimeOf(report.AutocreateTime()));
}

void TfrmEditReport::WriteFields(TVelReport& report) const
{
    report.SetName(m_ui->edtName->text().trimmed());
    // The inverse of ReadFields: index 0 to 2 stores filter type 1 to 3.
    report.SetFilterType(m_ui->cboFilterType->currentIndex() + 1);
    report.SetColour(0, m_colours[0]);
    report.SetColour(1, m_colours[1]);
    const QCheckBox* const channels[] = {m_ui->chkCh1, m_ui->chkCh2, m_ui->chkCh3, m_ui->chkCh4};
    // Stored channels 0x13 with only box 2 checked gives 0x10 | 0x2 = 0x12.
    int bits = report.Channels() & ~0xF; // channels beyond the four shown stay as they were
    for (int n = 1; n <= 4; ++n)
        bits |= channels[n - 1]->isChecked() ? 1 << (n - 1) : 0;
    report.SetChannels(bits);
    report.SetFlag(rwIsSorted, m_ui->chkSorted->isChecked());
    report.SetSortedOnField(m_ui->cboSortField->currentIndex());
    report.SetFlag(rwSortedAsc, m_ui->cboSortOrder->currentIndex() == 1);

    report.SetMsgByDate(m_ui->cboDates->currentIndex());
    const QDate from = m_ui->dtpFrom->date();
    const QDate to = m_ui->dtpTo->date();
    // Only the date parts are stored; the times of day of the edits are not used.
    report.SetDates(VelEncodeDate(from.year(), from.month(), from.day()),
                    VelEncodeDate(to.year(), to.month(), to.day()));
    report.SetRangeType(m_ui->cboRangeType->currentIndex());
    const QCheckBox* const levels[] = {m_ui->chkLevelA, m_ui->chkLevelB, m_ui->chkLevelC,
                                       m_ui->chkLevelD};
    int levelBits = 0;
    for (int bit = 0; bit < 4; ++bit)
        levelBits |= levels[bit]->isChecked() ? 1 << bit : 0;
    // Unparsable bounds store 0; Validate refuses them only for the capcode and combo types.
    report.SetCapcodeCriteria(levelBits, WholeNumber(m_ui->edtRangeFrom->text()).value_or(0),
                              WholeNumber(m_ui->edtRangeTo->text()).value_or(0));
    report.SetSearchText(m_ui->edtSearchText->text());
    report.SetSearchType(m_ui->cboSearchType->currentIndex());
    report.SetFlag(rwCaseSensitive, m_ui->chkCaseSensitive->isChecked());
    report.SetFlag(rwPartialMatch, m_ui->chkPartialMatch->isChecked());
    report.SetLogicOperation(m_ui->cboLogic->currentIndex());

    // The stored time of day is kept unless the user changed it (it may hold milliseconds).
    const QTime time = m_ui->tmeAutoTime->time();
    const TDateTime autoTime =
        TimeOf(report.AutocreateTime()) == time ? report.AutocreateTime() : TimeOfDay(time);
    report.SetAutoSchedule(m_ui->chkAutoEnabled->isChecked(), m_ui->cboAutoType->currentIndex(),
                           autoTime, WholeNumber(m_ui->edtInterval->text()).value_or(1));
}

QVariantList TfrmEditReport::Snapshot() const
{
    // The recipients panel tells its own changes.
    const auto own = [this](const QWidget* widget) { return !m_recipients->isAncestorOf(widget); };
    QVariantList values;
    // The values of each widget type are appended in the order findChildren yields them, as they
    // are in m_stored.
    for (const QLineEdit* edit : findChildren<QLineEdit*>()) {
        if (own(edit))
            values << edit->text();
    }
    for (const QComboBox* box : findChildren<QComboBox*>()) {
        if (own(box))
            values << box->currentIndex();
    }
    for (const QCheckBox* box : findChildren<QCheckBox*>()) {
        if (own(box))
            values << box->isChecked();
    }
    for (const QDateTimeEdit* edit : findChildren<QDateTimeEdit*>())
        values << edit->dateTime();
    // The colours live in m_colours rather than in a widget, so they are added separately.
    values << m_colours[0] << m_colours[1];
    return values;
}

bool TfrmEditReport::IsPending() const
{
    // A new report is always pending, even with default fields.
    return !m_report || Snapshot() != m_stored || m_recipients->HasChanges();
}

// Gives the first failing check's message, or an empty string when every check passes.
QString TfrmEditReport::Validate() const
{
    const QString name = m_ui->edtName->text().trimmed();
    if (name.isEmpty())
        return QStringLiteral("Report name cannot be an empty string");
    if (name.size() > kMaxNameLength)
        return QStringLiteral("Report name \"%1\" is longer than %2 characters")
            .arg(name)
            .arg(kMaxNameLength);
    if (!m_ui->chkCh1->isChecked() && !m_ui->chkCh2->isChecked() && !m_ui->chkCh3->isChecked() &&
        !m_ui->chkCh4->isChecked())
        return QStringLiteral("Choose at least one channel for the report");
    // The date order matters only for rdBetween; the other date modes ignore the last date.
    if (m_ui->cboDates->currentIndex() == rdBetween && m_ui->dtpFrom->date() > m_ui->dtpTo->date())
        return QStringLiteral("The first date (%1) must not be after the last date (%2)")
            .arg(m_ui->dtpFrom->text(), m_ui->dtpTo->text());
    const int type = m_ui->cboFilterType->currentIndex() + 1;
    // The capcode bounds are checked only for capcode and combo filters; the last bound only for a
    // range.
    if (type == ftCapcode || type == ftCombo) {
        const std::optional<int> from = WholeNumber(m_ui->edtRangeFrom->text());
        if (!from)
            return QStringLiteral("\"%1\" is not a valid capcode").arg(m_ui->edtRangeFrom->text());
        if (m_ui->cboRangeType->currentIndex() == rtRange) {
            const std::optional<int> to = WholeNumber(m_ui->edtRangeTo->text());
            if (!to)
                return QStringLiteral("\"%1\" is not a valid capcode")
                    .arg(m_ui->edtRangeTo->text());
            // From 200 to 100 is refused; equal bounds are accepted.
            if (*from > *to)
                return QStringLiteral("Capcode range from %1 to %2 is upside down: the first "
                                      "capcode must not be greater than the last")
                    .arg(*from)
                    .arg(*to);
        }
    }
    if ((type == ftText || type == ftCombo) && m_ui->edtSearchText->text().trimmed().isEmpty())
        return QStringLiteral("Search text cannot be an empty string");
    const std::optional<int> interval = WholeNumber(m_ui->edtInterval->text());
    // "0", "1000" and an empty field are all refused.
    if (!interval || *interval < 1 || *interval > kMaxInterval)
        return QStringLiteral("Report interval must be a whole number from 1 to %1")
            .arg(kMaxInterval);
    return QString();
}

bool TfrmEditReport::Apply()
{
    const QString fault = Validate();
    if (!fault.isEmpty()) {
        MessageBoxes().Error(fault);
        return false;
    }
    // The recipients panel's checks run only once the report's own fields pass.
    if (!m_recipients->Validate())
        return false;
    const bool applied = RunEditorAction([this] {
        TVelReports& reports = m_system.Reports();
        TVelReport* report = m_report;
        // What an existing report held, to put back when storing fails.
        std::unique_ptr<TVelReport> before;
        {
            // The fields and recipients are written under the lock; Save runs after the lock is
            // released.
            TWriteLock lock(reports);
            if (report) {
                // A copy of the existing report, so a failed save can put back what it held.
                before = std::make_unique<TVelReport>(report->Id(), &reports);
                before->CopyFrom(*report);
            } else {
                // The new report takes the next free id, the same one the recipients were loaded
                // for in the constructor.
                report = reports.AddNew(reports.NextFreeId());
            }
            WriteFields(*report);
            m_recipients->Apply(report->EmailList());
        }
        try {
            report->Save();
        } catch (const EVelException&) {
            TWriteLock lock(reports);
            if (before) {
                report->CopyFrom(*before);
            } else {
                reports.Remove(report);
            }
            throw;
        }
        // m_report is set only after a successful save, so a new report that fails to save stays
        // unapplied.
        m_report = report;
    });
    if (applied) {
        // Reloading from the saved list resets the panel's baseline, and the new snapshot resets
        // the dialog's.
        m_recipients->Load(m_report->EmailList());
        m_stored = Snapshot();
        setWindowTitle(QStringLiteral("Tarvex - Edit Report"));
        UpdateControls();
    }
    return applied;
}

QString TfrmEditReport::WhatText() const
{
    const QString name = m_ui->edtName->text().trimmed();
    // An existing report whose name field is blank is named by its stored name.
    return QStringLiteral("report \"%1\"")
        .arg(name.isEmpty() && m_report ? m_report->Name() : name);
}

void TfrmEditReport::done(int result)
{
    // Rejected covers Cancel, Escape and closing the window; a false result from
    // SettleUnsavedChanges keeps the dialog open.
    if (result == Rejected) {
        bool saved = false;
        if (!SettleUnsavedChanges(IsPending(), WhatText(), [&] { return saved = Apply(); }))
            return;
        // Edits saved on the way out close the dialog as accepted.
        if (saved)
            result = Accepted;
    }
    QDialog::done(result);
}

void TfrmEditReport::TestRun()
{
    // Pending edits are settled first, so the run uses the report as stored.
    if (!SettleUnsavedChanges(IsPending(), WhatText(), [this] { return Apply(); }))
        return;
    // A new report that was never applied has nothing stored to run.
    if (!m_report)
        return;
    // The label changes only when starting the run succeeded.
    if (RunEditorAction([this] { m_report->RunAndSend(); }))
        m_ui->lblTestRun->setText(
            QStringLiteral("Test run of report \"%1\" started").arg(m_report->Name()));
}

void TfrmEditReport::SetColour(int index, TColor colour)
{
    // Only index 0 (report colour) and 1 (font colour) exist; any other index is ignored.
    if (index != 0 && index != 1)
        return;
    m_colours[index] = colour;
    (index == 0 ? m_ui->btnReportColour : m_ui->btnFontColour)->SetColour(colour);
    UpdateControls();
}

void TfrmEditReport::UpdateControls()
{
    const int type = m_ui->cboFilterType->currentIndex() + 1;
    m_ui->grpCapcode->setEnabled(type == ftCapcode || type == ftCombo);
    m_ui->grpText->setEnabled(type == ftText || type == ftCombo);
    m_ui->cboLogic->setEnabled(type == ftCombo);
    m_ui->lblLogic->setEnabled(type == ftCombo);
    // The last capcode applies only to a range.
    const bool range = m_ui->cboRangeType->currentIndex() == rtRange;
    m_ui->edtRangeTo->setEnabled(range);
    m_ui->lblRangeTo->setEnabled(range);

    const bool automatic = m_ui->chkAutoEnabled->isChecked();
    // An automatic report always reads its last interval: the dates do not count then.
    m_ui->grpDates->setEnabled(!automatic);
    const int dates = m_ui->cboDates->currentIndex();
    // The first date counts unless all messages are read; the last date only for rdBetween.
    m_ui->dtpFrom->setEnabled(dates != rdAllMessages);
    m_ui->dtpTo->setEnabled(dates == rdBetween);
    for (QWidget* w :
         {static_cast<QWidget*>(m_ui->cboAutoType), static_cast<QWidget*>(m_ui->edtInterval),
          static_cast<QWidget*>(m_ui->tmeAutoTime)})
        w->setEnabled(automatic);
    const bool hourly = m_ui->cboAutoType->currentIndex() == arHourly;
    // Only exactly "1" takes the singular unit: "01" reads as plural.
    const bool one = m_ui->edtInterval->text().trimmed() == QStringLiteral("1");
    m_ui->lblIntervalUnit->setText(hourly ? (one ? QStringLiteral("hour") : QStringLiteral("hours"))
                                          : (one ? QStringLiteral("day") : QStringLiteral("days")));
    // The next run comes from the stored report and its schedule, not from the fields being
    // edited.
    const bool scheduled = m_report && m_report->AutoEnabled() && m_report->Schedule().IsActive();
    m_ui->lblNextRun->setText(scheduled ? m_report->Schedule().NextDue().toString(Qt::TextDate)
                                        : QStringLiteral("-"));

    QPalette sample = m_ui->lblColourSample->palette();
    // The sample label shows the report colour as background and the font colour as text, both
    // converted against the dialog's palette.
    sample.setColor(QPalette::Window, ToQColor(m_colours[0], palette()));
    sample.setColor(QPalette::WindowText, ToQColor(m_colours[1], palette()));
    m_ui->lblColourSample->setPalette(sample);
}

} // namespace tarvex
