/*
 * Edits a popup definition through a page of controls and measures every edit against a private
 * baseline copy. Load copies the given definition into that baseline and spreads its values over
 * the controls. WriteTo is the one place that reads the controls back; Apply uses it on the
 * owner's popup, HasChanges on a scratch copy of the baseline, and the test popup on its own copy.
 * Setup decides which usage boxes show and which preview source fills the tag list and expands
 * test text. The constructor loads a default definition so there is always a baseline.
 */
#include "ui/popuppanel.h"

#include "core/messageboxes.h"
#include "ui/alertpopup.h"
#include "ui_popuppanel.h"

#include <QFontDatabase>

namespace tarvex {

bool SamePopupSettings(const TPopAlert& a, const TPopAlert& b)
{
    // Dimensions are compared by index from pdWidth through pdTimeout, including every enum value
    // in between.
    for (int i = TPopAlert::pdWidth; i <= TPopAlert::pdTimeout; ++i) {
        if (a.Dim(i) != b.Dim(i))
            return false;
    }
    // Owner id, owner kind and the expanded Lines are left out, so a scratch copy differs from its
    // source only by the edits.
    return a.Enabled() == b.Enabled() && a.Title() == b.Title() && a.Colour() == b.Colour() &&
           a.FontColour() == b.FontColour() && a.FontName() == b.FontName() &&
           a.FontStyleBits() == b.FontStyleBits() && a.DoFlash() == b.DoFlash() &&
           a.FormatStr() == b.FormatStr() && a.GetUsageBits() == b.GetUsageBits();
}

TPopupPanel::TPopupPanel(QWidget* parent)
    : QWidget(parent), m_ui(std::make_unique<Ui::TPopupPanel>()),
      m_original(std::make_unique<TPopAlert>(1, okFilter)),
      m_popups(std::make_unique<TAlertPopups>())
{
    // The ranges are set before any Load, so a stored value outside them is clamped by the spin
    // box and then shows up in HasChanges.
    m_ui->setupUi(this);
    m_ui->cmbFontName->addItems(QFontDatabase::families());
    m_ui->spnFlashInterval->setRange(MinFlashInterval, MaxFlashInterval);
    m_ui->spnTimeout->setRange(0, MaxTimeout);
    m_ui->spnWidth->setRange(TFilterRules::MinPopupWidth, TFilterRules::MaxPopupSize);
    m_ui->spnHeight->setRange(TFilterRules::MinPopupHeight, TFilterRules::MaxPopupSize);
    m_ui->spnFontSize->setRange(TFilterRules::MinFontSize, TFilterRules::MaxFontSize);
    connect(m_ui->chkEnabled, &QCheckBox::toggled, this, &TPopupPanel::UpdateState);
    connect(m_ui->chkFlash, &QCheckBox::toggled, this, &TPopupPanel::UpdateState);
    connect(m_ui->btnInsertTag, &QPushButton::clicked, this, &TPopupPanel::InsertTag);
    connect(m_ui->btnTest, &QPushButton::clicked, this, &TPopupPanel::ShowTestPopup);
    // The panel starts as a filter's panel with no preview (no tags, Test disabled) and loads a
    // default definition as the baseline, so HasChanges works before the owner's first Load.
    Setup(okFilter, {});
    Load(*m_original);
}

TPopupPanel::~TPopupPanel() = default;

void TPopupPanel::Setup(int ownerKind, TPreviewSource preview)
{
    m_ownerKind = ownerKind;
    m_preview = std::move(preview);
    // Only filters choose the kinds of hit that show the popup, so the two usage boxes are hidden
    // for other owners.
    m_ui->chkOnFilterHit->setVisible(ownerKind == okFilter);
    m_ui->chkOnOccurrenceHit->setVisible(ownerKind == okFilter);
    m_ui->cmbTags->clear();
    if (m_preview) {
        // The source lives only long enough to list its tag names; ShowTestPopup asks the preview
        // for a fresh one.
        if (const std::unique_ptr<TTagSource> source = m_preview(QStringLiteral("Popup")))
            m_ui->cmbTags->addItems(source->TagNames());
    }
    // Refreshes the Test button, which needs a preview.
    UpdateState();
}

void TPopupPanel::Load(const TPopAlert& popup)
{
    // The popup may be the panel's own copy.
    auto original = std::make_unique<TPopAlert>(popup.OwnerId(), popup.OwnerKind());
    // The copy is taken first and installed only at the end, so the baseline holds the loaded
    // values even when popup is the baseline itself.
    original->CopyFrom(popup);
    m_ui->chkEnabled->setChecked(popup.Enabled());
    // Usage bit 0 drives the filter-hit box and bit 1 the occurrence-hit box; WriteTo writes them
    // back by the same indices.
    m_ui->chkOnFilterHit->setChecked(popup.Usage(0));
    m_ui->chkOnOccurrenceHit->setChecked(popup.Usage(1));
    m_ui->edtTitle->setText(popup.Title());
    m_ui->spnWidth->setValue(popup.Width());
    m_ui->spnHeight->setValue(popup.Height());
    m_ui->spnTimeout->setValue(popup.Timeout());
    m_ui->chkFlash->setChecked(popup.DoFlash());
    m_ui->spnFlashInterval->setValue(popup.FlashInterval());
    m_ui->cmbFontName->setEditText(popup.FontName());
    m_ui->spnFontSize->setValue(popup.FontSize());
    const int style = popup.FontStyleBits();
    m_ui->chkBold->setChecked(style & fsBold);
    m_ui->chkItalic->setChecked(style & fsItalic);
    m_ui->chkUnderline->setChecked(style & fsUnderline);
    m_ui->chkStrikeOut->setChecked(style & fsStrikeOut);
    m_ui->btnColour->SetColour(popup.Colour());
    m_ui->btnFontColour->SetColour(popup.FontColour());
    // The stored format string is converted for the editor, and WriteTo converts it back with
    // FormatFromEditor.
    m_ui->txtFormat->setPlainText(FormatToEditor(popup.FormatStr()));
    m_original = std::move(original);
    UpdateState();
}

void TPopupPanel::WriteTo(TPopAlert& popup) const
{
    popup.SetEnabled(m_ui->chkEnabled->isChecked());
    // Owners other than filters keep their usage bits unchanged.
    if (m_ownerKind == okFilter) {
        popup.SetUsage(0, m_ui->chkOnFilterHit->isChecked());
        popup.SetUsage(1, m_ui->chkOnOccurrenceHit->isChecked());
    }
    // SetTitle is called only when the text differs from the current title.
    if (m_ui->edtTitle->text() != popup.Title())
        popup.SetTitle(m_ui->edtTitle->text());
    popup.SetDim(TPopAlert::pdWidth, m_ui->spnWidth->value());
    popup.SetDim(TPopAlert::pdHeight, m_ui->spnHeight->value());
    popup.SetDim(TPopAlert::pdTimeout, m_ui->spnTimeout->value());
    popup.SetDim(TPopAlert::pdFlashInterval, m_ui->spnFlashInterval->value());
    popup.SetDim(TPopAlert::pdFontSize, m_ui->spnFontSize->value());
    popup.SetDoFlash(m_ui->chkFlash->isChecked());
    popup.SetFontName(m_ui->cmbFontName->currentText().trimmed());
    // The four boxes fold back into the style bits that Load split them from; for example, Bold
    // and Underline checked give fsBold | fsUnderline.
    popup.SetFontStyleBits((m_ui->chkBold->isChecked() ? fsBold : 0) |
                           (m_ui->chkItalic->isChecked() ? fsItalic : 0) |
                           (m_ui->chkUnderline->isChecked() ? fsUnderline : 0) |
                           (m_ui->chkStrikeOut->isChecked() ? fsStrikeOut : 0));
    popup.SetColour(0, m_ui->btnColour->Colour());
    popup.SetColour(1, m_ui->btnFontColour->Colour());
    popup.SetFormatStr(FormatFromEditor(m_ui->txtFormat->toPlainText()));
}

bool TPopupPanel::HasChanges() const
{
    // Writes the controls over a copy of the baseline, never over the baseline itself, and
    // compares; unchanged controls give an equal copy, so the result is false.
    TPopAlert edited(m_original->OwnerId(), m_original->OwnerKind());
    edited.CopyFrom(*m_original);
    WriteTo(edited);
    return !SamePopupSettings(edited, *m_original);
}

bool TPopupPanel::Validate()
{
    // The definition itself would keep its old values silently; say why instead.
    if (m_ui->edtTitle->text().trimmed().isEmpty()) {
        MessageBoxes().Error(QStringLiteral("The popup title cannot be empty"));
        m_ui->edtTitle->setFocus();
        return false;
    }
    const QString format = m_ui->txtFormat->toPlainText();
    // Only the counts are compared: "<Capcode" is refused, while one "<" and one ">" pass in
    // either order.
    if (format.count(QLatin1Char('<')) != format.count(QLatin1Char('>'))) {
        MessageBoxes().Error(
            QStringLiteral("The popup text format needs as many \"<\" as \">\" characters"));
        m_ui->txtFormat->setFocus();
        return false;
    }
    if (m_ui->cmbFontName->currentText().trimmed().isEmpty()) {
        MessageBoxes().Error(QStringLiteral("The popup font needs a name"));
        m_ui->cmbFontName->setFocus();
        return false;
    }
    return true;
}

void TPopupPanel::Apply(TPopAlert& target) const
{
    // WriteTo checks nothing itself; Validate is the check.
    WriteTo(target);
}

void TPopupPanel::ShowTestPopup()
{
    // Starts from the baseline, so the test popup has the owner's id and kind and every field the
    // panel does not edit.
    TPopAlert popup(m_original->OwnerId(), m_original->OwnerKind());
    popup.CopyFrom(*m_original);
    WriteTo(popup);
    // Old expanded lines are dropped so only the current format's text shows; without a preview,
    // the popup shows no lines.
    popup.Lines.clear();
    if (m_preview) {
        if (const std::unique_ptr<TTagSource> source = m_preview(QStringLiteral("Popup")))
            Expand(popup.FormatStr(), *source, popup.Lines);
    }
    // m_popups keeps the test popups, and they close with the panel.
    m_popups->ShowPopup(popup);
}

void TPopupPanel::UpdateState()
{
    // The interval matters only while flashing is on.
    m_ui->spnFlashInterval->setEnabled(m_ui->chkFlash->isChecked());
    m_ui->btnTest->setEnabled(bool(m_preview));
}

void TPopupPanel::InsertTag()
{
    const QString tag = m_ui->cmbTags->currentText();
    // There is nothing to insert when the preview gave no tags.
    if (tag.isEmpty())
        return;
    // The tag is inserted at the editor's cursor, then focus returns to the editor so typing
    // continues there.
    m_ui->txtFormat->insertPlainText(TagText(tag));
    m_ui->txtFormat->setFocus();
}

} // namespace tarvex
