/*
 * Shows alert popups as stay-on-top tool windows that delete themselves when closed. TAlertPopups
 * builds each TfrmAlertPopup from a TPopAlert, asks its TPopupPlacer where to put it, and reports
 * each close to the placer through the window's Closed signal. It tracks the windows through
 * QPointer, so deleted ones turn null and can be dropped. Each window flashes and closes on its
 * own timers, and ToQColor turns stored colours into QColor values for display.
 */
#include "ui/alertpopup.h"

#include <QApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QTextEdit>
#include <QVBoxLayout>
#include <algorithm>
#include <climits>

namespace tarvex {

// A top byte of 0xFF marks a system colour: the low byte picks a palette role as listed, and any
// other low byte gives Window. Otherwise the bytes are read as red, green and blue from low to
// high, so 0x00336699 gives red 0x99, green 0x66 and blue 0x33.
QColor ToQColor(TColor colour, const QPalette& palette)
{
    const quint32 value = static_cast<quint32>(colour);
    if ((value & 0xFF000000u) == 0xFF000000u) {
        switch (value & 0xFF) {
        case 5:
            return palette.color(QPalette::Base);
        case 8:
            return palette.color(QPalette::Text);
        case 13:
            return palette.color(QPalette::Highlight);
        case 14:
            return palette.color(QPalette::HighlightedText);
        case 15:
            return palette.color(QPalette::Button);
        case 18:
            return palette.color(QPalette::ButtonText);
        default:
            return palette.color(QPalette::Window);
        }
    }
    return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}

TfrmAlertPopup::TfrmAlertPopup(const TPopAlert& popup)
    : QWidget(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint), m_text(new QTextEdit(this)),
      m_caption(popup.GetCaption())
{
    // WA_DeleteOnClose frees the window once it closes, and the QPointer list in TAlertPopups
    // relies on that to see it go.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(m_caption);
    resize(popup.Width(), popup.Height());

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_text);
    m_text->setReadOnly(true);
    m_text->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_text->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_text->setPlainText(popup.Lines.join(QLatin1Char('\n')));

    QFont font(popup.FontName());
    if (popup.FontSize() > 0)
        font.setPointSize(popup.FontSize());
    const int style = popup.FontStyleBits();
    font.setBold(style & fsBold);
    font.setItalic(style & fsItalic);
    font.setUnderline(style & fsUnderline);
    font.setStrikeOut(style & fsStrikeOut);
    m_text->setFont(font);
    QPalette palette = m_text->palette();
    palette.setColor(QPalette::Base, ToQColor(popup.Colour(), palette));
    palette.setColor(QPalette::Text, ToQColor(popup.FontColour(), palette));
    m_text->setPalette(palette);
    // The window palette is saved before any flashing changes it, so Flash can restore it. The
    // text area keeps its own colours.
    m_normalPalette = this->palette();

    if (popup.DoFlash() && popup.FlashInterval() > 0) {
        connect(&m_flashTimer, &QTimer::timeout, this, &TfrmAlertPopup::Flash);
        m_flashTimer.start(popup.FlashInterval());
    }
    if (popup.Timeout() > 0) {
        m_closeTimer.setSingleShot(true);
        connect(&m_closeTimer, &QTimer::timeout, this, &QWidget::close);
        // Timeout is in seconds. The milliseconds are capped at INT_MAX, so 3000000 s (3000000000
        // ms) waits only INT_MAX ms.
        m_closeTimer.start(int(std::min<qint64>(qint64(popup.Timeout()) * 1000, INT_MAX)));
    }
}

void TfrmAlertPopup::Flash()
{
    // Each tick alternates between two looks: a marked title, a Highlight window background and an
    // application alert, then the plain title and the saved palette.
    m_highlighted = !m_highlighted;
    if (m_highlighted) {
        setWindowTitle(QStringLiteral("* ") + m_caption + QStringLiteral(" *"));
        QPalette palette = m_normalPalette;
        palette.setColor(QPalette::Window, palette.color(QPalette::Highlight));
        setPalette(palette);
        QApplication::alert(this);
    } else {
        setWindowTitle(m_caption);
        setPalette(m_normalPalette);
    }
}

void TfrmAlertPopup::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TfrmAlertPopup::closeEvent(QCloseEvent* event)
{
    m_flashTimer.stop();
    m_closeTimer.stop();
    QWidget::closeEvent(event);
    // Counted once, even when closed again before its deferred delete.
    if (!m_closed) {
        m_closed = true;
        Q_EMIT Closed();
    }
}

// Only visible windows are closed here, and each one deletes itself afterwards.
TAlertPopups::~TAlertPopups()
{
    for (TfrmAlertPopup* window : OpenWindows())
        window->close();
}

void TAlertPopups::ShowPopup(const TPopAlert& popup)
{
    // Windows that are already deleted have become null QPointers and are removed, so the list
    // grows only with the popups still alive.
    std::erase_if(m_windows, [](const auto& window) { return window.isNull(); });
    auto* window = new TfrmAlertPopup(popup); // deletes itself when closed
    const QScreen* screen = QApplication::primaryScreen();
    const QSize screenSize = screen ? screen->size() : QSize(1024, 768);
    // With no primary screen, a 1024×768 area is assumed. The placer is told of each close so that
    // its count and the following placements stay in step.
    window->move(m_placer.Place(QSize(popup.Width(), popup.Height()), screenSize));
    connect(window, &TfrmAlertPopup::Closed, this, [this] { m_placer.Closed(); });
    m_windows.emplace_back(window);
    window->show();
}

void TAlertPopups::ClosePopups(const QString& caption)
{
    for (TfrmAlertPopup* window : OpenWindows()) {
        if (window->Caption() == caption)
            window->close();
    }
}

// A window that is closed but not yet deleted is non-null yet invisible, so it is left out.
std::vector<TfrmAlertPopup*> TAlertPopups::OpenWindows() const
{
    std::vector<TfrmAlertPopup*> open;
    for (const auto& window : m_windows) {
        if (window && window->isVisible())
            open.push_back(window.data());
    }
    return open;
}

} // namespace tarvex
