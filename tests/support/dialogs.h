#pragma once
// Finding the named widgets of a dialog under test.

#include <QObject>
#include <QString>
#include <gtest/gtest.h>

namespace tarvex::test {

// The child of that class and name; a missing one fails the test and gives null.
template <class T> T* Child(const QObject& parent, const char* name)
{
    T* child = parent.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(child, nullptr) << "no " << name;
    return child;
}

} // namespace tarvex::test
