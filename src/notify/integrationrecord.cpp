/*
 * Builds the record an integration sends from a received message and writes it as one JSON object
 * in UTF-8. AppendJsonString is the quoting step that ToJson uses for every text field, while
 * numbers are written bare. The filter keys appear only for a filter hit.
 */
#include "notify/integrationrecord.h"

namespace tarvex {

TIntegrationRecord TIntegrationRecord::FromMessage(const TVelMessage& message)
{
    TIntegrationRecord record;
    record.Page = message.ToRec();
    record.Hit = message.Filtered;
    // For a message without a filter hit, the filter name and id keep their default values, and
    // ToJson leaves them out.
    if (message.Filtered) {
        record.FilterName = message.FilterName;
        record.FilterId = message.FilterId;
    }
    return record;
}

void AppendJsonString(QByteArray& out, const QString& text)
{
    static const char hex[] = "0123456789abcdef";
    out.append('"');
    const char16_t* p = reinterpret_cast<const char16_t*>(text.utf16());
    const char16_t* end = p + text.size();
    while (p < end) {
        char32_t c = *p++;
        // A high surrogate followed by a low one becomes one code point. Any other surrogate
        // becomes U+FFFD, which the three-byte branch writes as EF BF BD.
        if (QChar::isHighSurrogate(c) && p < end && QChar::isLowSurrogate(*p))
            c = QChar::surrogateToUcs4(char16_t(c), *p++);
        else if (QChar::isSurrogate(c))
            c = 0xFFFD;
        if (c == '"' || c == '\\') {
            out.append('\\');
            out.append(char(c));
        } else if (c == '\n') {
            out.append("\\n");
        } else if (c == '\r') {
            out.append("\\r");
        } else if (c == '\t') {
            out.append("\\t");
        } else if (c < 0x20 || c == 0x7F) {
            out.append("\\u00");
            out.append(hex[c >> 4]);
            out.append(hex[c & 15]);
        } else if (c < 0x80) {
            out.append(char(c));
        } else if (c < 0x800) {
            out.append(char(0xC0 | (c >> 6)));
            out.append(char(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.append(char(0xE0 | (c >> 12)));
            out.append(char(0x80 | ((c >> 6) & 0x3F)));
            out.append(char(0x80 | (c & 0x3F)));
        } else {
            out.append(char(0xF0 | (c >> 18)));
            out.append(char(0x80 | ((c >> 12) & 0x3F)));
            out.append(char(0x80 | ((c >> 6) & 0x3F)));
            out.append(char(0x80 | (c & 0x3F)));
        }
    }
    out.append('"');
}

QByteArray TIntegrationRecord::ToJson(const QString& station) const
{
    const QDateTime local = ToQDateTime(Page.TimeReceived);
    // Converting to a fixed offset equal to the time's own offset makes the ISO text carry that
    // UTC offset instead of leaving it out.
    const QString time = local.toOffsetFromUtc(local.offsetFromUtc()).toString(Qt::ISODate);
    QByteArray out;
    // The capacity is only a first guess for the fixed keys plus the text; the array still grows
    // when the record is longer.
    out.reserve(160 + Page.MsgText.size() * 2);
    out.append("{\"time\":");
    AppendJsonString(out, time);
    out.append(",\"station\":");
    AppendJsonString(out, station);
    out.append(",\"channel\":").append(QByteArray::number(Page.ChannelNo));
    out.append(",\"capcode\":").append(QByteArray::number(Page.Capcode));
    out.append(",\"level\":").append(QByteArray::number(Page.Level));
    out.append(",\"baud\":").append(QByteArray::number(Page.BaudRate));
    out.append(",\"protocol\":");
    AppendJsonString(out, Page.Protocol);
    out.append(",\"text\":");
    AppendJsonString(out, Page.MsgText);
    if (Hit) {
        out.append(",\"filter\":");
        AppendJsonString(out, FilterName);
        out.append(",\"filterId\":").append(QByteArray::number(FilterId));
    }
    out.append('}');
    return out;
}

} // namespace tarvex
