/*
 * Shows the built-in manual in its own window through a QTextBrowser, which follows the manual's
 * links and keeps a history for the Back button. Contents returns to the top, and both the search
 * field's Return key and the Find button call FindNext, which wraps once to the start. ShowHelp
 * reuses a TfrmHelp that is a direct child of the owner's top window, or makes one there, and then
 * moves it to the requested anchor.
 */
#include "ui/helpwindow.h"

#include "ui_helpwindow.h"

#include <QTextCursor>
#include <QUrl>

namespace tarvex {

namespace {

const QUrl kManual(QStringLiteral("qrc:/help/manual.html"));

} // namespace

TfrmHelp::TfrmHelp(QWidget* parent)
    : QWidget(parent, Qt::Window), m_ui(std::make_unique<Ui::TfrmHelp>())
{
    m_ui->setupUi(this);
    // The fixed objectName lets the window be found again and gives it stable settings keys.
    setObjectName(QStringLiteral("HelpForm"));
    m_ui->txtManual->setSource(kManual);
    connect(m_ui->btnBack, &QToolButton::clicked, m_ui->txtManual, &QTextBrowser::backward);
    connect(m_ui->txtManual, &QTextBrowser::backwardAvailable, m_ui->btnBack, &QWidget::setEnabled);
    // Back starts disabled and is then driven by the browser's backwardAvailable signal.
    m_ui->btnBack->setEnabled(false);
    connect(m_ui->btnContents, &QToolButton::clicked, this, [this] { ShowAt(QString()); });
    const auto find = [this] { FindNext(m_ui->edtSearch->text()); };
    connect(m_ui->edtSearch, &QLineEdit::returnPressed, this, find);
    connect(m_ui->btnFind, &QPushButton::clicked, this, find);
    // Editing the search text clears a previous "Not found".
    connect(m_ui->edtSearch, &QLineEdit::textChanged, m_ui->lblFound, &QLabel::clear);
}

TfrmHelp::~TfrmHelp() = default;

void TfrmHelp::ShowAt(const QString& anchor)
{
    QUrl url = kManual;
    if (!anchor.isEmpty())
        url.setFragment(anchor);
    m_ui->txtManual->setSource(url);
    if (anchor.isEmpty())
        m_ui->txtManual->scrollToAnchor(QString());
}

bool TfrmHelp::FindNext(const QString& text)
{
    // Blank or whitespace-only text searches nothing and leaves the label as it is.
    if (text.trimmed().isEmpty())
        return false;
    QTextBrowser& manual = *m_ui->txtManual;
    // The first find searches forward from the current cursor, so repeated calls step through the
    // places in turn.
    bool found = manual.find(text);
    // On a miss the cursor goes to the start and the search runs once more, so a place before the
    // cursor is still found. False after both tries means the manual does not hold the text.
    if (!found) {
        manual.moveCursor(QTextCursor::Start);
        found = manual.find(text);
    }
    m_ui->lblFound->setText(found ? QString() : QStringLiteral("Not found"));
    return found;
}

QString TfrmHelp::SelectedText() const
{
    return m_ui->txtManual->textCursor().selectedText();
}

TfrmHelp& ShowHelp(QWidget* owner, const QString& anchor)
{
    // With no owner, the window is made without a parent.
    QWidget* top = owner ? owner->window() : nullptr;
    TfrmHelp* help =
        top ? top->findChild<TfrmHelp*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
    // The window is made only when its top window has none among its direct children, so later
    // calls reuse the same window.
    if (!help)
        help = new TfrmHelp(top); // owned by the window it helps with
    help->ShowAt(anchor);
    help->show();
    help->raise();
    help->activateWindow();
    return *help;
}

} // namespace tarvex
