#pragma once
// The grid editor: the columns of the owner's grids (title, order, visibility, width, the
// value shown) and each grid's appearance.

#include <QDialog>
#include <memory>
#include <vector>

namespace Ui {
class TfrmEditField;
}

namespace tarvex {

class TVelGrid;
class TVelField;

class TfrmEditField : public QDialog {
    Q_OBJECT
public:
    // Raises EVelNoObject without an owner. The grids are the owner's, in page order; the grid
    // named `current` is chosen first (else the first one).
    TfrmEditField(QWidget* owner, std::vector<TVelGrid*> grids, const QString& current = {});
    ~TfrmEditField() override;

    TVelGrid* Grid() const { return m_grid; }
    void ChooseGrid(int index);
    void SelectField(int index);
    int SelectedIndex() const;
    bool FieldPending() const;
    bool GridPending() const;
    void Save();
    void CancelChanges();
    // The commands without their input boxes.
    void ChangeTitle(const QString& title);
    void NewField(const QString& title);
    void DeleteField();
    void MoveField(int direction);
    // Whether a save, a title change or a move of a window-less grid happened.
    bool Saved() const { return m_saved; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void FillFields(int select);
    void ShowField();
    void ShowGridSettings();
    void UpdateState();
    void SaveGrid();
    void SaveField();
    TVelField* SelectedField() const;
    void AskTitle();
    void AskNew();
    void ChooseColour();
    void ChooseFont();

    std::unique_ptr<Ui::TfrmEditField> m_ui;
    std::vector<TVelGrid*> m_grids;
    TVelGrid* m_grid = nullptr;
    int m_sampleBackground = 0;
    int m_sampleFont = 0;
    QString m_sampleFontName;
    int m_sampleFontSize = 10;
    bool m_saved = false;
    bool m_filling = false;
};

} // namespace tarvex
