#pragma once
// The grids of the editors: configuration objects of one list (filters, one channel's alarms,
// reports) and the messages of a report result. Each kind gives its tags, default columns and
// cell texts; the rows are refilled from the list.

#include "ui/velgrid.h"

#include <functional>

namespace tarvex {

class TVelObjectList;

class TObjectGrid : public TVelGrid {
    Q_OBJECT
public:
    TObjectGrid(QWidget* parent, const QString& name, TDataAccess* db, int maxTag);

    // The list the rows come from (not owned); Refill reads it under its shared lock.
    void SetList(const TVelObjectList* list) { m_list = list; }
    const TVelObjectList* List() const { return m_list; }

    QString TagName(int tag) const override;
    // The base reload, then the rows from the list.
    void Reload() override;
    // The rows in list order.
    void Refill();
    // Objects of another class are ignored.
    void AddRow(const TVelObject& object);
    TVelObject* ObjectAtRow(int row) const;
    int RowOfObject(const TVelObject& object) const;

    virtual QString ObjectCellText(int tag, const TVelObject& object) const = 0;

protected:
    virtual bool Accepts(const TVelObject& object) const = 0;
    virtual const QStringList& TagNames() const = 0;
    // The grid's colours unless the kind colours its rows.
    virtual std::pair<TColor, TColor> ObjectColours(const TVelObject& object) const;

    // "  No" / "  Yes".
    static QString YesNo(bool value);

private:
    const TVelObjectList* m_list = nullptr;
};

class TFilterGrid : public TObjectGrid {
    Q_OBJECT
public:
    TFilterGrid(QWidget* parent, TDataAccess* db);
    void DefaultColumns() override;
    QString ObjectCellText(int tag, const TVelObject& object) const override;

protected:
    bool Accepts(const TVelObject& object) const override;
    const QStringList& TagNames() const override;
    std::pair<TColor, TColor> ObjectColours(const TVelObject& object) const override;
};

class TAlarmGrid : public TObjectGrid {
    Q_OBJECT
public:
    TAlarmGrid(QWidget* parent, TDataAccess* db);
    void DefaultColumns() override;
    QString ObjectCellText(int tag, const TVelObject& object) const override;

protected:
    bool Accepts(const TVelObject& object) const override;
    const QStringList& TagNames() const override;
};

// The reports' grid. The report objects give their own cell texts and colours (the reports
// part installs them), the grid its tags and default columns.
class TReportGrid : public TObjectGrid {
    Q_OBJECT
public:
    using TCellText = std::function<QString(int tag, const TVelObject&)>;
    using TColours = std::function<std::pair<TColor, TColor>(const TVelObject&)>;

    TReportGrid(QWidget* parent, TDataAccess* db);
    void DefaultColumns() override;
    QString ObjectCellText(int tag, const TVelObject& object) const override;
    void SetCellSource(TCellText text, TColours colours);
    // A criteria text without its in-band line markers.
    static QString PlainCriteria(const QString& text);

protected:
    bool Accepts(const TVelObject&) const override { return bool(m_text); }
    const QStringList& TagNames() const override;
    std::pair<TColor, TColor> ObjectColours(const TVelObject& object) const override;

private:
    TCellText m_text;
    TColours m_colours;
};

// The messages of one report result.
class TReportWindowGrid : public TVelGrid {
    Q_OBJECT
public:
    TReportWindowGrid(QWidget* parent, TDataAccess* db);
    QString TagName(int tag) const override;
    void DefaultColumns() override;
    void AddRow(const TVelMessage& message);
    QString MessageTextAt(int row) const;
    // The row's cells joined by the delimiter; message texts quoted, empty leading cells
    // leave no delimiter.
    QString RowAsCsv(int row, const QString& delimiter) const;
};

} // namespace tarvex
