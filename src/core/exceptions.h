/*
 * Defines the system's exception types, all rooted in EVelException. That class keeps the message
 * both as a QString and as a UTF-8 copy, so what() can hand out a C string that lives as long as
 * the exception. The subclasses add only their type, so handlers tell failures apart by the class
 * they catch.
 */
#pragma once
// The system's own failure kinds. Each carries only a message text.

#include <QByteArray>
#include <QString>
#include <exception>

namespace tarvex {

class EVelException : public std::exception {
public:
    explicit EVelException(QString message)
        : m_message(std::move(message)), m_utf8(m_message.toUtf8()) {}
    const char* what() const noexcept override { return m_utf8.constData(); }
    const QString& Message() const noexcept { return m_message; }

private:
    QString m_message;
    QByteArray m_utf8;
};

class EVelDuplicateObject : public EVelException {
public:
    using EVelException::EVelException;
};

class EVelIncompleteObject : public EVelException {
public:
    using EVelException::EVelException;
};

class EVelNoObject : public EVelException {
public:
    using EVelException::EVelException;
};

class EVelLoginData : public EVelException {
public:
    using EVelException::EVelException;
};

class EVelNoFile : public EVelException {
public:
    using EVelException::EVelException;
};

class EVelFileType : public EVelException {
public:
    using EVelException::EVelException;
};

class EVelTcpConnection : public EVelException {
public:
    using EVelException::EVelException;
};

} // namespace tarvex
