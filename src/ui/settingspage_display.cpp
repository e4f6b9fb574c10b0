/*
 * Display page of the system settings: the colours and font of the message panes, and the default
 * highlight and text colours of three filter kinds. Load and Apply move the message values through
 * the system's settings object, and the six filter colours through GetDefaultColour and
 * SetDefaultColour at the indexes in the three constant pairs. ShowPreview repaints a read-only
 * sample pane and three sample labels from what the page shows. It runs at the end of Load and on
 * every Changed signal, so the preview follows each edit.
 */
#include "ui/settingspage_system.h"

#include "system/velsystem.h"
#include "ui/alertpopup.h"
#include "ui/editorsupport.h"
#include "ui_settingspage_display.h"

#include <QTextCharFormat>
#include <QTextCursor>

namespace tarvex {

namespace {

// The default colour indexes of the system object, by filter kind: highlight, then text.
struct TFilterColours {
    int Highlight;
    int Text;
};
// Each index is read once in Load and written once in Apply, so the six buttons cover indexes 0 to
// 5; for example, the capcode highlight button uses index 0.
constexpr TFilterColours kCapcode{0, 2};
constexpr TFilterColours kText{1, 3};
constexpr TFilterColours kCombined{4, 5};

// Background fill has to be switched on, otherwise the label does not paint its Window colour and
// only the text colour would show.
void ShowSample(QLabel& sample, TColor highlight, TColor text)
{
    sample.setAutoFillBackground(true);
    QPalette palette = sample.palette();
    palette.setColor(QPalette::Window, ToQColor(highlight, palette));
    palette.setColor(QPalette::WindowText, ToQColor(text, palette));
    sample.setPalette(palette);
}

} // namespace

TDisplayPage::TDisplayPage(TVelSystem& system, QWidget* parent)
    : TSettingsPage(parent), m_ui(std::make_unique<Ui::TDisplayPage>()), m_system(system)
{
    m_ui->setupUi(this);
    ApplyLimit(*m_ui->spnFontSize, SettingLimits::MsgFontSize);
    // Made editable before WatchEdits runs, because WatchEdits checks isEditable to also hook
    // editTextChanged; a name missing from the font list can then be typed.
    m_ui->cmbFontName->setEditable(true);
    // Read-only before WatchEdits so that setting the sample text never marks the page modified,
    // since WatchEdits skips read-only plain text edits.
    m_ui->txtPreview->setReadOnly(true);
    m_ui->txtPreview->setPlainText(QStringLiteral("FIRE CALL: smoke reported at the station"));
    WatchEdits();
    // Changed is only emitted for user edits, so Load calls ShowPreview itself.
    connect(this, &TSettingsPage::Changed, this, &TDisplayPage::ShowPreview);
    Reload();
}

TDisplayPage::~TDisplayPage() = default;

void TDisplayPage::Load()
{
    const TSystemSettings& s = m_system.Settings();
    m_ui->btnFillColour->SetColour(s.MsgFillColour);
    m_ui->btnFontColour->SetColour(s.MsgFontColour);
    m_ui->btnSelectColour->SetColour(s.MsgSelectColour);
    m_ui->cmbFontName->setCurrentFont(QFont(s.MsgFontName));
    // A font this computer lacks keeps its stored name.
    m_ui->cmbFontName->setEditText(s.MsgFontName);
    m_ui->spnFontSize->setValue(s.MsgFontSize);
    m_ui->chkFontBold->setChecked(s.MsgFontBold);
    m_ui->btnCapColour->SetColour(m_system.GetDefaultColour(kCapcode.Highlight));
    m_ui->btnCapFontColour->SetColour(m_system.GetDefaultColour(kCapcode.Text));
    m_ui->btnTextColour->SetColour(m_system.GetDefaultColour(kText.Highlight));
    m_ui->btnTextFontColour->SetColour(m_system.GetDefaultColour(kText.Text));
    m_ui->btnComboColour->SetColour(m_system.GetDefaultColour(kCombined.Highlight));
    m_ui->btnComboFontColour->SetColour(m_system.GetDefaultColour(kCombined.Text));
    ShowPreview();
}

void TDisplayPage::Apply()
{
    TSystemSettings& s = m_system.Settings();
    s.MsgFillColour = m_ui->btnFillColour->Colour();
    s.MsgFontColour = m_ui->btnFontColour->Colour();
    s.MsgSelectColour = m_ui->btnSelectColour->Colour();
    // A blank or all-space font box leaves the stored name unchanged instead of storing an empty
    // one.
    const QString font = m_ui->cmbFontName->currentText().trimmed();
    if (!font.isEmpty())
        s.MsgFontName = font;
    s.MsgFontSize = m_ui->spnFontSize->value();
    s.MsgFontBold = m_ui->chkFontBold->isChecked();
    m_system.SetDefaultColour(kCapcode.Highlight, m_ui->btnCapColour->Colour());
    m_system.SetDefaultColour(kCapcode.Text, m_ui->btnCapFontColour->Colour());
    m_system.SetDefaultColour(kText.Highlight, m_ui->btnTextColour->Colour());
    m_system.SetDefaultColour(kText.Text, m_ui->btnTextFontColour->Colour());
    m_system.SetDefaultColour(kCombined.Highlight, m_ui->btnComboColour->Colour());
    m_system.SetDefaultColour(kCombined.Text, m_ui->btnComboFontColour->Colour());
}

void TDisplayPage::ShowPreview()
{
    QPlainTextEdit& pane = *m_ui->txtPreview;
    QPalette palette = pane.palette();
    palette.setColor(QPalette::Base, ToQColor(m_ui->btnFillColour->Colour(), palette));
    palette.setColor(QPalette::Text, ToQColor(m_ui->btnFontColour->Colour(), palette));
    pane.setPalette(palette);
    // Built from the combo's raw text, so a typed name this computer lacks is previewed with
    // whatever font Qt substitutes.
    QFont font(m_ui->cmbFontName->currentText());
    font.setPointSize(m_ui->spnFontSize->value());
    pane.setFont(font);
    // The matched words as the full-message pane draws them.
    QTextCursor all(pane.document());
    all.select(QTextCursor::Document);
    // The whole text is reset to a plain format first, so bold from an earlier preview does not
    // linger once the box is unticked.
    all.setCharFormat(QTextCharFormat());
    QTextCharFormat match;
    match.setForeground(ToQColor(m_ui->btnSelectColour->Colour(), palette));
    if (m_ui->chkFontBold->isChecked())
        match.setFontWeight(QFont::Bold);
    QTextCursor words(pane.document());
    words.setPosition(0);
    // Characters 0 to 9 are "FIRE CALL", the first two words of the sample set in the constructor;
    // merging keeps the pane font and adds only the colour and optional weight.
    words.setPosition(9, QTextCursor::KeepAnchor);
    words.mergeCharFormat(match);
    ShowSample(*m_ui->lblCapSample, m_ui->btnCapColour->Colour(), m_ui->btnCapFontColour->Colour());
    ShowSample(*m_ui->lblTextSample, m_ui->btnTextColour->Colour(),
               m_ui->btnTextFontColour->Colour());
    ShowSample(*m_ui->lblComboSample, m_ui->btnComboColour->Colour(),
               m_ui->btnComboFontColour->Colour());
}

} // namespace tarvex
