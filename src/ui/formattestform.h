#pragma once
// The preview of a format string: what a recipient or a popup of a filter, an alarm or a report
// would receive, expanded against a tag source the owner's editor makes. Filters preview
// against a sample hit built from the filter being edited.

#include "intake/message.h"
#include "notify/formatstring.h"

#include <QDialog>
#include <functional>
#include <memory>

namespace Ui {
class TfrmFormatTest;
}

namespace tarvex {

class TVelFilter;

// Makes the tag source of one preview, afresh each time so that it shows the current state.
// kindWord names what is previewed: "Email", "Page", "Mobile" or "Popup".
using TPreviewSource = std::function<std::unique_ptr<TTagSource>(const QString& kindWord)>;

// Format strings keep the system's CR LF line breaks; text editors work with plain ones.
QString FormatToEditor(const QString& text);
QString FormatFromEditor(const QString& text);

// "Email", "Page", "Mobile" for the recipient kinds 3, 2 and 1.
QString OutMsgKindWord(int kind);
// "Filter Email Format", "Alarm Page Format", "Report Email Format" ...
QString FormatTestCaption(int ownerKind, int kind);

// A hit of the filter on a made-up page: channel 1, capcode 1234567, level B, baud 57,
// "Pocsag", capcode id "Test", received now, its text "<kindWord> test message for "<name>"
// filter", stamped with the filter's identity, criteria, switches, recipients, editing rules
// and traffic monitor.
class TSampleHit : public TTagSource {
public:
    // A name other than the filter's (the one being typed in the editor) replaces it.
    TSampleHit(const TVelFilter& filter, const QString& kindWord, const QString& name = {});
    const TVelMessage& Message() const { return m_message; }
    QString TagValue(const QString& name, bool& known) const override;
    QStringList TagNames() const override;

private:
    TVelMessage m_message;
    TMessageTags m_tags;
};

// A read-only window titled "<application> - <caption>" with the expanded text (and, for an
// e-mail, the expanded subject).
class TfrmFormatTest : public QDialog {
    Q_OBJECT
public:
    // An empty subject of a kind without subjects hides the subject line.
    TfrmFormatTest(QWidget* parent, const QString& caption, const QStringList& lines,
                   const QString& subject = QString(), bool hasSubject = false);
    ~TfrmFormatTest() override;

    QString Text() const;
    QString Subject() const;
    // The caption above the text ("&Message:"); an empty one hides it.
    void SetTextLabel(const QString& label);

private:
    std::unique_ptr<Ui::TfrmFormatTest> m_ui;
};

} // namespace tarvex
