/*
 * Shared behaviour of every settings page: tracking whether the user has edited it, plus a
 * digits-only validator. Reload wraps the subclass's Load in a loading flag so that MarkModified
 * ignores the signals the loading fires. WatchEdits connects each editing child to MarkModified,
 * which sets the modified flag and emits Changed.
 */
#include "ui/settingspage.h"

#include "ui/colourbutton.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QValidator>

namespace tarvex {

void TSettingsPage::Reload()
{
    // Set before Load because the setters Load calls fire the signals WatchEdits connected, and
    // MarkModified drops them while this is true.
    m_loading = true;
    Load();
    m_loading = false;
    m_modified = false;
}

void TSettingsPage::MarkModified()
{
    if (m_loading)
        return;
    m_modified = true;
    Q_EMIT Changed();
}

void TSettingsPage::WatchEdits()
{
    // Only the user's edits count: textEdited, activated and toggled-by-click; the values the
    // page itself loads go through Reload.
    for (QLineEdit* edit : findChildren<QLineEdit*>()) {
        // Spin boxes and combo boxes own an inner QLineEdit; skipping those keeps one edit from
        // being counted through both the child and its owner.
        if (!qobject_cast<QSpinBox*>(edit->parent()) && !qobject_cast<QComboBox*>(edit->parent()))
            connect(edit, &QLineEdit::textChanged, this, &TSettingsPage::MarkModified);
    }
    for (QSpinBox* spin : findChildren<QSpinBox*>())
        connect(spin, &QSpinBox::valueChanged, this, &TSettingsPage::MarkModified);
    for (QComboBox* combo : findChildren<QComboBox*>()) {
        connect(combo, &QComboBox::currentIndexChanged, this, &TSettingsPage::MarkModified);
        if (combo->isEditable())
            connect(combo, &QComboBox::editTextChanged, this, &TSettingsPage::MarkModified);
    }
    for (QAbstractButton* button : findChildren<QAbstractButton*>()) {
        if (button->isCheckable())
            connect(button, &QAbstractButton::toggled, this, &TSettingsPage::MarkModified);
    }
    for (QPlainTextEdit* text : findChildren<QPlainTextEdit*>()) {
        if (!text->isReadOnly())
            connect(text, &QPlainTextEdit::textChanged, this, &TSettingsPage::MarkModified);
    }
    for (TColourButton* button : findChildren<TColourButton*>())
        connect(button, &TColourButton::Picked, this, &TSettingsPage::MarkModified);
}

namespace {

class TDigitsValidator : public QValidator {
public:
    using QValidator::QValidator;
    // The whole input is checked on each change, so a paste containing one non-digit is refused
    // entirely; an empty string is Acceptable.
    State validate(QString& input, int&) const override
    {
        for (const QChar c : input) {
            if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
                QApplication::beep();
                return Invalid;
            }
        }
        return Acceptable;
    }
};

} // namespace

QValidator* DigitsOnly(QObject* parent)
{
    return new TDigitsValidator(parent);
}

} // namespace tarvex
