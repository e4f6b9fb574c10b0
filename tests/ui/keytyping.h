#pragma once
// Typing into a widget as the keyboard would: each character goes through the widget's key
// handling (validators, length limits, key filters), not through setText.

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

namespace tarvex::test {

inline void PressKey(QWidget* widget, Qt::Key key, const QString& text = {})
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(widget, &release);
}

inline void TypeKeys(QWidget* widget, const QString& text)
{
    for (const QChar c : text) {
        const Qt::Key key = c.isDigit()    ? Qt::Key(Qt::Key_0 + c.digitValue())
                            : c.isLetter() ? Qt::Key(Qt::Key_A + (c.toUpper().unicode() - 'A'))
                                           : Qt::Key(c.unicode());
        PressKey(widget, key, QString(c));
    }
}

} // namespace tarvex::test
