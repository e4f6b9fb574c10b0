#pragma once
// The manual in a window of the program itself, so that help works on every machine, with or
// without a web browser: the built-in HTML manual in a text browser that follows its links,
// with a search field that finds the next place of a word. One per main window.

#include <QWidget>
#include <memory>

namespace Ui {
class TfrmHelp;
}

namespace tarvex {

class TfrmHelp : public QWidget {
    Q_OBJECT
public:
    explicit TfrmHelp(QWidget* parent = nullptr);
    ~TfrmHelp() override;

    // Shows the manual at the anchor ("window", "shortcuts"; empty: the top).
    void ShowAt(const QString& anchor);
    // Finds the next place of the text after the cursor, wrapping to the top; false when the
    // manual does not hold it.
    bool FindNext(const QString& text);
    QString SelectedText() const;

private:
    std::unique_ptr<Ui::TfrmHelp> m_ui;
};

// The help window of the owner's top window (made on first use), shown at the anchor.
TfrmHelp& ShowHelp(QWidget* owner, const QString& anchor);

} // namespace tarvex
