/*
 * Formats device log entries for TCustomLog, written to files named by the MRDeviceLog%d.txt
 * pattern; every field is capped and has its control characters escaped, and the description is
 * also trimmed of blanks.
 */
#include "logs/logdevice.h"

#include "core/textutils.h"

namespace tarvex {

TLogDevice::TLogDevice()
    : TCustomLog(QStringLiteral("DeviceLog"), QStringLiteral("MRDeviceLog%d.txt")) {}

QString TLogDevice::FormatEntry(int number, const QString& caption, const QString& text,
                                const QString& extra) const {
    return QStringLiteral(
               "\r\n\r\nLog Item: %1 (%2)\r\nAction: %3\r\nDescription: %4\r\nDebug Info: %5")
        .arg(QString::number(number), EntryTime(), EscapeControls(CapField(caption)),
             EscapeControls(TrimBlanks(CapField(text))), EscapeControls(CapField(extra)));
}

} // namespace tarvex
