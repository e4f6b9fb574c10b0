/*
 * Builds the pieces of a format-string preview: line-break conversion between stored CR LF text
 * and editor text, the caption words, a sample hit whose tags a format is expanded against, and
 * the read-only window that shows the result. TSampleHit fills a TVelMessage from a filter and
 * hands it to a TMessageTags, which answers every tag lookup and tag-name list. The window only
 * displays the lines and subject it is given and never expands anything itself.
 */
#include "ui/formattestform.h"

#include "core/datetime.h"
#include "core/messageboxes.h"
#include "filtering/filter.h"
#include "notify/outmsg.h"
#include "ui/formposition.h"
#include "ui_formattestform.h"

#include <QPushButton>

namespace tarvex {

QString FormatToEditor(const QString& text)
{
    QString plain = text;
    // CR LF is replaced before lone CRs so that a CR LF pair becomes one line break, not two; for
    // example "a\r\nb\rc" becomes "a\nb\nc".
    plain.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    plain.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return plain;
}

QString FormatFromEditor(const QString& text)
{
    QString stored = text;
    // Every LF becomes CR LF, so "a\nb" is stored as "a\r\nb".
    stored.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return stored;
}

QString OutMsgKindWord(int kind)
{
    switch (kind) {
    case omkEmail:
        return QStringLiteral("Email");
    case omkSMS:
        return QStringLiteral("Mobile");
    // Every other number, including unknown ones, reads as "Page".
    default:
        return QStringLiteral("Page");
    }
}

QString FormatTestCaption(int ownerKind, int kind)
{
    return QStringLiteral("%1 %2 Format").arg(OwnerKindName(ownerKind), OutMsgKindWord(kind));
}

// The members are declared message first, so m_message is fully constructed before m_tags is built
// from it in the initialiser list.
TSampleHit::TSampleHit(const TVelFilter& filter, const QString& kindWord, const QString& name)
    : m_message(1, 1234567, 1, 57, QStringLiteral("Pocsag"), QStringLiteral("Test"), QString()),
      m_tags(m_message)
{
    // An empty name falls back to the filter's own name, which is used both in the text and as
    // FilterName.
    const QString filterName = name.isEmpty() ? filter.Name() : name;
    m_message.MsgText =
        QStringLiteral("%1 test message for \"%2\" filter").arg(kindWord, filterName);
    m_message.TimeReceived = VelNow();
    m_message.Filtered = true;
    m_message.FilterId = filter.Id();
    m_message.FilterName = filterName;
    m_message.FilterType = filter.FilterType();
    m_message.FilterCriteria = filter.GetCriteriaText();
    m_message.FilterColor = filter.FilterColor();
    m_message.TextColor = filter.TextColor();
    m_message.Occurrence = filter.Occurrence();
    m_message.SetOccurrenceSettings(&filter.OccurrenceSettings());
    m_message.SetEditMsg(&filter.EditMsg());
    m_message.SetEmail(filter.Email());
    m_message.SetEmailList(&filter.EmailList());
    m_message.SetPage(filter.Page());
    m_message.SetPageList(&filter.PageList());
    m_message.SetSMS(filter.SMS());
    m_message.SetSMSList(&filter.SMSList());
}

QString TSampleHit::TagValue(const QString& name, bool& known) const
{
    return m_tags.TagValue(name, known);
}

QStringList TSampleHit::TagNames() const
{
    return m_tags.TagNames();
}

TfrmFormatTest::TfrmFormatTest(QWidget* parent, const QString& caption, const QStringList& lines,
                               const QString& subject, bool hasSubject)
    : QDialog(parent), m_ui(std::make_unique<Ui::TfrmFormatTest>())
{
    m_ui->setupUi(this);
    // The position is stored under this dialog's objectName.
    RememberPosition(this);
    setWindowTitle(QString::fromLatin1(AppTitle) + QStringLiteral(" - ") + caption);
    m_ui->lblSubject->setVisible(hasSubject);
    m_ui->edtSubject->setVisible(hasSubject);
    m_ui->edtSubject->setText(subject);
    // Each entry of the list becomes one line of the read-only text.
    m_ui->txtMessage->setPlainText(lines.join(QLatin1Char('\n')));
    connect(m_ui->buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

TfrmFormatTest::~TfrmFormatTest() = default;

QString TfrmFormatTest::Text() const
{
    return m_ui->txtMessage->toPlainText();
}

void TfrmFormatTest::SetTextLabel(const QString& label)
{
    m_ui->lblText->setText(label);
    // The label's text and its visibility are set together, so clearing the caption also hides the
    // label.
    m_ui->lblText->setVisible(!label.isEmpty());
}

QString TfrmFormatTest::Subject() const
{
    return m_ui->edtSubject->text();
}

} // namespace tarvex
