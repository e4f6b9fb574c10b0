#include "reports/reportcsv.h"

#include "core/datetime.h"
#include "intake/message.h"

namespace tarvex {

const QString TReportCsv::NoMessagesText = QStringLiteral("NO MESSAGES FOR THE MONITORED PERIOD");

QString TReportCsv::Delimiter(const QString& chosen)
{
    return chosen.isEmpty() ? QStringLiteral(",") : chosen;
}

QString TReportCsv::Quoted(const QString& text)
{
    QString quoted = text;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString TReportCsv::Field(const QString& text, const QString& delimiter)
{
    for (const QChar c : text) {
        if (c == QLatin1Char('"') || c == QLatin1Char('\r') || c == QLatin1Char('\n') ||
            delimiter.contains(c))
            return Quoted(text);
    }
    return text;
}

QString TReportCsv::ColumnLine(const QString& delimiter)
{
    return QStringList{QStringLiteral("Channel No"), QStringLiteral("Capcode"),
                       QStringLiteral("Level"),      QStringLiteral("Baud Rate"),
                       QStringLiteral("Protocol"),   QStringLiteral("Time Received"),
                       QStringLiteral("Message")}
        .join(delimiter);
}

QString TReportCsv::MessageLine(const TVelMessage& message, const QString& delimiter)
{
    // Numbers are quoted too when the delimiter is a digit or a minus sign.
    const QString& d = delimiter;
    return Field(QString::number(message.ChannelNo), d) + d +
           Field(QString::number(message.Capcode), d) + d + Field(message.LevelText(), d) + d +
           Field(QString::number(message.BaudRate), d) + d + Quoted(message.Protocol) + d +
           Quoted(VelDateTimeText(message.TimeReceived)) + d + Quoted(message.MsgText);
}

} // namespace tarvex
