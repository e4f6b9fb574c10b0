#pragma once
// One page of the system settings dialog. A page reads its objects into its fields (Load),
// refuses bad input with a message before anything is stored (Validate), and writes the fields
// back through the objects' setters (Apply). Any edit by the user marks the page modified.

#include <QWidget>

class QValidator;

namespace tarvex {

class TSettingsPage : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;

    // The tab's caption.
    virtual QString Title() const = 0;
    virtual void Load() = 0;
    // True when every field can be stored; otherwise the user has been told why.
    virtual bool Validate() { return true; }
    virtual void Apply() = 0;

    bool Modified() const { return m_modified; }
    // Loads the fields without counting that as an edit.
    void Reload();

Q_SIGNALS:
    void Changed();

protected:
    // Every editing widget under the page marks it modified when the user changes it.
    void WatchEdits();
    void MarkModified();

private:
    bool m_modified = false;
    bool m_loading = false;
};

// A validator for number fields: digits only; any other key beeps and is dropped.
QValidator* DigitsOnly(QObject* parent);

} // namespace tarvex
