#pragma once
// How the text of a filter hit is edited before it is sent or shown in a popup: keep some
// segments, replace a text, cut characters off. Each filter owns one; every hit carries a
// copy. Stored in FilterMsgEdit, one row per filter.

#include "core/storageflags.h"
#include <QList>
#include <QString>

namespace tarvex {

class TDataAccess;
struct TMsgEditRow;

// Which end DeleteNoOfChar characters are cut from.
enum TDeletePos : unsigned char { dpFirst = 0, dpLast = 1, dpFirstAndLast = 2 };

class TEditMsg : public TStorageFlags {
public:
    // Flag indexes.
    enum { efParse = 0, efModify = 1, efDelete = 2, efUseCase = 3 };
    // Text indexes.
    enum { etReplaceWhat = 0, etReplaceWith = 1, etConcatStr = 2 };

    explicit TEditMsg(int ownerId = 0) : m_ownerId(ownerId) {}

    int OwnerId() const { return m_ownerId; }

    bool ParseEnabled() const { return m_parseEnabled; }
    bool ModifyEnabled() const { return m_modifyEnabled; }
    bool DeleteEnabled() const { return m_deleteEnabled; }
    bool UseCase() const { return m_useCase; }
    QChar ParseChar() const { return m_parseChar; }
    const QList<int>& UseParts() const { return m_useParts; }
    const QString& ReplaceWhat() const { return m_replaceWhat; }
    const QString& ReplaceWith() const { return m_replaceWith; }
    const QString& ConcatStr() const { return m_concatStr; }
    int DeleteNoOfChar() const { return m_deleteNoOfChar; }
    unsigned char DeletePos() const { return m_deletePos; }

    // Indexes 0..3 as above; others read false and write nothing.
    bool Flag(int index) const;
    void SetFlag(int index, bool value);
    // Indexes 0..2 as above; others read empty and write nothing.
    QString Text(int index) const;
    void SetText(int index, const QString& text);

    void SetParseChar(QChar value);
    // Codes outside 0..0xFFFF change nothing.
    void SetParseCharCode(int code);
    // The first character of the text; an empty text gives code 0.
    void SetParseCharText(const QString& text);
    // Numbers separated by spaces, commas, hyphens, colons or semicolons; pieces that are not
    // numbers are dropped ("2;x;4" keeps 2 and 4).
    void SetUseParts(const QString& text);
    // The numbers joined with ", ".
    QString GetUsePartsText() const;
    void SetDeleteNoOfChar(int count);
    void SetDeletePos(unsigned char position);

    // Copies every setting, not the owner id and not the storage flags; a change marks this
    // object modified like a setter would.
    void CopyFrom(const TEditMsg& source);
    // The text after the enabled steps: segments, then replace, then delete.
    QString Apply(const QString& text) const;
    // The summary of every setting, switched on or not, with the criteria line markers.
    QString GetCriteriaText() const;

    // Reads the owner's row through the setters; without a row the object keeps its values
    // and stays new. Either way it is not modified afterwards.
    void Load(TDataAccess& db);
    // Inserts when new, else updates when modified; then the object is clean.
    void Save(TDataAccess& db);

private:
    TMsgEditRow ToRow() const;

    int m_ownerId;
    bool m_parseEnabled = false;
    bool m_modifyEnabled = false;
    bool m_deleteEnabled = false;
    bool m_useCase = false;
    QChar m_parseChar = QLatin1Char(',');
    QList<int> m_useParts;
    QString m_replaceWhat;
    QString m_replaceWith;
    QString m_concatStr;
    int m_deleteNoOfChar = 0;
    unsigned char m_deletePos = dpFirst;
};

// "First", "Last", "First and Last"; empty for other values.
QString DeletePosName(int position);

} // namespace tarvex
