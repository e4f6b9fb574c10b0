#pragma once
// The database access object: one connection to the store (an SQLite file, or a PostgreSQL
// database shared by several stations) and every statement the system issues. Configuration objects
// reach the database only through it, by handing over and receiving the plain row records below;
// the objects map their fields onto them.
//
// It also carries the settings-file operations, which need no instance: each opens the
// settings file, reads or writes one key or section, and closes it.

#include "core/datetime.h"
#include "core/exceptions.h"
#include "core/object.h"
#include "intake/message.h"
#include "store/searchsql.h"
#include "store/settingsfile.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace tarvex {

// Row records, one per table, with the column names of the schema. Texts carry "{}" so that
// designated initializers naming only some fields compile without warnings.
struct TFilterRow {
    int FilterId = 0;
    QString FilterName{};
    int FilterType = 0; // Byte
    bool Enabled = false;
    int Channels = 0;
    bool Page = false;
    bool Email = false;
    bool SMS = false;
    int FilterColor = 0;
    int TextColor = 0;
    bool Occurrence = false;
    bool AlertSoundOn = false;
    QString SoundFile{};

    bool operator==(const TFilterRow&) const = default;
};

// The criteria of the three filter kinds; each table uses its own columns of it.
struct TFilterCriteriaRow {
    int FilterId = 0;
    int LogicOperation = 0; // ComboFilter only
    int RangeType = 0;      // CapcodeFilter, ComboFilter
    int RangeFrom = 0;
    int RangeTo = 0;
    int PocsagLevels = 0;
    int SearchType = 0; // TextFilter, ComboFilter
    bool CaseSensitive = false;
    bool PartialMatch = false;
    QString SearchText{};

    bool operator==(const TFilterCriteriaRow&) const = default;
};

struct TMsgEditRow {
    int FilterId = 0;
    bool ParseEnabled = false;
    bool ModifyEnabled = false;
    bool DeleteEnabled = false;
    bool UseCase = false;
    int ParseChar = 44; // character code
    QString UseParts{};
    QString ReplaceWhat{};
    QString ReplaceWith{};
    QString ConcatStr{};
    int DeleteNoOfChar = 0;
    int DeletePos = 0; // ShortInt

    bool operator==(const TMsgEditRow&) const = default;
};

struct TOccurrenceRow {
    int OwnerId = 0;
    int OccurrenceInterval = 0;
    int OccurrenceCount = 0;
    bool EmailEnabled = false;
    bool PageEnabled = false;
    bool SmsEnabled = false;
    bool PopupEnabled = false;
    bool UseUniqueMsg = true;
    QString FormatStr{};
    QString EmailSubject{};

    bool operator==(const TOccurrenceRow&) const = default;
};

struct TPopAlertRow {
    int PopId = 0;
    bool Enabled = false;
    QString Title{};
    int Width = 245;
    int Height = 161;
    int Colour = 0xFFFF80;
    int FontColour = 0x0000FF;
    QString FontName = QStringLiteral("Arial");
    int FontSize = 10;
    int FontStyle = 0;
    bool DoFlash = true;
    int FlashInterval = 150;
    int Timeout = 0;
    QString FormatStr = QStringLiteral("Test");
    int UsageFlag = 1;

    bool operator==(const TPopAlertRow&) const = default;
};

// A recipient of any kind: Address is VelEmail, Capcode or PhoneNo by kind; Subject is used by
// e-mail recipients only.
struct TOutMsgRow {
    int OwnerId = 0;
    QString Address{};
    QString FormatStr{};
    QString Subject{};
    int UsageFlag = 1;

    bool operator==(const TOutMsgRow&) const = default;
};

struct TChannelRow {
    int ChannelNo = 0;
    QString ChannelName{};
    int Frequency = 0;
    QString Standard{};
    bool IsOn = false;
    bool CapFilterOn = false;
    bool TextFilterOn = false;
    bool ComboFilterOn = false;
    bool ShowFilteredOnly = false;
    bool AlarmOn = false;

    bool operator==(const TChannelRow&) const = default;
};

struct TAlarmRow {
    int AlarmId = 0;
    int ChannelNo = 0;
    int AlarmCapcode = 0;
    int AlarmInterval = 0;
    bool IsCustom = false;
    bool Page = false;
    bool Email = false;
    bool Mobile = false;
    int SoundFrequency = 0;
    int SoundDuration = 0;
    int RepeatInterval = 0;
    QString WawFile{};
    bool AlarmEnabled = false;
    bool UseMsgText = false;
    int SearchType = 0; // ShortInt
    QString SearchText{};
    bool PartialMatch = false;
    QString AlarmName{};

    bool operator==(const TAlarmRow&) const = default;
};

struct TAlarmDisplayRow {
    int ChannelNo = 0;
    int RepeatInterval = 200;
    QString ImageOn{};
    QString ImageOff{};

    bool operator==(const TAlarmDisplayRow&) const = default;
};

struct TMemberRow {
    QString LoginId{};
    QString Passwd{};
    int Permission = 0;
    int PagerId = 0;
    QString Email{};

    bool operator==(const TMemberRow&) const = default;
};

struct TReportRow {
    int ReportId = 0;
    QString ReportName{};
    int MsgByDate = 0;
    TDateTime MsgDateFrom = 0;
    TDateTime MsgDateTo = 0;
    int Channels = 0;
    int FilterType = 0;
    int RangeType = 0;
    int RangeFrom = 0;
    int RangeTo = 0;
    int PocsagLevels = 0;
    int SearchType = 0;
    bool CaseSensitive = false;
    bool PartialMatch = false;
    QString SearchText{};
    int LogicOperation = 0;
    bool AutoEnabled = false;
    int AutoReportType = 0;
    int AutoInterval = 0;
    TDateTime AutocreateTime = 0;
    int ReportColour = 0;
    int FontColour = 0;
    bool IsSorted = false;
    bool SortedAsc = false;
    int SortedOnField = 0;

    bool operator==(const TReportRow&) const = default;
};

struct TGridFieldRow {
    int FieldId = 0;
    QString FieldTitle{};
    int FieldWidth = 0;
    int FieldPosition = 0;
    bool FieldVisible = false;
    int MsgDisplayTag = 0;
    QString OwnerGrid{};

    bool operator==(const TGridFieldRow&) const = default;
};

struct TMsgGridRow {
    QString GridName{};
    QString FontName{};
    int FontSize = 0;
    int DefColour = 0;
    int DefFontColour = 0;
    bool UseGridColour = false;
    bool WordWrap = false;
    int VerticalMargin = 0;

    bool operator==(const TMsgGridRow&) const = default;
};

// The open connection of a TDataAccess with its prepared statements (dataaccess.cpp).
class TDataSession;

// Another connection (a backup tool, a second program) holds a lock on the file: the same
// statement may well succeed a moment later.
class EVelDatabaseBusy : public EVelException {
public:
    using EVelException::EVelException;
};

// The disk (or the file's size limit) is full: the same write may succeed once space returns.
class EVelDatabaseFull : public EVelException {
public:
    using EVelException::EVelException;
};

// The database server cannot be reached (stopped, restarting, the network gone): the same
// write may succeed once it is back. An open transaction is lost with the connection; the next
// operation connects again.
class EVelDatabaseUnreachable : public EVelException {
public:
    using EVelException::EVelException;
};

class TDataAccess {
public:
    // Does not open the file.
    explicit TDataAccess(const QString& path);
    ~TDataAccess();
    TDataAccess(const TDataAccess&) = delete;
    TDataAccess& operator=(const TDataAccess&) = delete;

    // <home>/Database/velDb.db
    static QString DefaultDatabasePath();
    // Creates a new database file from the schema; false (with the reason) when the file
    // exists already or cannot be written. An existing file is never altered. Companion files
    // of that name left by an earlier database (write-ahead log, shared memory, journal) would
    // be applied to the new file: they are renamed with a time stamp first, and notes gets
    // one line for each.
    static bool CreateDatabase(const QString& path, QString* error = nullptr,
                               QStringList* notes = nullptr);

    // Opens the file; false on any failure, never raises. A file that is not a database of
    // this system (missing tables) fails too. ConnectError says why the last Connect failed.
    // progress gets a line now and then while a store of an earlier version is upgraded
    // (its search index built).
    bool Connect(const TProgress& progress = {});
    const QString& ConnectError() const { return m_connectError; }
    // Why the store could not be upgraded at its opening, or empty.
    const QString& UpgradeError() const { return m_upgradeError; }
    // Empty when a write can be made; otherwise why not (a read-only file or folder). A file
    // that is merely busy counts as writable.
    QString WriteProblem();
    // SQLite's quick check of the whole file: empty when it found nothing, else the first
    // problems it names. Raises with SQLite's reason when it cannot run. A server checks its
    // own: always empty there.
    QStringList QuickCheck();
    // True when the file's write-ahead log is there before it is opened: the last program to
    // use it did not close it (a crash, a kill, a power cut).
    static bool WasLeftOpen(const QString& path);
    void Disconnect();
    bool IsConnected() const;
    // The path of the file (or the URL of the server database, without its password) in use,
    // or empty when not connected.
    QString GetDataSource() const;
    // The path or URL as shown to people: a password in the URL is left out.
    QString DatabasePath() const;
    // True when the store is a PostgreSQL database shared by several stations.
    bool IsShared() const;
    // Does nothing for the current path (compared exactly); otherwise reconnects to the new
    // path, writes it to key Database of section Files, and raises when it cannot be opened.
    void SetDatabasePath(const QString& path);

    // Runs several statements as one: all of them take effect or none does. Transactions nest
    // (an inner one is a savepoint); Rollback outside a transaction does nothing, so it is safe
    // in any error handler.
    void BeginTransaction();
    void Commit();
    void Rollback();
    // Copies the write-ahead log into the file and empties it, outside a transaction: after a
    // full disk the log would otherwise keep the space that came back. False when it could not.
    bool ReleaseLogSpace();

    // Key listings replace the contents of the list with the keys in database order. Loads
    // return false and leave the row untouched when it is missing. Every failure other than
    // Connect's raises EVelException (EVelDuplicateObject for a key that exists already) with
    // a message naming the file and the table.

    // Filters.
    void InsertFilter(const TFilterRow& row);
    void UpdateFilter(const TFilterRow& row);
    void DeleteFilter(int id);
    // FilterType is not read back: the filter's class fixes it. A SoundFile that no longer
    // exists loads as the default alert sound.
    bool LoadFilter(TFilterRow& row);
    // "id=type" per stored filter.
    void FilterKeys(QStringList& list);
    void InsertCapcodeFilter(const TFilterCriteriaRow& row);
    void UpdateCapcodeFilter(const TFilterCriteriaRow& row);
    bool LoadCapcodeFilter(TFilterCriteriaRow& row);
    void InsertTextFilter(const TFilterCriteriaRow& row);
    void UpdateTextFilter(const TFilterCriteriaRow& row);
    bool LoadTextFilter(TFilterCriteriaRow& row);
    void InsertComboFilter(const TFilterCriteriaRow& row);
    void UpdateComboFilter(const TFilterCriteriaRow& row);
    bool LoadComboFilter(TFilterCriteriaRow& row);
    void InsertMsgEdit(const TMsgEditRow& row);
    void UpdateMsgEdit(const TMsgEditRow& row);
    bool LoadMsgEdit(TMsgEditRow& row);
    void InsertOccurrence(const TOccurrenceRow& row);
    void UpdateOccurrence(const TOccurrenceRow& row);
    bool LoadOccurrence(TOccurrenceRow& row);

    // Popups: owner kind 5 uses AlarmPopAlert, any other FilterPopAlert.
    void InsertPopAlert(const TPopAlertRow& row, int ownerKind);
    void UpdatePopAlert(const TPopAlertRow& row, int ownerKind);
    bool LoadPopAlert(TPopAlertRow& row, int ownerKind);

    // Recipients; kind 1 page, 2 SMS, 3 e-mail (any other kind does nothing); owner kind
    // 1 filter, 5 alarm, 6 report (e-mail only).
    void InsertOutMsg(const TOutMsgRow& row, int ownerKind, int kind);
    void UpdateOutMsg(const TOutMsgRow& row, int ownerKind, int kind);
    bool LoadOutMsg(TOutMsgRow& row, int ownerKind, int kind);
    void DeleteOutMsg(int ownerId, const QString& address, int ownerKind, int kind);
    void OutMsgKeys(QStringList& list, int ownerId, int ownerKind, int kind);

    // Channels (at most the first four keys are used by the channel list).
    void InsertChannel(const TChannelRow& row);
    void UpdateChannel(const TChannelRow& row);
    void DeleteChannel(int channelNo);
    bool LoadChannel(TChannelRow& row);
    void ChannelKeys(QStringList& list);

    // Watchdog alarms and the alarm indicator of each channel.
    void InsertAlarm(const TAlarmRow& row);
    void UpdateAlarm(const TAlarmRow& row);
    void DeleteAlarm(int alarmId);
    // A WawFile that no longer exists loads as the default alert sound.
    bool LoadAlarm(TAlarmRow& row);
    void AlarmKeys(int channelNo, QStringList& list);
    std::vector<int> AlarmIds();
    // The smallest positive id that no alarm of any channel has.
    int NextAlarmId();
    void InsertAlarmDisplay(const TAlarmDisplayRow& row);
    void UpdateAlarmDisplay(const TAlarmDisplayRow& row);
    // Image files that no longer exist load as the default indicator images.
    bool LoadAlarmDisplay(TAlarmDisplayRow& row);

    // Users.
    void InsertMember(const TMemberRow& row);
    void UpdateMember(const TMemberRow& row);
    void DeleteMember(const QString& loginId);
    bool LoadMember(TMemberRow& row);
    void MemberKeys(QStringList& list);

    // Reports.
    void InsertReport(const TReportRow& row);
    void UpdateReport(const TReportRow& row);
    void DeleteReport(int id);
    bool LoadReport(TReportRow& row);
    void ReportKeys(QStringList& list);

    // Grid columns and grid appearance.
    void InsertGridField(const TGridFieldRow& row);
    void UpdateGridField(const TGridFieldRow& row);
    void DeleteGridField(int id);
    bool LoadGridField(TGridFieldRow& row);
    void GridFieldKeys(QStringList& list, const QString& gridName);
    std::vector<int> GridFieldIds();
    int NextGridFieldId();
    void SaveMsgGrid(const TMsgGridRow& row);
    void DeleteMsgGrid(const QString& gridName);
    bool LoadMsgGrid(TMsgGridRow& row);

    // The message store.
    // The new row's Id. Inside a transaction the page is added to the search index when the
    // transaction commits, with the others stored in it.
    int StoreMessage(const TVelMessage& message);
    // The station name written with every page stored (column Station): key Name of section
    // [Station], set by the system; the host name until then.
    const QString& Station() const { return m_station; }
    void SetStation(const QString& station) { m_station = station; }
    // The newest count messages (all for count <= 0), appended oldest first.
    void LoadRecentMessages(std::deque<std::unique_ptr<TVelMessage>>& queue, int count);
    void DeleteAllMessages();
    // The number of messages deleted.
    int DeleteMessagesBefore(TDateTime date);
    // Runs a SELECT over VelMessages on a connection of the calling thread (reports run on
    // their own thread) and returns the rows walked from the last to the first. The values
    // are bound in the order of the statement's parameters; date-times are passed as
    // TDateTime (a QDateTime is converted).
    TVelMessages QueryMessages(const QString& statement, const QVariantList& values);
    // The same read, handing each row over in the statement's own order as it comes, so that
    // a run over a million messages never holds them all; `each` returns false to stop.
    // False when stopped early.
    using TMessageVisitor = std::function<bool(TVelMessageRec& row)>;
    bool EachQueriedMessage(const QString& statement, const QVariantList& values,
                            const TMessageVisitor& each);
    // The stored pages that match a search, newest first, on a connection of the calling
    // thread. Raises EVelException with the query's own message for a refused query, and
    // when the store has no search index.
    TVelMessages SearchMessages(const TSearchCriteria& criteria);
    // True once the store has its search index (reports then use it where their criterion
    // allows); UseSearchIndex(false) makes them read every page as without one.
    bool SearchIndexReady() const { return m_indexReady.load() && m_useIndex.load(); }
    void UseSearchIndex(bool use) { m_useIndex.store(use); }
    // The stored page and up to `each` pages received just before and just after it, newest
    // first (a found page in its context).
    TVelMessages MessagesAround(int id, TDateTime time, int each);
    // Records that the stored page was heard again.
    void UpdateRepeats(int id, int repeats, int heardOn);

    // Settings-file operations (no instance needed).
    // <home>/Settings/velIni.ini
    static QString SettingsPath();
    static TSettingsFile Settings() { return TSettingsFile(SettingsPath()); }
    static bool ReadBool(const QString& section, const QString& key, bool def);
    static int ReadInteger(const QString& section, const QString& key, int def);
    static int ReadInteger(const QString& section, const TSettingLimit& limit, int def);
    static QString ReadString(const QString& section, const QString& key, const QString& def);
    static TDateTime ReadDateTime(const QString& section, const QString& key, TDateTime def);
    static TKeyValues ReadSection(const QString& section);
    static bool WriteBool(const QString& section, const QString& key, bool value);
    static bool WriteInteger(const QString& section, const QString& key, int value);
    static bool WriteString(const QString& section, const QString& key, const QString& value);
    static bool WriteDateTime(const QString& section, const QString& key, TDateTime value);
    static bool WriteSection(const QString& section, const TKeyValues& pairs);
    static bool EraseSection(const QString& section);

private:
    // The open session; opens the file on first use and raises when it cannot.
    TDataSession& Session();
    QString LockedPath() const;
    // Indexes the pages stored past the index's mark.
    void IndexNewPages();
    void SetLockedPath(const QString& path);

    QString m_path;
    QString m_connectionName;
    QString m_connectError;
    QString m_upgradeError;
    std::atomic<bool> m_indexReady{false};
    std::atomic<bool> m_useIndex{true};
    TProgress m_upgradeProgress; // set during Connect
    std::unique_ptr<TDataSession> m_session;
    int m_transactionDepth = 0;
    QString m_station;
    bool m_pagesToIndex = false; // pages stored in the open transaction wait for its commit
    // QueryMessages reads the path on a report thread.
    mutable std::mutex m_pathLock;
};

// The database an object is stored in; raises EVelNoObject naming the object when there is
// none (lists made without one are never stored).
TDataAccess& RequireDatabase(TDataAccess* db, const QString& owner);

} // namespace tarvex
