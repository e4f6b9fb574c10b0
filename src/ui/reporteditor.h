#pragma once
// The report editor: name, filter criterion of the three kinds, date criterion, channels,
// sorting after a run, the automatic schedule, e-mail recipients and a test run of the
// automatic report. The fields are read from the report (or the defaults of a new one) and
// written back through its setters under the report list's lock when applied; bad input is
// refused with a message and nothing is stored.

#include "core/colors.h"

#include <QDialog>
#include <QVariantList>
#include <memory>

namespace Ui {
class TfrmEditReport;
}

namespace tarvex {

class TVelSystem;
class TVelReport;
class TRecipientsPanel;

class TfrmEditReport : public QDialog {
    Q_OBJECT
public:
    // A null report makes a new one when the editor is first applied.
    TfrmEditReport(TVelSystem& system, TVelReport* report, QWidget* parent = nullptr);
    ~TfrmEditReport() override;

    // The report edited; null while a new one has not been stored yet.
    TVelReport* Report() const { return m_report; }
    // The fields differ from what was last read or stored.
    bool IsPending() const;
    // The first fault of the fields, or empty.
    QString Validate() const;
    // Validates and stores; a fault or an error of the system shows its box and gives false.
    bool Apply();
    // Starts the test run of the automatic report (asking first about unsaved changes).
    void TestRun();
    void SetColour(int index, TColor colour);
    TRecipientsPanel& Recipients() const { return *m_recipients; }

    // Cancel and closing ask before unsaved changes are lost.
    void done(int result) override;

private:
    void ReadFields(const TVelReport& report);
    void WriteFields(TVelReport& report) const;
    QVariantList Snapshot() const;
    void UpdateControls();
    QString WhatText() const;

    std::unique_ptr<Ui::TfrmEditReport> m_ui;
    TVelSystem& m_system;
    TVelReport* m_report; // not owned
    TRecipientsPanel* m_recipients;
    TColor m_colours[2] = {0, 0};
    QVariantList m_stored; // the fields as last read or stored
};

} // namespace tarvex
