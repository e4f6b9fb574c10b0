/*
 * Edits the program's filter list: a grid lists the filters, and tab pages show the one selected
 * (m_filter, which may be null). The pages are read into a TFields snapshot and compared with
 * TFields::Of of the filter to detect unsaved changes. ApplyChanges validates the snapshot, then,
 * under the list's write lock, changes the filter's kind, writes the snapshot into it and saves
 * it. Choosing another row, making a new filter or closing first settles pending changes. A filter
 * still new when the user leaves it is removed, except the one the dialog was opened on (m_start),
 * whose stored state StartKept reports to the FilterEditor command.
 */
#include "ui/filtereditor.h"

#include "core/exceptions.h"
#include "core/messageboxes.h"
#include "core/textutils.h"
#include "filtering/editmsg.h"
#include "filtering/filter.h"
#include "filtering/filterrules.h"
#include "filtering/occurrence.h"
#include "filtering/popalert.h"
#include "notify/formatstring.h"
#include "system/velsystem.h"
#include "ui/editordialogs.h"
#include "ui/editorsupport.h"
#include "ui/formattestform.h"
#include "ui/formposition.h"
#include "ui/objectgrids.h"
#include "ui/recipientspanel.h"
#include "ui_filtereditor.h"

#include <QApplication>
#include <QCloseEvent>
#include <QPointer>
#include <QRegularExpressionValidator>
#include <algorithm>
#include <climits>

namespace tarvex {

namespace {

// Only digits reach the capcode boxes; the range is checked on Apply.
QValidator* DigitsOnly(QObject* parent)
{
    // Zero to ten digits are allowed, so an empty or partly typed box is accepted while typing;
    // the number and its range are checked by Validate on Apply.
    return new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,10}")),
                                           parent);
}

// Gives the tag names of a hit while no filter is shown.
class THitTagNames : public TTagSource {
public:
    // No tag has a value here: known is always false and the value is empty, and only the names
    // are of use.
    QString TagValue(const QString&, bool& known) const override
    {
        known = false;
        return QString();
    }
    // The names are the message's field names, the same list the occurrence tag combo offers.
    QStringList TagNames() const override { return TVelMessage::FieldNameList(); }
};

// Runs the text through the same TEditMsg parser the filter uses, so ReadPages holds the parts in
// the stored form and the comparison in HasChanges is made on parsed values, not on the raw text.
QList<int> PartsOf(const QString& text)
{
    TEditMsg parse;
    parse.SetUseParts(text);
    return parse.UseParts();
}

} // namespace

// Everything the pages edit besides the popup and the recipients, as the filter holds it.
struct TfrmEditFilter::TFields {
    QString Name;
    int Type = ftCapcode;
    bool Enabled = false;
    int Channels = 0;
    TColor FilterColor = 0;
    TColor TextColor = 0;
    bool AlertSoundOn = false;
    QString SoundFile;
    bool Email = false;
    bool Page = false;
    bool SMS = false;

    int RangeType = rtSingle;
    QString From;
    QString To;
    int PocsagLevels = 0;
    int LogicOperation = loAnd;
    QString SearchText;
    int SearchType = 0;
    bool CaseSensitive = false;
    bool PartialMatch = false;

    bool Parse = false;
    QChar ParseChar = QLatin1Char(',');
    QList<int> UseParts;
    QString ConcatStr;
    bool Modify = false;
    QString ReplaceWhat;
    QString ReplaceWith;
    bool UseCase = false;
    bool DeleteChars = false;
    int DeleteNoOfChar = 0;
    int DeletePos = dpFirst;

    bool Occurrence = false;
    int OccurrenceCount = 0;
    int Hours = 0;
    int Minutes = 0;
    bool OccEmail = false;
    bool OccPage = false;
    bool OccSms = false;
    bool OccPopup = false;
    bool UseUniqueMsg = true;
    QString OccSubject;
    QString OccFormat;

    // The defaulted equality compares every member. A member added here must also be set by both
    // Of and ReadPages; otherwise it stays at its default on both sides and never shows as a
    // change.
    bool operator==(const TFields&) const = default;

    static TFields Of(const TVelFilter& filter)
    {
        TFields f;
        f.Name = filter.Name();
        f.Type = filter.FilterType();
        f.Enabled = filter.Enabled();
        // Only the four low bits map to the four channel boxes; WriteFilter keeps any higher bits
        // of the filter.
        f.Channels = filter.Channels() & 0xF;
        f.FilterColor = filter.FilterColor();
        f.TextColor = filter.TextColor();
        f.AlertSoundOn = filter.AlertSoundOn();
        f.SoundFile = filter.SoundFile();
        f.Email = filter.Email();
        f.Page = filter.Page();
        f.SMS = filter.SMS();
        f.RangeType = filter.RangeType();
        // The range ends become text so they compare with the raw text of the edit boxes. For
        // example, RangeFrom 1234567 gives "1234567", so typing "01234567" counts as a change.
        f.From = QString::number(filter.RangeFrom());
        f.To = QString::number(filter.RangeTo());
        // Four bits, one for each of the level boxes A to D, masked as the channels are.
        f.PocsagLevels = filter.PocsagLevels() & 0xF;
        f.LogicOperation = filter.LogicOperation();
        f.SearchText = filter.SearchText();
        f.SearchType = filter.SearchType();
        f.CaseSensitive = filter.CaseSensitive();
        f.PartialMatch = filter.PartialMatch();
        const TEditMsg& edit = filter.EditMsg();
        f.Parse = edit.ParseEnabled();
        f.ParseChar = edit.ParseChar();
        f.UseParts = edit.UseParts();
        f.ConcatStr = edit.ConcatStr();
        f.Modify = edit.ModifyEnabled();
        f.ReplaceWhat = edit.ReplaceWhat();
        f.ReplaceWith = edit.ReplaceWith();
        f.UseCase = edit.UseCase();
        f.DeleteChars = edit.DeleteEnabled();
        f.DeleteNoOfChar = edit.DeleteNoOfChar();
        f.DeletePos = edit.DeletePos();
        const TOccurrence& occurrence = filter.OccurrenceSettings();
        f.Occurrence = filter.Occurrence();
        f.OccurrenceCount = occurrence.OccurrenceCount();
        // The stored interval is split into hours and minutes to match the two spin boxes.
        occurrence.GetIntervalHoursMinutes(f.Hours, f.Minutes);
        f.OccEmail = occurrence.EmailEnabled();
        f.OccPage = occurrence.PageEnabled();
        f.OccSms = occurrence.SmsEnabled();
        f.OccPopup = occurrence.PopupEnabled();
        f.UseUniqueMsg = occurrence.UseUniqueMsg();
        f.OccSubject = occurrence.EmailSubject();
        f.OccFormat = occurrence.FormatStr();
        return f;
    }
};

// m_startStored starts true only when a starting filter is given and it is not new; ApplyChanges
// can later set it, and StartKept reads it.
TfrmEditFilter::TfrmEditFilter(QWidget* parent, TVelFilters& filters, TDataAccess* db,
                               TVelFilter* start)
    : QDialog(parent), m_ui(std::make_unique<Ui::TfrmEditFilter>()), m_filters(filters),
      m_grid(nullptr), m_start(start), m_startStored(start && !start->IsNew())
{
    m_ui->setupUi(this);
    RememberPosition(this);
    setWindowTitle(QString::fromLatin1(AppTitle) + QStringLiteral(" - Filters"));

    auto* gridLayout = new QVBoxLayout(m_ui->gridHost);
    gridLayout->setContentsMargins(0, 0, 0, 0);
    // The grid lists m_filters and reports each row choice through RowSelected, which RowChosen
    // turns into ShowFilter.
    m_grid = new TFilterGrid(m_ui->gridHost, db);
    m_grid->setObjectName(QStringLiteral("grdFilters"));
    gridLayout->addWidget(m_grid);
    m_grid->SetList(&m_filters);
    m_grid->Reload();
    connect(m_grid, &TVelGrid::RowSelected, this, &TfrmEditFilter::RowChosen);

    m_ui->edtFrom->setValidator(DigitsOnly(this));
    m_ui->edtTo->setValidator(DigitsOnly(this));
    m_ui->spnOccHours->setRange(0, 720);
    // The minutes allow -1 and 60 only so that the handler below sees a step past either end; it
    // replaces both values at once.
    m_ui->spnOccMinutes->setRange(-1, 60);
    // Stepping past either end of the minutes carries into the hours.
    connect(m_ui->spnOccMinutes, &QSpinBox::valueChanged, this, [this](int minutes) {
        QSpinBox* hours = m_ui->spnOccHours;
        if (minutes == 60) {
            // For example, 2 h 59 min stepped up reads 60, so it becomes 3 h 0 min. At the hours
            // maximum of 720 it falls back to 59 min and the hours stay.
            const bool carry = hours->value() < hours->maximum();
            if (carry)
                hours->setValue(hours->value() + 1);
            m_ui->spnOccMinutes->setValue(carry ? 0 : 59);
        } else if (minutes == -1) {
            // For example, 3 h 0 min stepped down reads -1, so it becomes 2 h 59 min. At 0 h it
            // stays at 0 min.
            const bool borrow = hours->value() > 0;
            if (borrow)
                hours->setValue(hours->value() - 1);
            m_ui->spnOccMinutes->setValue(borrow ? 59 : 0);
        }
    });

    // Each panel asks for a tag source for a word. With a filter shown, it gets a sample hit of
    // that filter under the name as typed (trimmed); without one, it gets only the tag names.
    const auto preview = [this](const QString& word) -> std::unique_ptr<TTagSource> {
        if (!m_filter)
            return std::make_unique<THitTagNames>();
        return std::make_unique<TSampleHit>(*m_filter, word, m_ui->edtName->text().trimmed());
    };
    // The tag names are the same for every hit; a stand-in gives them before a filter is shown.
    m_ui->popupPanel->Setup(okFilter, preview);
    m_ui->emailPanel->Setup(omkEmail, okFilter, preview);
    m_ui->pagerPanel->Setup(omkPage, okFilter, preview);
    m_ui->mobilePanel->Setup(omkSMS, okFilter, preview);
    m_ui->cmbOccTags->addItems(TVelMessage::FieldNameList());

    // A change of kind may swap the default colours (see KindChosen); the other boxes only change
    // which widgets are enabled.
    connect(m_ui->cmbType, &QComboBox::currentIndexChanged, this, &TfrmEditFilter::KindChosen);
    connect(m_ui->cmbRangeType, &QComboBox::currentIndexChanged, this,
            &TfrmEditFilter::UpdateState);
    for (QCheckBox* box : {m_ui->chkSound, m_ui->chkParse, m_ui->chkReplace, m_ui->chkDelete,
                           m_ui->chkOccurrence, m_ui->chkEmail, m_ui->chkPage, m_ui->chkSMS})
        connect(box, &QCheckBox::toggled, this, &TfrmEditFilter::UpdateState);
    connect(m_ui->rbOther, &QRadioButton::toggled, this, &TfrmEditFilter::UpdateState);
    connect(m_ui->btnOccInsertTag, &QPushButton::clicked, this,
            &TfrmEditFilter::InsertOccurrenceTag);
    connect(m_ui->btnNew, &QPushButton::clicked, this, [this] { NewFilter(); });
    connect(m_ui->btnDelete, &QPushButton::clicked, this, [this] { DeleteFilter(); });
    connect(m_ui->btnView, &QPushButton::clicked, this, &TfrmEditFilter::ShowSummary);
    m_ui->btnView->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_V));
    // Ok closes only after a successful apply and sets m_closing, so done does not ask about
    // changes again. Apply keeps the dialog open, and any other button rejects, which done turns
    // into the unsaved-changes question.
    connect(m_ui->buttons, &QDialogButtonBox::clicked, this, [this](QAbstractButton* button) {
        switch (m_ui->buttons->standardButton(button)) {
        case QDialogButtonBox::Ok:
            if (ApplyChanges()) {
                m_closing = true;
                accept();
            }
            break;
        case QDialogButtonBox::Apply:
            ApplyChanges();
            break;
        default:
            reject();
        }
    });

    // The dialog opens on the given filter, else on Filter(0). The rest of the dialog allows
    // m_filter to be null, in which case the pages are disabled.
    m_filter = start ? start : m_filters.Filter(0);
    // FillGrid selects the row with the grid's signals blocked; LoadPages then fills the boxes
    // with m_loading set.
    FillGrid();
    LoadPages();
}

TfrmEditFilter::~TfrmEditFilter() = default;

// Combo indexes 0 to 2 give kinds 1 to 3; LoadPages clamps the stored kind into that range before
// choosing the index.
int TfrmEditFilter::ShownType() const
{
    return m_ui->cmbType->currentIndex() + 1;
}

// Builds a snapshot from the widgets with the same members TFields::Of fills, so the two can be
// compared member by member.
TfrmEditFilter::TFields TfrmEditFilter::ReadPages() const
{
    TFields f;
    f.Name = m_ui->edtName->text().trimmed();
    f.Type = ShownType();
    f.Enabled = m_ui->chkFilterOn->isChecked();
    const QCheckBox* channels[] = {m_ui->chkChannel1, m_ui->chkChannel2, m_ui->chkChannel3,
                                   m_ui->chkChannel4};
    for (int i = 0; i < 4; ++i)
        f.Channels |= channels[i]->isChecked() ? 1 << i : 0;
    f.FilterColor = m_ui->btnFilterColour->Colour();
    f.TextColor = m_ui->btnTextColour->Colour();
    f.AlertSoundOn = m_ui->chkSound->isChecked();
    f.SoundFile = m_ui->wavSound->File();
    f.Email = m_ui->chkEmail->isChecked();
    f.Page = m_ui->chkPage->isChecked();
    f.SMS = m_ui->chkSMS->isChecked();

    // The combo index is taken as the stored value itself, as it is for the logic, the search type
    // and the delete position below.
    f.RangeType = m_ui->cmbRangeType->currentIndex();
    f.From = m_ui->edtFrom->text();
    f.To = m_ui->edtTo->text();
    const QCheckBox* levels[] = {m_ui->chkLevelA, m_ui->chkLevelB, m_ui->chkLevelC,
                                 m_ui->chkLevelD};
    for (int i = 0; i < 4; ++i)
        f.PocsagLevels |= levels[i]->isChecked() ? 1 << i : 0;
    f.LogicOperation = m_ui->cmbLogic->currentIndex();
    f.SearchText = m_ui->edtSearchText->text();
    f.SearchType = m_ui->cmbSearchType->currentIndex();
    f.CaseSensitive = m_ui->chkCaseSensitive->isChecked();
    f.PartialMatch = m_ui->chkPartialMatch->isChecked();

    f.Parse = m_ui->chkParse->isChecked();
    // Spaces gives ' ' and Other with text gives its first character; any other case, including
    // Other left empty, falls back to ','.
    if (m_ui->rbSpaces->isChecked())
        f.ParseChar = QLatin1Char(' ');
    else if (m_ui->rbOther->isChecked() && !m_ui->edtOtherChar->text().isEmpty())
        f.ParseChar = m_ui->edtOtherChar->text().at(0);
    else
        f.ParseChar = QLatin1Char(',');
    // Parsed now, so that parts written in different ways but parsing alike do not count as a
    // change.
    f.UseParts = PartsOf(m_ui->edtUseParts->text());
    f.ConcatStr = m_ui->edtConcat->text();
    f.Modify = m_ui->chkReplace->isChecked();
    f.ReplaceWhat = m_ui->edtReplaceWhat->text();
    f.ReplaceWith = m_ui->edtReplaceWith->text();
    f.UseCase = m_ui->chkUseCase->isChecked();
    f.DeleteChars = m_ui->chkDelete->isChecked();
    f.DeleteNoOfChar = m_ui->spnDeleteCount->value();
    f.DeletePos = m_ui->cmbDeletePos->currentIndex();

    f.Occurrence = m_ui->chkOccurrence->isChecked();
    f.OccurrenceCount = m_ui->spnOccCount->value();
    f.Hours = m_ui->spnOccHours->value();
    f.Minutes = m_ui->spnOccMinutes->value();
    f.OccEmail = m_ui->chkOccEmail->isChecked();
    f.OccPage = m_ui->chkOccPage->isChecked();
    f.OccSms = m_ui->chkOccSms->isChecked();
    f.OccPopup = m_ui->chkOccPopup->isChecked();
    f.UseUniqueMsg = m_ui->chkUseUnique->isChecked();
    f.OccSubject = m_ui->edtOccSubject->text();
    // The format is converted back from the editor's form, as LoadPages converts it into that
    // form.
    f.OccFormat = FormatFromEditor(m_ui->txtOccFormat->toPlainText());
    return f;
}

// m_loading stops KindChosen and RowChosen from reacting to the widget changes made here;
// UpdateState runs once more at the end, after everything is filled.
void TfrmEditFilter::LoadPages()
{
    m_loading = true;
    // With no filter shown, the pages are filled from a default TFields, so no values of an
    // earlier filter stay in the boxes.
    const TFields f = m_filter ? TFields::Of(*m_filter) : TFields();
    m_ui->edtName->setText(f.Name);
    // An out-of-range kind is clamped: a stored 0 shows as the first entry and a 7 as the third.
    m_ui->cmbType->setCurrentIndex(std::clamp(f.Type, 1, 3) - 1);
    // m_shownType is the kind that KindChosen compares with when the user picks another kind.
    m_shownType = ShownType();
    m_ui->chkFilterOn->setChecked(f.Enabled);
    QCheckBox* channels[] = {m_ui->chkChannel1, m_ui->chkChannel2, m_ui->chkChannel3,
                             m_ui->chkChannel4};
    for (int i = 0; i < 4; ++i)
        channels[i]->setChecked(f.Channels & (1 << i));
    m_ui->btnFilterColour->SetColour(f.FilterColor);
    m_ui->btnTextColour->SetColour(f.TextColor);
    m_ui->chkSound->setChecked(f.AlertSoundOn);
    m_ui->wavSound->Load(f.SoundFile);
    m_ui->chkEmail->setChecked(f.Email);
    m_ui->chkPage->setChecked(f.Page);
    m_ui->chkSMS->setChecked(f.SMS);

    m_ui->cmbRangeType->setCurrentIndex(std::clamp(f.RangeType, 0, 3));
    m_ui->edtFrom->setText(f.From);
    m_ui->edtTo->setText(f.To);
    QCheckBox* levels[] = {m_ui->chkLevelA, m_ui->chkLevelB, m_ui->chkLevelC, m_ui->chkLevelD};
    for (int i = 0; i < 4; ++i)
        levels[i]->setChecked(f.PocsagLevels & (1 << i));
    m_ui->cmbLogic->setCurrentIndex(std::clamp(f.LogicOperation, 0, 2));
    m_ui->edtSearchText->setText(f.SearchText);
    m_ui->cmbSearchType->setCurrentIndex(std::clamp(f.SearchType, 0, 2));
    m_ui->chkCaseSensitive->setChecked(f.CaseSensitive);
    m_ui->chkPartialMatch->setChecked(f.PartialMatch);

    m_ui->chkParse->setChecked(f.Parse);
    m_ui->rbSpaces->setChecked(f.ParseChar == QLatin1Char(' '));
    m_ui->rbCommas->setChecked(f.ParseChar == QLatin1Char(','));
    // Other is chosen for any character but space or comma; its box shows that character, and
    // stays empty for a null character.
    m_ui->rbOther->setChecked(f.ParseChar != QLatin1Char(' ') && f.ParseChar != QLatin1Char(','));
    m_ui->edtOtherChar->setText(
        m_ui->rbOther->isChecked() && !f.ParseChar.isNull() ? QString(f.ParseChar) : QString());
    QStringList parts;
    for (int part : f.UseParts)
        parts << QString::number(part);
    // The parts are shown joined by ", ", so parts 1 and 3 show as "1, 3".
    m_ui->edtUseParts->setText(parts.join(QStringLiteral(", ")));
    m_ui->edtConcat->setText(f.ConcatStr);
    m_ui->chkReplace->setChecked(f.Modify);
    m_ui->edtReplaceWhat->setText(f.ReplaceWhat);
    m_ui->edtReplaceWith->setText(f.ReplaceWith);
    m_ui->chkUseCase->setChecked(f.UseCase);
    m_ui->chkDelete->setChecked(f.DeleteChars);
    m_ui->spnDeleteCount->setValue(f.DeleteNoOfChar);
    m_ui->cmbDeletePos->setCurrentIndex(std::clamp(f.DeletePos, 0, 2));

    m_ui->chkOccurrence->setChecked(f.Occurrence);
    m_ui->spnOccCount->setValue(f.OccurrenceCount);
    m_ui->spnOccHours->setValue(f.Hours);
    m_ui->spnOccMinutes->setValue(f.Minutes);
    m_ui->chkOccEmail->setChecked(f.OccEmail);
    m_ui->chkOccPage->setChecked(f.OccPage);
    m_ui->chkOccSms->setChecked(f.OccSms);
    m_ui->chkOccPopup->setChecked(f.OccPopup);
    m_ui->chkUseUnique->setChecked(f.UseUniqueMsg);
    m_ui->edtOccSubject->setText(f.OccSubject);
    m_ui->txtOccFormat->setPlainText(FormatToEditor(f.OccFormat));

    // Panels are loaded only when a filter is shown; otherwise they keep what they last held.
    if (m_filter) {
        m_ui->popupPanel->Load(m_filter->PopAlert());
        m_ui->emailPanel->Load(m_filter->EmailList());
        m_ui->pagerPanel->Load(m_filter->PageList());
        m_ui->mobilePanel->Load(m_filter->SMSList());
    }
    m_loading = false;
    UpdateState();
}

// Only enables and disables widgets. It reads m_filter only to know whether a filter is shown, so
// it can run at any time, including during LoadPages.
void TfrmEditFilter::UpdateState()
{
    const bool shown = m_filter != nullptr;
    m_ui->tabPages->setEnabled(shown);
    m_ui->btnDelete->setEnabled(shown);
    m_ui->btnView->setEnabled(shown);
    if (QPushButton* apply = m_ui->buttons->button(QDialogButtonBox::Apply))
        apply->setEnabled(shown);
    const int type = ShownType();
    // Capcode criteria are off only for text filters and text criteria only for capcode filters;
    // the logic operation is on only for the combo kind, which uses both.
    m_ui->grpCapcode->setEnabled(type != ftText);
    m_ui->grpText->setEnabled(type != ftCapcode);
    m_ui->grpLogic->setEnabled(type == ftCombo);
    m_ui->edtTo->setEnabled(m_ui->cmbRangeType->currentIndex() == rtRange);
    m_ui->wavSound->setEnabled(m_ui->chkSound->isChecked());
    for (QWidget* w :
         {static_cast<QWidget*>(m_ui->rbSpaces), static_cast<QWidget*>(m_ui->rbCommas),
          static_cast<QWidget*>(m_ui->rbOther), static_cast<QWidget*>(m_ui->edtUseParts),
          static_cast<QWidget*>(m_ui->edtConcat)})
        w->setEnabled(m_ui->chkParse->isChecked());
    m_ui->edtOtherChar->setEnabled(m_ui->chkParse->isChecked() && m_ui->rbOther->isChecked());
    for (QWidget* w :
         {static_cast<QWidget*>(m_ui->edtReplaceWhat), static_cast<QWidget*>(m_ui->edtReplaceWith),
          static_cast<QWidget*>(m_ui->chkUseCase)})
        w->setEnabled(m_ui->chkReplace->isChecked());
    m_ui->spnDeleteCount->setEnabled(m_ui->chkDelete->isChecked());
    m_ui->cmbDeletePos->setEnabled(m_ui->chkDelete->isChecked());
    // Each direct child of the traffic page except its own check box follows that box; deeper
    // widgets follow through their parents.
    for (QWidget* w : m_ui->tabTraffic->findChildren<QWidget*>()) {
        if (w != m_ui->chkOccurrence && w->parent() == m_ui->tabTraffic)
            w->setEnabled(m_ui->chkOccurrence->isChecked());
    }
    m_ui->emailPanel->setEnabled(m_ui->chkEmail->isChecked());
    m_ui->pagerPanel->setEnabled(m_ui->chkPage->isChecked());
    m_ui->mobilePanel->setEnabled(m_ui->chkSMS->isChecked());
}

void TfrmEditFilter::KindChosen(int)
{
    if (m_loading)
        return;
    // A filter that still wears its kind's default colours takes those of the new kind, as
    // the change of kind itself does.
    const int previous = m_shownType;
    const int type = ShownType();
    // For example, a filter still in the default colours of its old kind gets the new kind's
    // defaults; if the user picked any other colour, both colours stay.
    if (m_ui->btnFilterColour->Colour() == TVelFilter::DefaultFilterColour(previous, &m_filters) &&
        m_ui->btnTextColour->Colour() == TVelFilter::DefaultTextColour(previous, &m_filters)) {
        m_ui->btnFilterColour->SetColour(TVelFilter::DefaultFilterColour(type, &m_filters));
        m_ui->btnTextColour->SetColour(TVelFilter::DefaultTextColour(type, &m_filters));
    }
    // Updated on every change, so the next change is compared with this kind's defaults.
    m_shownType = type;
    UpdateState();
}

// A new filter counts as changed even when its pages are untouched, so leaving it asks first; each
// panel reports its own changes.
bool TfrmEditFilter::HasChanges() const
{
    if (!m_filter)
        return false;
    return m_filter->IsNew() || !(ReadPages() == TFields::Of(*m_filter)) ||
           m_ui->popupPanel->HasChanges() || m_ui->emailPanel->HasChanges() ||
           m_ui->pagerPanel->HasChanges() || m_ui->mobilePanel->HasChanges();
}

// Walks up from the field to the tab page that holds it, shows that page, the error and then the
// field with focus. It returns false so Validate can return its result directly.
bool TfrmEditFilter::Refuse(QWidget* field, const QString& text)
{
    for (QWidget* w = field; w; w = w->parentWidget()) {
        const int page = m_ui->tabPages->indexOf(w);
        if (page >= 0) {
            m_ui->tabPages->setCurrentIndex(page);
            break;
        }
    }
    MessageBoxes().Error(text);
    field->setFocus();
    return false;
}

// Checks in page order and stops at the first problem. Capcodes are checked only for kinds that
// use them, and the search text only for kinds that use it.
bool TfrmEditFilter::Validate(const TFields& f)
{
    if (const QString problem = TFilterRules::CheckName(f.Name, m_filters, m_filter);
        !problem.isEmpty())
        return Refuse(m_ui->edtName, problem);
    if (f.Type != ftText) {
        int from = 0;
        int to = 0;
        if (!TFilterRules::ParseCapcode(f.From, from))
            return Refuse(m_ui->edtFrom, TFilterRules::CapcodeRangeText());
        if (f.RangeType == rtRange) {
            if (!TFilterRules::ParseCapcode(f.To, to))
                return Refuse(m_ui->edtTo, TFilterRules::CapcodeRangeText());
            // For example, a range from 2000 to 1000 is refused, with the end box focused.
            if (from > to)
                return Refuse(m_ui->edtTo,
                              QStringLiteral("The capcode range from %1 to %2 ends before it "
                                             "starts")
                                  .arg(from)
                                  .arg(to));
        }
    }
    // A search text made only of spaces counts as empty.
    if (f.Type != ftCapcode && f.SearchText.trimmed().isEmpty())
        return Refuse(m_ui->edtSearchText,
                      QStringLiteral("The search text cannot be empty: it would never match"));
    if (f.AlertSoundOn) {
        // The panels report their own problems, so the page each one is on is shown before it is
        // checked.
        m_ui->tabPages->setCurrentWidget(m_ui->tabGeneral);
        if (!m_ui->wavSound->Validate())
            return false;
    }
    m_ui->tabPages->setCurrentWidget(m_ui->tabPopup);
    if (!m_ui->popupPanel->Validate())
        return false;
    for (auto [panel, page] :
         {std::pair{m_ui->emailPanel, m_ui->tabEmail}, std::pair{m_ui->pagerPanel, m_ui->tabPager},
          std::pair{m_ui->mobilePanel, m_ui->tabMobile}}) {
        m_ui->tabPages->setCurrentWidget(page);
        if (!panel->Validate())
            return false;
    }
    return true;
}

// Copies a validated snapshot into the filter. ApplyChanges calls it inside its write lock, after
// the change of kind.
void TfrmEditFilter::WriteFilter(TVelFilter& filter, const TFields& f) const
{
    filter.SetName(f.Name);
    filter.SetFlag(fsEnabled, f.Enabled);
    // Only the four low channel bits are replaced; any higher bits of the filter are kept.
    filter.SetChannels((filter.Channels() & ~0xF) | f.Channels);
    filter.SetColour(0, f.FilterColor);
    filter.SetColour(1, f.TextColor);
    // The sound file is handled apart from its flag: an empty name never clears the stored one,
    // and a name that differs only in letter case is not written.
    filter.SetFlag(fsAlertSoundOn, f.AlertSoundOn);
    // The file passed its checks when it was chosen or on Validate; an unusable file of a
    // filter whose sound is off is left as it is.
    if (!f.SoundFile.isEmpty() && f.SoundFile.compare(filter.SoundFile(), Qt::CaseInsensitive))
        filter.SetSoundFile(f.SoundFile);
    filter.SetFlag(fsEmail, f.Email);
    filter.SetFlag(fsPage, f.Page);
    filter.SetFlag(fsSMS, f.SMS);

    // The criteria of the other kinds stay as they are, like a change of kind keeps them.
    if (f.Type != ftText) {
        // to starts from the filter's own end, so a single capcode keeps its stored end. The parse
        // results are not checked here because Validate has already accepted them.
        int from = 0;
        int to = filter.RangeTo();
        TFilterRules::ParseCapcode(f.From, from);
        if (f.RangeType == rtRange)
            TFilterRules::ParseCapcode(f.To, to);
        filter.SetRangeType(f.RangeType);
        filter.SetCapcodeCriteria(f.PocsagLevels, from, to);
    }
    // Text criteria are written only for kinds that use them; the capcode kind leaves them as they
    // are.
    if (f.Type != ftCapcode) {
        filter.SetSearchText(f.SearchText);
        filter.SetSearchType(f.SearchType);
        filter.SetFlag(fsCaseSensitive, f.CaseSensitive);
        filter.SetFlag(fsPartialMatch, f.PartialMatch);
    }
    // The logic operation is written only for the combo kind.
    if (f.Type == ftCombo)
        filter.SetLogicOperation(f.LogicOperation);

    TEditMsg& edit = filter.EditMsg();
    edit.SetFlag(TEditMsg::efParse, f.Parse);
    edit.SetFlag(TEditMsg::efModify, f.Modify);
    edit.SetFlag(TEditMsg::efDelete, f.DeleteChars);
    edit.SetFlag(TEditMsg::efUseCase, f.UseCase);
    edit.SetParseChar(f.ParseChar);
    // The parts are set from the box's text, not from f.UseParts, and are parsed again by
    // SetUseParts.
    edit.SetUseParts(m_ui->edtUseParts->text());
    edit.SetText(TEditMsg::etReplaceWhat, f.ReplaceWhat);
    edit.SetText(TEditMsg::etReplaceWith, f.ReplaceWith);
    edit.SetText(TEditMsg::etConcatStr, f.ConcatStr);
    edit.SetDeleteNoOfChar(f.DeleteNoOfChar);
    // The combo index, 0 to 2, is stored as an unsigned char.
    edit.SetDeletePos(static_cast<unsigned char>(f.DeletePos));

    filter.SetOccurrence(f.Occurrence);
    TOccurrence& occurrence = filter.OccurrenceSettings();
    occurrence.SetCount(f.OccurrenceCount);
    occurrence.SetIntervalHoursMinutes(f.Hours, f.Minutes);
    occurrence.SetFlag(TOccurrence::ofEmail, f.OccEmail);
    occurrence.SetFlag(TOccurrence::ofPage, f.OccPage);
    occurrence.SetFlag(TOccurrence::ofSms, f.OccSms);
    occurrence.SetFlag(TOccurrence::ofPopup, f.OccPopup);
    occurrence.SetFlag(TOccurrence::ofUseUniqueMsg, f.UseUniqueMsg);
    occurrence.SetEmailSubject(f.OccSubject);
    occurrence.SetFormatStr(f.OccFormat);

    // The panels write their own parts into the filter last.
    m_ui->popupPanel->Apply(filter.PopAlert());
    m_ui->emailPanel->Apply(filter.EmailList());
    m_ui->pagerPanel->Apply(filter.PageList());
    m_ui->mobilePanel->Apply(filter.SMSList());
}

// Returns false with no filter shown, on a validation problem, or when the store fails; a system
// error goes to the error box through RunEditorAction.
bool TfrmEditFilter::ApplyChanges()
{
    if (!m_filter)
        return false;
    const TFields fields = ReadPages();
    // Validate switches tabs while it checks; after success, the page the user was on is shown
    // again.
    const int page = m_ui->tabPages->currentIndex();
    if (!Validate(fields))
        return false;
    m_ui->tabPages->setCurrentIndex(page);
    // Read before the write so that m_start can follow, afterwards, whatever m_filter holds after
    // ChangeType.
    const bool wasStart = m_filter == m_start;
    const bool stored = RunEditorAction([&] {
        // The change of kind, the write and the save all happen while the list's write lock is
        // held.
        TWriteLock lock(m_filters);
        m_filters.ChangeType(m_filter, fields.Type);
        WriteFilter(*m_filter, fields);
        m_filter->Save();
    });
    if (wasStart) {
        m_start = m_filter;
        // Once the starting filter has been stored, m_startStored stays true.
        m_startStored = m_startStored || !m_filter->IsNew();
    }
    // The grid is refilled even after a failure; the pages are reloaded only after a successful
    // save, so a failed apply keeps what the user typed.
    FillGrid();
    if (stored)
        LoadPages();
    return stored;
}

// True when nothing is pending, including when no filter is shown. Yes applies the changes, and a
// failed apply counts as staying.
bool TfrmEditFilter::SettleChanges()
{
    if (!HasChanges())
        return true; // there may be no filter shown
    return SettleUnsavedChanges(true, QStringLiteral("filter \"%1\"").arg(m_filter->Name()),
                                [this] { return ApplyChanges(); });
}

// Returns false when the user stays; the grid is then refilled, so its selection goes back to the
// filter still shown.
bool TfrmEditFilter::ShowFilter(TVelFilter* filter)
{
    if (filter == m_filter)
        return true;
    if (!SettleChanges()) {
        FillGrid();
        return false;
    }
    // A filter never stored that the user left goes again.
    if (m_filter && m_filter->IsNew() && m_filter != m_start) {
        // Removed under the write lock, before m_filter moves on; the starting filter is never
        // removed here.
        TWriteLock lock(m_filters);
        m_filters.Remove(m_filter);
    }
    m_filter = filter;
    FillGrid();
    LoadPages();
    return true;
}

// Settles changes first, then adds a capcode filter under the next free id and saves it at once.
bool TfrmEditFilter::NewFilter()
{
    if (!SettleChanges())
        return false;
    TVelFilter* created = nullptr;
    const bool made = RunEditorAction([&] {
        TWriteLock lock(m_filters);
        created = m_filters.AddNew(m_filters.NextFreeId(), ftCapcode);
        // If that first save throws, the filter is removed from the list again before the error
        // reaches RunEditorAction, so no filter that was never saved stays behind.
        try {
            created->Save();
        } catch (...) {
            m_filters.Remove(created);
            created = nullptr;
            throw;
        }
    });
    if (!made)
        return false;
    m_filter = created;
    FillGrid();
    LoadPages();
    // The name is selected with focus, so typing replaces it.
    m_ui->tabPages->setCurrentWidget(m_ui->tabGeneral);
    m_ui->edtName->setFocus();
    m_ui->edtName->selectAll();
    return true;
}

// Returns false with no filter shown, when the user declines, or when the delete fails.
bool TfrmEditFilter::DeleteFilter()
{
    if (!m_filter)
        return false;
    // Asked before the lock is taken: the pipeline keeps running while the box is open.
    if (!ConfirmDeleteOf(*m_filter))
        return false;
    const bool deleted = RunEditorAction([&] {
        TWriteLock lock(m_filters);
        // Deleting the starting filter clears m_start, so StartKept then gives true and done has
        // no start to spare.
        if (m_filter == m_start)
            m_start = nullptr;
        m_filters.Delete(m_filter, false);
    });
    if (!deleted)
        return false;
    // The first filter is shown next without any question, because the deleted one has nothing
    // left to settle.
    m_filter = m_filters.Filter(0);
    FillGrid();
    LoadPages();
    return true;
}

// Shows the filter's own description in a separate modeless window.
void TfrmEditFilter::ShowSummary()
{
    if (!m_filter)
        return;
    QStringList lines;
    m_filter->Describe(lines);
    QStringList shown;
    SplitLines(JoinLines(lines), shown);
    auto* summary = new TfrmFormatTest(
        this, QStringLiteral("Selected %1 Summary").arg(SentenceCase(m_filter->TypeName())), shown);
    summary->SetTextLabel(QString());
    // The summary window deletes itself when closed, so each click opens a new one owned by the
    // dialog.
    summary->setAttribute(Qt::WA_DeleteOnClose);
    summary->show();
}

// True with no starting filter (none given, or deleted here); otherwise true when that filter was
// stored before the dialog opened or during it.
bool TfrmEditFilter::StartKept() const
{
    if (!m_start)
        return true;
    return m_startStored || !m_start->IsNew();
}

// Signals are blocked, so refilling and reselecting do not reach RowChosen and start ShowFilter
// again.
void TfrmEditFilter::FillGrid()
{
    const QSignalBlocker block(m_grid);
    m_grid->Refill();
    if (m_filter)
        m_grid->SelectRow(m_grid->RowOfObject(*m_filter));
}

void TfrmEditFilter::RowChosen(int row)
{
    // Ignored while the pages load and when no row is chosen.
    if (m_loading || row < 0)
        return;
    auto* chosen = static_cast<TVelFilter*>(m_grid->ObjectAtRow(row));
    // Choosing the row already shown does nothing; ShowFilter may refuse, and then it puts the
    // selection back.
    if (chosen && chosen != m_filter)
        ShowFilter(chosen);
}

// Inserts the chosen tag, in TagText's form, at the cursor of the occurrence format and returns
// focus to it.
void TfrmEditFilter::InsertOccurrenceTag()
{
    const QString tag = m_ui->cmbOccTags->currentText();
    if (!tag.isEmpty()) {
        m_ui->txtOccFormat->insertPlainText(TagText(tag));
        m_ui->txtOccFormat->setFocus();
    }
}

// A rejection (Cancel, Escape) asks about changes unless closing is already settled; Ok and
// closeEvent arrive with m_closing already set.
void TfrmEditFilter::done(int result)
{
    if (!m_closing && result == QDialog::Rejected && !SettleChanges())
        return;
    m_closing = true;
    // A filter made here and never stored does not stay behind.
    if (m_filter && m_filter->IsNew() && m_filter != m_start) {
        TWriteLock lock(m_filters);
        m_filters.Remove(m_filter);
        // Cleared so that nothing later uses the removed filter.
        m_filter = nullptr;
    }
    QDialog::done(result);
}

void TfrmEditFilter::closeEvent(QCloseEvent* event)
{
    if (!m_closing && !SettleChanges()) {
        event->ignore();
        return;
    }
    // Set before QDialog::closeEvent, which rejects the dialog, so done does not ask a second
    // time.
    m_closing = true;
    QDialog::closeEvent(event);
}

// The command runs the dialog modally over DialogParent on the system's filters and returns
// StartKept, so a caller that passed a new filter learns whether it was stored.
void InstallFilterEditor(TEditorDialogs& dialogs, TVelSystem& system, TVelReception&)
{
    dialogs.FilterEditor = [&system](TVelFilter* filter) {
        TfrmEditFilter dialog(DialogParent(), system.Filters(), &system.DataAccess(), filter);
        dialog.exec();
        return dialog.StartKept();
    };
}

} // namespace tarvex
