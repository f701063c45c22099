#pragma once

#include <QList>
#include <QSet>
#include <QWidget>

#include <functional>

class QButtonGroup;
class QScrollArea;
class TBitmapButton;

// The letter filter panel beside the board: "全", one button per initial letter of the students'
// name keys and one per first character of their names, grouped under their letters. Pressing a
// button asks the board to filter (filterChosen); the hot spot of its size bar asks to close it.
class TLetterFilterPanel : public QWidget
{
    Q_OBJECT
public:
    explicit TLetterFilterPanel(QWidget* parent = nullptr);

    // Starts the buttons of a new student view: only "全", pressed.
    void restart();
    // Adds the letter and the character buttons that this student brings, when new to this build.
    // nameKey is the student's name key (its first character is the initial letter).
    void addStudent(const QString& name, const QString& nameKey);
    // Places the buttons: each letter starts a row, its characters follow three to a row.
    void layoutButtons();

    // "全" first, then in creation order.
    const QList<TBitmapButton*>& buttons() const { return m_buttons; }
    TBitmapButton* allButton() const { return m_buttons.value(0); }
    // Presses "全" when another button is pressed; true when it did.
    bool pressAll();
    // One wheel step: one row of buttons.
    void scrollByWheel(int delta);

    enum class Kind
    {
        All,       // "全"
        Letter,    // an upper-case initial letter
        Character, // the first character of some students' names
    };
    static Kind kindOf(const TBitmapButton* button);
    // Whether a tile with this name stays visible under a button of this kind and caption. A
    // letter button compares the upper-cased initial of the name's first character, a character
    // button the character itself; "全" keeps every name.
    static bool keepsName(Kind kind, const QString& caption, const QString& name,
                          const std::function<QString(const QString&)>& initialOf);
    // The same for a button of this panel.
    static bool keepsName(const TBitmapButton* button, const QString& name,
                          const std::function<QString(const QString&)>& initialOf);

    QScrollArea* ScrollBoxSearch = nullptr;

signals:
    void filterChosen(TBitmapButton* button);
    void closeRequested();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TBitmapButton* addButton(const QString& caption, const QString& hint, Kind kind);
    void clearButtons();

    QWidget* m_buttonBox = nullptr;
    QButtonGroup* m_group = nullptr;
    QList<TBitmapButton*> m_buttons;
    QSet<QString> m_initials;
    QSet<QString> m_firsts;
};
