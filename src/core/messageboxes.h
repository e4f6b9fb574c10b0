#pragma once
// The shared message boxes. Domain code asks questions through this interface so that it
// never needs a display; the window installs a Qt implementation, tests a recording one.

#include <QString>
#include <QStringList>
#include <deque>
#include <vector>

namespace tarvex {

inline constexpr const char* AppTitle = "Tarvex";

enum class TBoxKind { Error, Warning, Info, Confirm, Delete };
enum class TBoxAnswer { Ok, Yes, No, Cancel };
enum class TBoxButtons { Ok, YesNo, YesNoCancel };

// "Tarvex Error", "Tarvex Warning", "Tarvex Info", "Tarvex Confirm", "Tarvex Delete".
QString BoxCaption(TBoxKind kind);

class TMessageBoxes {
public:
    virtual ~TMessageBoxes() = default;
    // Shows a box of the kind and returns the answer (Ok for the boxes that only inform).
    // A positive timeoutMs closes an informing box by itself after that time.
    virtual TBoxAnswer Show(TBoxKind kind, const QString& text, int timeoutMs = 0) = 0;
    // A box with a caption of its own ("Database Error", "Success"): the icon of the kind and
    // the given buttons. A positive timeoutMs closes a box with only OK by itself.
    virtual TBoxAnswer ShowCaptioned(TBoxKind kind, const QString& caption, const QString& text,
                                     TBoxButtons buttons, int timeoutMs = 0) = 0;

    void Error(const QString& text) { Show(TBoxKind::Error, text); }
    void Warning(const QString& text) { Show(TBoxKind::Warning, text); }
    void Info(const QString& text, int timeoutMs = 0) { Show(TBoxKind::Info, text, timeoutMs); }
    TBoxAnswer Confirm(const QString& text) { return Show(TBoxKind::Confirm, text); }
    bool Delete(const QString& text) { return Show(TBoxKind::Delete, text) == TBoxAnswer::Yes; }
};

// Used when no window has installed its boxes (headless runs): texts go to the log and every
// question is answered in the safe way (No for delete, Cancel for confirm).
class THeadlessMessageBoxes : public TMessageBoxes {
public:
    TBoxAnswer Show(TBoxKind kind, const QString& text, int timeoutMs = 0) override;
    TBoxAnswer ShowCaptioned(TBoxKind kind, const QString& caption, const QString& text,
                             TBoxButtons buttons, int timeoutMs = 0) override;
};

// Records every box and answers questions from a queue (then with the default answer).
class TRecordingMessageBoxes : public TMessageBoxes {
public:
    struct TShownBox {
        TBoxKind Kind;
        QString Caption;
        QString Text;
    };

    TBoxAnswer Show(TBoxKind kind, const QString& text, int timeoutMs = 0) override;
    TBoxAnswer ShowCaptioned(TBoxKind kind, const QString& caption, const QString& text,
                             TBoxButtons buttons, int timeoutMs = 0) override;

    void QueueAnswer(TBoxAnswer answer) { m_answers.push_back(answer); }
    void SetDefaultAnswer(TBoxAnswer answer) { m_defaultAnswer = answer; }
    const std::vector<TShownBox>& Shown() const { return m_shown; }
    void ClearShown() { m_shown.clear(); }

private:
    TBoxAnswer Record(TBoxKind kind, const QString& caption, const QString& text, bool asks);

    std::vector<TShownBox> m_shown;
    std::deque<TBoxAnswer> m_answers;
    TBoxAnswer m_defaultAnswer = TBoxAnswer::Yes;
};

// The boxes in use. Never null: falls back to a headless implementation.
TMessageBoxes& MessageBoxes();
// Installs the boxes to use (not owned; must outlive their use); nullptr restores the fallback.
void InstallMessageBoxes(TMessageBoxes* boxes);

} // namespace tarvex
