#pragma once
// One page or filter hit as the outside integrations (MQTT, webhook) send it: the stored
// message record and, for a hit, its filter. The receiving path only copies the message's
// record into this (the strings are shared, not copied); the JSON text is made later on the
// sender's own thread, so that receiving never pays for it.

#include "intake/message.h"

#include <QByteArray>
#include <QString>

namespace tarvex {

struct TIntegrationRecord {
    TVelMessageRec Page;
    bool Hit = false;
    QString FilterName; // hits only
    int FilterId = 0;   // hits only

    static TIntegrationRecord FromMessage(const TVelMessage& message);
    // One JSON object: time (ISO 8601 with the offset), station, channel, capcode, level, baud,
    // protocol, text and, for a hit, filter and filterId.
    QByteArray ToJson(const QString& station) const;
};

// The text as a quoted JSON string: quotes, backslashes and control characters escaped, an
// unpaired surrogate (text that was not valid UTF-8) replaced by U+FFFD.
void AppendJsonString(QByteArray& out, const QString& text);

} // namespace tarvex
