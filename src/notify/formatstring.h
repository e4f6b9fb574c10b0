#pragma once
// The template language of every notification text: free text with tag names in angle
// brackets ("Ch <Channel No>: <Message Text>"), expanded against a tag source (a message, an
// alarm or a report).

#include <QString>
#include <QStringList>

namespace tarvex {

class TVelMessage;

// Something whose values can fill a format string.
class TTagSource {
public:
    virtual ~TTagSource() = default;
    // The value of the tag, the name compared ignoring ASCII case and not trimmed; `known`
    // tells whether the source has such a tag (an unknown tag reads empty).
    virtual QString TagValue(const QString& name, bool& known) const = 0;
    // The tag names in table order, as the format-string editors offer them.
    virtual QStringList TagNames() const = 0;
};

// The 19 field names of a message or a filter hit as tags.
class TMessageTags : public TTagSource {
public:
    // The message is not owned and must outlive the adapter.
    explicit TMessageTags(const TVelMessage& message) : m_message(message) {}
    QString TagValue(const QString& name, bool& known) const override;
    QStringList TagNames() const override;

private:
    const TVelMessage& m_message;
};

// Expands the format string and splits the result into lines at CR, LF or CR LF, replacing
// the content of `lines`. An unknown tag expands to nothing, "<>" gives ">", a "<" without a
// closing ">" disappears; values are inserted as they are, never expanded again. An empty
// result gives no lines, and a final line break no empty last line.
void Expand(const QString& format, const TTagSource& source, QStringList& lines);
void Expand(const QString& format, const TVelMessage& message, QStringList& lines);
// The expanded lines, each followed by CR LF.
QString ExpandToText(const QString& format, const TTagSource& source);
QString ExpandToText(const QString& format, const TVelMessage& message);

// Splits at CR, LF or CR LF, replacing the content of `lines`; a final line break adds no
// empty line.
void SplitLines(const QString& text, QStringList& lines);
// The lines, each followed by CR LF.
QString JoinLines(const QStringList& lines);

// The text for inserting a tag at the editor's cursor: "<name>".
QString TagText(const QString& name);

} // namespace tarvex
