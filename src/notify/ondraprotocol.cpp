/*
 * Encodes and decodes Ondra protocol frames. Versions 17 and 18 carry a fixed-width hex header
 * (version, space-padded request name, command, id, field separator character), two compact dates,
 * the account id and then the payload, divided by separator bytes. ParseFrame checks the header
 * and throws EVelTcpConnection on any fault; BuildFrame writes the same layout back. The payload
 * helpers split and quote delimited fields, read a result and build message items. The Build
 * methods make outgoing records, taking ids and the version from the callbacks given to the
 * constructor.
 */
#include "notify/ondraprotocol.h"

#include "core/exceptions.h"
#include "core/textutils.h"

#include <array>

namespace tarvex {

namespace {

// A request kind is its index in this table, so the order fixes the numbers used on the wire;
// RequestKindOf maps names back.
const std::array<const char*, 11> kRequestNames = {
    "TCP_ERROR", "CONNECT",   "LOGIN",    "LOAD",     "OBJ_NEW",   "OBJ_SAVE",
    "OBJ_DEL",   "QUERY_RUN", "ACC_CHNG", "MSG_SEND", "SEND_ESCLT"};

const QString kCrLf = QStringLiteral("\r\n");

[[noreturn]] void ProtocolError(const QString& reason)
{
    // The reason goes on a second line after CR LF.
    throw EVelTcpConnection(QStringLiteral("Ondra protocol error") + kCrLf + reason);
}

// The hex number of the bytes [from, from + count), or false when one is not a hex digit.
bool ReadHex(const QByteArray& text, int from, int count, quint32& value)
{
    // Out-of-range windows fail rather than read past the end. For example, "1F" gives 31; up to 8
    // digits fit a quint32.
    if (count <= 0 || from < 0 || from + count > text.size())
        return false;
    value = 0;
    for (int i = from; i < from + count; ++i) {
        const int digit = HexDigitValue(text[i]);
        if (digit < 0)
            return false;
        value = value << 4 | quint32(digit);
    }
    return true;
}

void AppendHex(QByteArray& out, quint32 value, int digits)
{
    static const char kDigits[] = "0123456789ABCDEF";
    // Exactly digits uppercase hex digits are written, and higher bits are cut off: 0x1234 with 2
    // digits gives "34".
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4)
        out.append(kDigits[(value >> shift) & 0xF]);
}

// Header text must not hold the frame's own separators.
QByteArray HeaderText(const QString& text)
{
    // Every byte below 32, including the 0x1F, 0x1D and 0x02 separators, becomes a space; UTF-8
    // multibyte bytes are 128 or above and are kept.
    QByteArray bytes = text.toUtf8();
    for (char& c : bytes) {
        if (static_cast<unsigned char>(c) < 32)
            c = ' ';
    }
    return bytes;
}

bool IsControl(QChar c)
{
    return c.unicode() < 32 || c.unicode() == 127;
}

} // namespace

void TOndraRemoteMsg::SetRequestKind(int kind)
{
    // An empty RequestName means the kind was unknown or not yet named, so the lookup runs again
    // even for the same kind.
    if (kind == RequestKind && !RequestName.isEmpty())
        return;
    RequestKind = kind;
    RequestName = TOndraProtocol4::RequestName(kind);
}

TOndraProtocol4::TOndraProtocol4(TIdSource nextId, TVersionSource version)
    : m_nextId(std::move(nextId)), m_version(std::move(version))
{
}

QString TOndraProtocol4::RequestName(int index)
{
    if (index < 0 || index >= int(kRequestNames.size()))
        return QString();
    return QString::fromLatin1(kRequestNames[size_t(index)]);
}

int TOndraProtocol4::RequestKindOf(const QString& name)
{
    // Trimming and upper-casing accept the left padding BuildFrame adds; an unknown name gives
    // orTcpError.
    const QString key = name.trimmed().toUpper();
    for (size_t i = 0; i < kRequestNames.size(); ++i) {
        if (key == QLatin1String(kRequestNames[i]))
            return int(i);
    }
    return orTcpError;
}

QByteArray TOndraProtocol4::CompactDate(TDateTime value)
{
    QDate d(1899, 12, 30);
    QTime t(0, 0);
    VelSplitDateTime(value, d, t);
    int year = 0;
    int month = 0;
    int day = 0;
    d.getDate(&year, &month, &day); // one calendar conversion, not three
    QByteArray out;
    out.reserve(12);
    // Twelve hex digits, laid out 3+1+2+2+2+2. The year is clamped to 0..4095 (year 2000 is
    // "7D0"), the month fits one digit (12 is "C"), and hour 14 is "0E".
    AppendHex(out, quint32(std::clamp(year, 0, 0xFFF)), 3);
    AppendHex(out, quint32(month), 1);
    AppendHex(out, quint32(day), 2);
    AppendHex(out, quint32(t.hour()), 2);
    AppendHex(out, quint32(t.minute()), 2);
    AppendHex(out, quint32(t.second()), 2);
    return out;
}

TDateTime TOndraProtocol4::ParseCompactDate(const QByteArray& field)
{
    // A field of only '0', spaces or control bytes, or an empty one, means no date was set and
    // gives the current time instead of an error.
    bool unset = true;
    for (char c : field) {
        if (c != '0' && static_cast<unsigned char>(c) > 32) {
            unset = false;
            break;
        }
    }
    if (unset)
        return VelNow();
    const auto fail = [&field](const QString& why) {
        ProtocolError(QStringLiteral("Error in date/time format: ") + why);
    };
    // fail always throws through ProtocolError, so no later step runs with a bad length or bad
    // parts.
    if (field.size() != 12)
        fail(QStringLiteral("\"%1\" is not 12 hex digits").arg(QString::fromLatin1(field.toHex())));
    // The same offsets and widths CompactDate writes.
    static const int kPos[6][2] = {{0, 3}, {3, 1}, {4, 2}, {6, 2}, {8, 2}, {10, 2}};
    quint32 part[6];
    for (int i = 0; i < 6; ++i) {
        if (!ReadHex(field, kPos[i][0], kPos[i][1], part[i]))
            fail(QStringLiteral("\"%1\" is not a valid hex number")
                     .arg(QString::fromLatin1(field.mid(kPos[i][0], kPos[i][1]).toHex())));
    }
    const QDate date{int(part[0]), int(part[1]), int(part[2])};
    const QTime time{int(part[3]), int(part[4]), int(part[5])};
    // QDate and QTime reject values such as month 0 or hour 0x18, which are valid hex.
    if (!date.isValid() || !time.isValid())
        fail(QStringLiteral("\"%1\" is not a valid date and time").arg(QString::fromLatin1(field)));
    // Before the epoch the day counts down while the time fraction still counts up.
    const TDateTime days = VelEncodeDate(date.year(), date.month(), date.day());
    const double fraction = time.msecsSinceStartOfDay() / 86400000.0;
    // For a day before the epoch at 06:00, days is -1 and fraction 0.25, giving -1.25.
    return days >= 0 ? days + fraction : days - fraction;
}

std::unique_ptr<TOndraRemoteMsg> TOndraProtocol4::ParseFrame(const QByteArray& frame,
                                                             const QString& accountIp) const
{
    // Positions of the fixed header fields (0-based): version 0-1, request 2-11, command 12-13,
    // id 14-21, separator 22, first date from 23.
    constexpr int kDateStart = 23;
    quint32 version = 0;
    // The version is checked before the length, so a frame that is short and has a non-hex start
    // reports the version.
    if (!ReadHex(frame, 0, 2, version))
        ProtocolError(QStringLiteral("Message header is corrupted. The version is missing or "
                                     "not a hex number."));
    // 24 is the 23 fixed bytes plus at least one byte of the first date.
    if (frame.size() < 24)
        ProtocolError(QStringLiteral("Message header is corrupted. Required data are missing."));
    // These are first occurrences. A date or client separator found only after the header
    // separator fails the order check below.
    const int dateSep = frame.indexOf(kOndraDateSep);
    if (dateSep < 0)
        ProtocolError(
            QStringLiteral("Message header is corrupted. A date separator (0x1F) is missing."));
    const int clientSep = frame.indexOf(kOndraClientSep);
    if (clientSep < 0)
        ProtocolError(QStringLiteral(
            "Message header is corrupted. A client data separator (0x1D) is missing."));
    const int headerSep = frame.indexOf(kOndraHeaderSep);
    if (headerSep < 0)
        ProtocolError(
            QStringLiteral("Message header is corrupted. A header separator (0x02) is missing."));
    // The separators must follow the fixed fields and each other, or fields would be read
    // from the wrong places.
    if (dateSep < kDateStart || clientSep < dateSep || headerSep < clientSep)
        ProtocolError(
            QStringLiteral("Message header is corrupted. The header separators are out of order."));
    const QByteArray account = frame.mid(clientSep + 1, headerSep - clientSep - 1);
    // An account of only whitespace is rejected; the untrimmed bytes are what is stored.
    if (account.trimmed().isEmpty())
        ProtocolError(QStringLiteral("An account id is invalid or missing"));
    quint32 id = 0;
    if (!ReadHex(frame, 14, 8, id))
        ProtocolError(QStringLiteral("Message id is corrupted or missing"));
    quint32 command = 0;
    if (!ReadHex(frame, 12, 2, command))
        ProtocolError(
            QStringLiteral("Message header is corrupted. The command code is not a hex number."));
    const char separator = frame[22];
    // The field separator must be printable ASCII, neither a space nor '"', since '"' opens a
    // quoted field in SplitDelimited.
    if (static_cast<unsigned char>(separator) <= 32 || separator == '"' ||
        static_cast<unsigned char>(separator) >= 127)
        ProtocolError(QStringLiteral("Message header is corrupted. The field separator is not "
                                     "a printable character."));

    auto msg = std::make_unique<TOndraRemoteMsg>();
    msg->Id = int(id);
    msg->AccountId = QString::fromUtf8(account);
    msg->AccountIP = accountIp;
    // Any version up to 17 is read as 17 and any higher one as 18.
    msg->Version = version <= 17 ? 17 : 18;
    msg->Command = int(command);
    msg->Separator = separator;
    msg->DateSent = ParseCompactDate(frame.mid(kDateStart, dateSep - kDateStart));
    msg->DateReceived = ParseCompactDate(frame.mid(dateSep + 1, clientSep - dateSep - 1));
    // -1 differs from every kind, so SetRequestKind always sets both the kind and its name.
    msg->RequestKind = -1;
    msg->SetRequestKind(RequestKindOf(QString::fromLatin1(frame.mid(2, 10))));
    msg->Payload = QString::fromUtf8(frame.mid(headerSep + 1));
    msg->RawFrame = frame;
    return msg;
}

QByteArray TOndraProtocol4::BuildFrame(const TOndraRemoteMsg& msg)
{
    const QByteArray payload = msg.Payload.toUtf8();
    // Any other version gets no header: only the header separator and the payload.
    if (msg.Version != 17 && msg.Version != 18)
        return kOndraHeaderSep + payload;
    QByteArray out;
    out.reserve(64 + payload.size());
    AppendHex(out, quint32(msg.Version), 2);
    const QByteArray name = msg.RequestName.toLatin1();
    // Names are right-aligned in 10 characters; every name in kRequestNames fits.
    if (name.size() < 10)
        out.append(10 - name.size(), ' ');
    out.append(name);
    // The command is cut to one byte for its two digits.
    AppendHex(out, quint32(msg.Command) & 0xFF, 2);
    AppendHex(out, quint32(msg.Id), 8);
    out.append(msg.Separator);
    out.append(CompactDate(msg.DateSent));
    out.append(kOndraDateSep);
    out.append(CompactDate(msg.DateReceived));
    out.append(kOndraClientSep);
    // HeaderText replaces control bytes, so the account id cannot insert a separator into the
    // header.
    out.append(HeaderText(msg.AccountId));
    out.append(kOndraHeaderSep);
    out.append(payload);
    return out;
}

// A quoted field has "" for a quote; an unquoted one runs to the next separator. A trailing
// separator adds an empty last field, and empty text gives no fields. With ',' the text
// a,"b,""c""", gives: a; b,"c"; and an empty field.
QStringList TOndraProtocol4::SplitDelimited(const QString& text, QChar separator)
{
    QStringList fields;
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        QString field;
        if (text[i] == QLatin1Char('"')) {
            ++i;
            // Runs up to each quote are taken whole; a doubled quote stands for one.
            for (;;) {
                const qsizetype quote = text.indexOf(QLatin1Char('"'), i);
                // An unclosed quote takes the rest of the text as the field.
                if (quote < 0) {
                    field += QStringView(text).mid(i);
                    i = n;
                    break;
                }
                field += QStringView(text).mid(i, quote - i);
                i = quote + 1;
                if (i < n && text[i] == QLatin1Char('"')) {
                    field += QLatin1Char('"');
                    ++i;
                    continue;
                }
                break; // the closing quote
            }
            // Anything between the closing quote and the separator belongs to the field.
            const qsizetype end = text.indexOf(separator, i);
            const qsizetype stop = end < 0 ? n : end;
            field += QStringView(text).mid(i, stop - i);
            i = stop;
        } else {
            const qsizetype end = text.indexOf(separator, i);
            const qsizetype stop = end < 0 ? n : end;
            field = text.mid(i, stop - i);
            i = stop;
        }
        fields << field;
        if (i < n) { // at a separator
            ++i;
            if (i == n)
                fields << QString();
        }
    }
    return fields;
}

QString TOndraProtocol4::QuoteField(const QString& field, QChar separator)
{
    // Only a leading quote is read as quoting by SplitDelimited, so a quote elsewhere needs no
    // quoting. With ',', x,y becomes "x,y".
    if (!field.contains(separator) && !field.startsWith(QLatin1Char('"')))
        return field;
    QString quoted = field;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

bool TOndraProtocol4::ParseResult(TOndraRemoteMsg& msg, QString* why)
{
    const auto unreadable = [why](const QString& reason) {
        if (why)
            *why = reason;
        return false;
    };
    const qsizetype mark = msg.Payload.indexOf(QLatin1Char(kOndraTextSep));
    // ResultText is set even when the result then proves unreadable.
    msg.ResultText = mark < 0 ? msg.Payload : msg.Payload.left(mark);
    if (msg.Payload.isEmpty())
        return unreadable(QStringLiteral("the payload is empty"));
    if (mark < 0)
        return unreadable(QStringLiteral("the payload has no result fields"));
    const QStringList fields =
        SplitDelimited(msg.Payload.mid(mark + 1), QLatin1Char(msg.Separator));
    // Address, kind and text are required, and a fourth field goes to Extra; any further fields
    // are ignored.
    if (fields.size() <= 2)
        return unreadable(
            QStringLiteral("the result has %1 fields of at least 3").arg(fields.size()));
    msg.Address = fields[0];
    bool ok = false;
    const int kind = fields[1].trimmed().toInt(&ok);
    // A kind that is not a number leaves MessageKind 0, yet the other fields are still filled
    // before false is returned.
    msg.MessageKind = ok ? kind : 0;
    msg.MessageText = fields[2];
    if (fields.size() > 3)
        msg.Extra = fields[3];
    if (!ok)
        return unreadable(QStringLiteral("the message kind \"%1\" is not a number").arg(fields[1]));
    return true;
}

QString TOndraProtocol4::CleanItemText(const QString& text)
{
    QString out = text;
    for (QChar& c : out) {
        // CR, LF and tab survive in item text; other control characters and DEL become spaces.
        if (IsControl(c) && c != QLatin1Char('\r') && c != QLatin1Char('\n') &&
            c != QLatin1Char('\t'))
            c = QLatin1Char(' ');
    }
    return out;
}

QString TOndraProtocol4::CleanItemField(const QString& field)
{
    QString out = field;
    for (QChar& c : out) {
        // Commas become semicolons and double quotes single quotes, because MessageItem joins the
        // fields with plain unquoted commas.
        if (IsControl(c))
            c = QLatin1Char(' ');
        else if (c == QLatin1Char(','))
            c = QLatin1Char(';');
        else if (c == QLatin1Char('"'))
            c = QLatin1Char('\'');
    }
    return out;
}

QString TOndraProtocol4::MessageItem(const TOndraMsgItem& item)
{
    const QString address = CleanItemField(item.Address);
    const QChar comma = QLatin1Char(',');
    // The layout is: text, the text separator, id, carrier id, address, the fixed 4 and 120,
    // subject, and the address again.
    return CleanItemText(item.Text) + QLatin1Char(kOndraTextSep) + QString::number(item.Id) +
           comma + QString::number(item.CarrierId) + comma + address + QLatin1String(",4,120,") +
           CleanItemField(item.Subject) + comma + address;
}

std::unique_ptr<TOndraRemoteMsg> TOndraProtocol4::NewRecord(int request, int command,
                                                            const QString& account,
                                                            const QString& localAddress) const
{
    // Without callbacks the id is 0 and the version 18.
    auto msg = std::make_unique<TOndraRemoteMsg>(m_nextId ? m_nextId() : 0, account, localAddress);
    msg->Version = m_version ? m_version() : 18;
    msg->SetRequestKind(request);
    msg->Command = command;
    return msg;
}

std::unique_ptr<TOndraRemoteMsg> TOndraProtocol4::BuildConnect(int command, const QString& account,
                                                               const QString& localAddress,
                                                               const QString& text) const
{
    auto msg = NewRecord(orConnect, command, account, localAddress);
    msg->Payload = text;
    msg->RawFrame = BuildFrame(*msg);
    return msg;
}

std::unique_ptr<TOndraRemoteMsg> TOndraProtocol4::BuildLogin(const QString& account,
                                                             const QString& password, int mode,
                                                             const QString& localAddress) const
{
    auto msg = NewRecord(orLogin, 0, account, localAddress);
    const QChar sep = QLatin1Char(msg->Separator);
    // Quoted only when a value holds the separator, which the server reads back by the
    // delimited rule; plain values go out as they are.
    msg->Payload =
        QuoteField(account, sep) + sep + QuoteField(password, sep) + sep + QString::number(mode);
    msg->RawFrame = BuildFrame(*msg);
    return msg;
}

std::unique_ptr<TOndraRemoteMsg>
TOndraProtocol4::BuildLoadCarriers(const QString& account, const QString& localAddress) const
{
    auto msg = NewRecord(orLoad, 18, account, localAddress);
    msg->Payload = QStringLiteral("Loading carrier objects from Ondra Server");
    msg->RawFrame = BuildFrame(*msg);
    return msg;
}

std::unique_ptr<TOndraRemoteMsg>
TOndraProtocol4::BuildMessages(const QString& account, const QString& localAddress, int version,
                               std::vector<TOndraMsgItem> items) const
{
    // Unlike NewRecord, this uses id 0 and the caller's version rather than the callbacks.
    auto msg = std::make_unique<TOndraRemoteMsg>(0, account, localAddress);
    msg->Version = version;
    msg->SetRequestKind(orMsgSend);
    QStringList texts;
    for (const TOndraMsgItem& item : items)
        texts << MessageItem(item);
    // Item texts are built before items is moved into the record, and joined by the record
    // separator.
    msg->Payload = texts.join(QLatin1Char(kOndraRecordSep));
    msg->Items = std::move(items);
    msg->RawFrame = BuildFrame(*msg);
    return msg;
}

} // namespace tarvex
