/*
 * Builds the about dialog from its designer form, with the title font doubled and bold and the
 * version line filled in. The start-up splash is the same dialog shown borderless, with the OK
 * button hidden and the status line shown. ShowStatus repaints at once, so each start-up step's
 * text is drawn before the next step begins.
 */
#include "ui/aboutform.h"

#include "core/messageboxes.h"
#include "ui_aboutform.h"

#include <QApplication>
#include <QFont>

namespace tarvex {

TfrmAbout::TfrmAbout(QWidget* parent) : QDialog(parent), m_ui(std::make_unique<Ui::TfrmAbout>())
{
    m_ui->setupUi(this);
    setWindowTitle(QStringLiteral("About ") + QString::fromLatin1(AppTitle));
    QFont title = m_ui->lblTitle->font();
    title.setPointSize(title.pointSize() * 2);
    title.setBold(true);
    m_ui->lblTitle->setFont(title);
    m_ui->lblVersion->setText(QStringLiteral("Version %1").arg(TARVEX_VERSION));
    m_ui->lblStatus->hide();
    connect(m_ui->btnOk, &QPushButton::clicked, this, &QDialog::accept);
}

TfrmAbout::~TfrmAbout() = default;

TfrmSplash::TfrmSplash() : TfrmAbout(nullptr)
{
    setWindowFlags(Qt::SplashScreen | Qt::FramelessWindowHint);
    m_ui->btnOk->hide();
    m_ui->lblStatus->show();
    setCursor(Qt::WaitCursor);
}

TfrmSplash::~TfrmSplash() = default;

void TfrmSplash::ShowStatus(const QString& text)
{
    m_ui->lblStatus->setText(text);
    if (isVisible())
        repaint();
}

QString TfrmSplash::Status() const
{
    return m_ui->lblStatus->text();
}

} // namespace tarvex
