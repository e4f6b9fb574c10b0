#pragma once
// The record that carries one decoded page through the system, from the receiver callback
// through the buffers and threads to the user-interface thread, which stores and frees it.
// Filter hits are annotated clones of it.

#include "core/colors.h"
#include "core/datetime.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

namespace tarvex {

class TPopAlert;
class TEmailList;
class TPageList;
class TSMSList;
class TOutMsgList;
class TEditMsg;
class TOccurrence;
class TIntakeCharge;

// The kind of filter a hit came from.
enum TFilterType : unsigned char { ftNone = 0, ftCapcode = 1, ftText = 2, ftCombo = 3 };
// "None", "Capcode Filter", "Text Filter", "Text and Capcode Filter"; empty for others.
QString FilterTypeName(int filterType);

// A range of MsgText matched by a text filter; positions are 1-based.
struct TMatchPosition {
    int Position = 0;
    int Length = 0;
    bool operator==(const TMatchPosition&) const = default;
};

// The stored form of a message, used when many are read at once.
struct TVelMessageRec {
    int Id = 0;
    int ChannelNo = 0;
    int Capcode = 0;
    int Level = 0;
    int BaudRate = 0;
    TDateTime TimeReceived = 0;
    QString Protocol;
    QString CapcodeId;
    QString MsgText;
    // How often the page was heard within the repeat window, and on which channels (bit n-1
    // for channel n; 0 when only on ChannelNo).
    int Repeats = 1;
    int HeardOn = 0;
    // The station that received it (key Name of section [Station]).
    QString Station;
};
using TVelMessages = std::vector<TVelMessageRec>;

class TVelMessage {
public:
    TVelMessage(int channelNo, int capcode, int level, int baudRate, const QString& protocol,
                const QString& capcodeId, const QString& msgText);
    ~TVelMessage();
    TVelMessage(const TVelMessage&) = delete;
    TVelMessage& operator=(const TVelMessage&) = delete;

    // The received values, Id and TimeReceived of the source; filter fields at their initial
    // values.
    static std::unique_ptr<TVelMessage> Clone(const TVelMessage& source);
    // The received values and Id of the record; TimeReceived stays 0.
    static std::unique_ptr<TVelMessage> CreateFromRec(const TVelMessageRec& record);
    TVelMessageRec ToRec() const;

    // The page this message is, or is a hit of: one number per page received in this run,
    // shared by its hits, so that a shown hit can take the page's stored Id.
    quint64 Serial;
    // Received values.
    int Id = 0;
    int ChannelNo;
    int Capcode;
    int Level;
    int BaudRate;
    TDateTime TimeReceived = 0;
    QString Protocol;
    QString CapcodeId;
    QString MsgText;
    // Repeats of the page (see TVelMessageRec). RepeatKey ties a repeat to the first copy
    // while it travels: given by the repeat filter, 0 when the filter is off. Repeat marks a
    // repeat, which is neither filtered nor stored, only counted on its first copy.
    int Repeats = 1;
    int HeardOn = 0;
    quint64 RepeatKey = 0;
    bool Repeat = false;

    // The accepted page's share of the intake budget, given back when it is freed; clones
    // (hits, kept copies) hold none.
    std::unique_ptr<TIntakeCharge> Charge;

    // Set by the channel thread and the main window.
    bool Display = true;
    // Marked when the page was received on a run that stores pages; decides storing at arrival.
    bool Store = false;

    // Hit fields, set by filters on clones.
    QString FilterCriteria;
    bool Filtered = false;
    bool Occurrence = false;
    bool OccurrenceHit = false;
    bool AlertSoundOn = false;
    unsigned char FilterType = ftNone;
    QString FilterName;
    QString SoundFile;
    int FilterId = 0;
    TColor FilterColor = clWindow;
    TColor TextColor = clWindowText;

    bool Email() const { return m_email; }
    bool Page() const { return m_page; }
    bool SMS() const { return m_sms; }
    // No effect when unchanged; becoming true gives the message an empty list if it has none.
    void SetEmail(bool value);
    void SetPage(bool value);
    void SetSMS(bool value);

    // With a list: replace the own list by copies of its entries; with nullptr: empty it.
    void SetEmailList(const TEmailList* list);
    void SetPageList(const TPageList* list);
    void SetSMSList(const TSMSList* list);
    // The parts below are made on first use: a page that hits nothing never needs them, and
    // the filters clone every page once per filter.
    TEmailList* EmailList() const;
    TPageList* PageList() const;
    TSMSList* SMSList() const;

    // With a popup: make or reuse the own popup and copy it; with nullptr: reset the own one.
    void SetPopAlert(const TPopAlert* popup);
    TPopAlert* PopAlert() const { return m_popAlert.get(); }
    // With a source: copy it into the own object; with nullptr: nothing.
    void SetEditMsg(const TEditMsg* edit);
    void SetOccurrenceSettings(const TOccurrence* occurrence);
    TEditMsg& EditMsg() const;
    TOccurrence& OccurrenceSettings() const;

    // Appends a range and keeps the list sorted by position.
    void AddMatchPosition(int position, int length);
    int MatchPositionCount() const { return static_cast<int>(m_matchPositions.size()); }
    // The range at the index, or nullptr when the index is out of range.
    const TMatchPosition* MatchPosition(int index) const;
    void ClearMatchPositions() { m_matchPositions.clear(); }

    // "A".."D" for POCSAG levels 0..3, otherwise "N/A".
    QString LevelText() const;
    // The value text of a field name (ignoring case); empty for an unknown name.
    QString FieldValue(const QString& name) const;
    // The 19 field names in their fixed order.
    static void FieldNames(QStringList& names);
    static const QStringList& FieldNameList();

private:
    bool m_email = false;
    bool m_page = false;
    bool m_sms = false;
    std::vector<TMatchPosition> m_matchPositions;
    std::unique_ptr<TPopAlert> m_popAlert;
    // Made on first use by the accessors (one thread owns a message at a time).
    mutable std::unique_ptr<TEmailList> m_emailList;
    mutable std::unique_ptr<TPageList> m_pageList;
    mutable std::unique_ptr<TSMSList> m_smsList;
    mutable std::unique_ptr<TEditMsg> m_editMsg;
    mutable std::unique_ptr<TOccurrence> m_occurrenceSettings;
};

} // namespace tarvex
