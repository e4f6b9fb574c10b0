/*
 * Test doubles for the object model. A channel records each storage call in Calls instead of
 * touching a database, and the alarm reuses that behaviour as a separate type. The user's storage
 * calls do nothing. The lists are built with only a name.
 */
#pragma once
// Small concrete objects and lists for exercising the object model without a database.

#include "core/object.h"

#include <QStringList>

namespace tarvex::test {

// Records the storage calls made on it.
class TTestChannel : public TVelObjectId {
public:
    TTestChannel(int id, TVelObjectList* owner) : TVelObjectId(QStringLiteral("channel"), id, owner) {}
    void Insert() override { Calls << QStringLiteral("Insert"); }
    void Update() override { Calls << QStringLiteral("Update"); }
    void Delete() override { Calls << QStringLiteral("Delete"); }
    void Load() override { SetFlags(false, false); }
    // Only the name is copied, so a copy test can check nothing but the name.
    void CopyFrom(const TVelObject& source) override { SetName(source.Name()); }
    // The calls in the order they came, with repeats kept.
    QStringList Calls;
};

class TTestAlarm : public TTestChannel {
public:
    TTestAlarm(int id, TVelObjectList* owner) : TTestChannel(id, owner) {}
};

class TTestChannels : public TVelObjectListId {
public:
    TTestChannels() : TVelObjectListId(QStringLiteral("Channels")) {}
};

class TTestUser : public TVelObjectName {
public:
    TTestUser(const QString& name, TVelObjectList* owner)
        : TVelObjectName(QStringLiteral("user"), name, owner) {}
    void Insert() override {}
    void Update() override {}
    void Delete() override {}
    void Load() override {}
    void CopyFrom(const TVelObject&) override {}
};

class TTestUsers : public TVelObjectListName {
public:
    TTestUsers() : TVelObjectListName(QStringLiteral("Users")) {}
};

} // namespace tarvex::test
