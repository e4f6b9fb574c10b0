/*
 * Shows one log's current file and follows it live. ShowViewer loads the file's lines, registers
 * the window with the log through SetViewer and applies the log's colours, font and stay-on-top
 * setting. After that, the log's posted TLogEvent events arrive in event(): a new entry is
 * appended, and a new file clears the text and retitles the window. Closing or destroying the
 * window unregisters it. Font, colour and stay-on-top choices are written back into the log, saved
 * with SaveSettings and reapplied.
 */
#include "ui/logviewerform.h"

#include "core/messageboxes.h"
#include "logs/customlog.h"
#include "logs/logdevice.h"
#include "logs/ondralog.h"
#include "ui/alertpopup.h"
#include "ui/formposition.h"
#include "ui_logviewerform.h"

#include <QCloseEvent>
#include <QColorDialog>
#include <QFontDialog>
#include <QScrollBar>
#include <QTextCursor>
#include <algorithm>

namespace tarvex {

TfrmLogViewer::TfrmLogViewer(TCustomLog& log, QWidget* parent)
    : QWidget(parent, Qt::Window), m_ui(std::make_unique<Ui::TfrmLogViewer>()), m_log(log)
{
    m_ui->setupUi(this);
    // The name comes from the log's section, so each log's viewer keeps its own stored position.
    setObjectName(log.SectionName() + QStringLiteral("Viewer"));
    RememberPosition(this);
    connect(m_ui->btnClear, &QPushButton::clicked, this, &TfrmLogViewer::Clear);
    connect(m_ui->btnStart, &QPushButton::clicked, this,
            [this] { m_ui->txtLog->moveCursor(QTextCursor::Start); });
    connect(m_ui->btnEnd, &QPushButton::clicked, this,
            [this] { m_ui->txtLog->moveCursor(QTextCursor::End); });
    connect(m_ui->btnSelectAll, &QPushButton::clicked, m_ui->txtLog, &QPlainTextEdit::selectAll);
    connect(m_ui->btnCopy, &QPushButton::clicked, m_ui->txtLog, &QPlainTextEdit::copy);
    connect(m_ui->btnClose, &QPushButton::clicked, this, &QWidget::close);
    connect(m_ui->chkStayOnTop, &QCheckBox::toggled, this, &TfrmLogViewer::SetStayOnTop);
    connect(m_ui->btnFont, &QPushButton::clicked, this, &TfrmLogViewer::ChooseFont);
    connect(m_ui->btnColour, &QPushButton::clicked, this, &TfrmLogViewer::ChooseColour);
    connect(m_ui->txtLog, &QPlainTextEdit::textChanged, this, &TfrmLogViewer::UpdateButtons);
    connect(m_ui->txtLog, &QPlainTextEdit::copyAvailable, m_ui->btnCopy, &QWidget::setEnabled);
    // Copy starts disabled, and copyAvailable then keeps it in step with the selection.
    m_ui->btnCopy->setEnabled(false);
}

TfrmLogViewer::~TfrmLogViewer()
{
    // The window unregisters so that the log stops posting events to it.
    m_log.SetViewer(nullptr);
}

// The gateway log's title has two blanks before the dash, the others one.
QString TfrmLogViewer::Title(const QString& path, bool newFile) const
{
    // The log's dynamic type is checked, so only a TOndraLog, or a new file's title, uses the
    // wider pattern.
    const bool gateway = dynamic_cast<const TOndraLog*>(&m_log) != nullptr;
    const QString pattern = gateway || newFile ? QStringLiteral("%1 - %2  -  \"%3\"")
                                               : QStringLiteral("%1 - %2 -  \"%3\"");
    return pattern.arg(QString::fromLatin1(AppTitle), m_log.TitleName(), path);
}

void TfrmLogViewer::ShowViewer()
{
    QStringList lines;
    m_log.LoadIntoLines(lines);
    m_ui->txtLog->setPlainText(lines.join(QLatin1Char('\n')));
    // The cursor moves to the end so the newest lines are in view.
    m_ui->txtLog->moveCursor(QTextCursor::End);
    // The window registers only after the file's lines are in place, and then applies the log's
    // look.
    m_log.SetViewer(this);
    ApplyDisplay();
    setWindowTitle(Title(m_log.LogFileName(), false));
    show();
    raise();
    activateWindow();
    UpdateButtons();
}

QString TfrmLogViewer::Text() const
{
    return m_ui->txtLog->toPlainText();
}

void TfrmLogViewer::Clear()
{
    m_ui->txtLog->clear();
}

void TfrmLogViewer::UpdateButtons()
{
    m_ui->btnClear->setEnabled(!m_ui->txtLog->document()->isEmpty());
}

bool TfrmLogViewer::event(QEvent* event)
{
    // Non-log events go to QWidget; every log event is consumed here, whatever its flag.
    if (event->type() != TLogEvent::kType)
        return QWidget::event(event);
    const auto* entry = static_cast<const TLogEvent*>(event);
    if (entry->Flag == TLogEvent::NewEntry) {
        QString text = entry->Text;
        // Only a device log loses one leading CR LF. For example, "\r\nabc\r\ndef\r\n" becomes
        // "abc\r\ndef\r\n", then "abc\ndef\n", then "abc\ndef" after the chop. It is appended as a
        // paragraph of its own.
        if (dynamic_cast<const TLogDevice*>(&m_log) && text.startsWith(QStringLiteral("\r\n")))
            text.remove(0, 2);
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        if (text.endsWith(QLatin1Char('\n')))
            text.chop(1);
        m_ui->txtLog->appendPlainText(text);
        m_ui->txtLog->moveCursor(QTextCursor::End);
    } else if (entry->Flag == TLogEvent::NewFile && isVisible()) {
        m_ui->txtLog->clear();
        setWindowTitle(Title(entry->Text, true));
    }
    return true;
}

void TfrmLogViewer::closeEvent(QCloseEvent* event)
{
    m_log.SetViewer(nullptr);
    event->accept();
}

void TfrmLogViewer::ApplyDisplay()
{
    QPalette palette = m_ui->txtLog->palette();
    palette.setColor(QPalette::Base, ToQColor(m_log.FillColour(), palette));
    palette.setColor(QPalette::Text, ToQColor(m_log.FontColour(), palette));
    m_ui->txtLog->setPalette(palette);
    QFont font(m_log.FontType());
    // The size is kept at 1 point or more, so a stored size of 0 or below still gives a usable
    // font.
    font.setPointSize(std::max(1, m_log.FontSize()));
    const int style = m_log.FontStyle();
    // The style is a bit set: 1 bold, 2 italic, 4 underline, 8 strike-out. For example, 5 gives
    // bold and underlined text.
    font.setBold(style & 1);
    font.setItalic(style & 2);
    font.setUnderline(style & 4);
    font.setStrikeOut(style & 8);
    m_ui->txtLog->setFont(font);
    // The blocker stops setChecked from firing toggled, which would run SetStayOnTop and save the
    // settings again.
    const QSignalBlocker block(m_ui->chkStayOnTop);
    m_ui->chkStayOnTop->setChecked(m_log.StayOnTop());
    setWindowFlag(Qt::WindowStaysOnTopHint, m_log.StayOnTop());
}

void TfrmLogViewer::SetStayOnTop(bool on)
{
    m_log.SetStayOnTop(on);
    m_log.SaveSettings();
    // Changing a window flag hides a visible window, so it is shown again.
    setWindowFlag(Qt::WindowStaysOnTopHint, on);
    show();
}

void TfrmLogViewer::ChooseFont()
{
    bool ok = false;
    const QFont font = QFontDialog::getFont(&ok, m_ui->txtLog->font(), this);
    if (!ok)
        return;
    m_log.SetFontType(font.family());
    m_log.SetFontSize(font.pointSize());
    // The style is packed with the same bits that ApplyDisplay reads; for example, bold italic is
    // stored as 3.
    m_log.SetFontStyle((font.bold() ? 1 : 0) | (font.italic() ? 2 : 0) |
                       (font.underline() ? 4 : 0) | (font.strikeOut() ? 8 : 0));
    m_log.SaveSettings();
    ApplyDisplay();
}

void TfrmLogViewer::ChooseColour()
{
    const QColor colour =
        QColorDialog::getColor(m_ui->txtLog->palette().color(QPalette::Base), this);
    // A cancelled colour dialog returns an invalid colour and changes nothing.
    if (!colour.isValid())
        return;
    // Red goes in the low byte, then green, then blue. For example, (255,128,0) is stored as 255 +
    // 128·256 = 33023.
    m_log.SetFillColour(colour.red() | (colour.green() << 8) | (colour.blue() << 16));
    m_log.SaveSettings();
    ApplyDisplay();
}

} // namespace tarvex
