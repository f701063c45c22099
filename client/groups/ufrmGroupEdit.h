#pragma once

#include "uDPDialog.h"

#include <QHash>
#include <QList>

class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class TClickLabel;
class TFrameBGImage;
class TFrameGroupItemPanel;
class TFrameSectionTitle;
class Tdm;

// "创建小组" / "编辑小组 <name>": the group's name and its members, ticked on a sheet of student
// tiles in sections (the group's own members, "未分组", every other group). Ticks change the
// local memberships at once and are stored on "确  定"; "取  消" undoes every tick.
// Results: 1 saved, 2 cancelled (also the title's close image), 6 dissolved.
class TfrmGroupEdit : public TDPDialog
{
    Q_OBJECT
public:
    static constexpr int kWidth = 824;
    static constexpr int kHeight = 559;
    static constexpr int kMaxName = 16;

    // groupId empty: a new group. classKey "year,grade,class".
    TfrmGroupEdit(Tdm& dm, const QString& groupId, const QString& previousName, const QString& classKey,
                  const QString& groupImage, QWidget* parent = nullptr);

    QList<TFrameBGImage*> tiles() const { return m_tiles; }
    TFrameBGImage* tile(const QString& studentCode) const;
    QList<TFrameGroupItemPanel*> memberEntries() const { return m_entries; }
    QList<TFrameSectionTitle*> sections() const { return m_sections; }
    int selectedCount() const { return m_selected; }
    TFrameBGImage* foundTile() const { return m_found; }

    // "确  定", "取  消", "解散小组", Enter in the search box.
    void confirm();
    void cancelEdit();
    void dissolve();
    void search();

    QLabel* imgGroup = nullptr;
    QLineEdit* edtItemName = nullptr;
    QScrollArea* sbItemList = nullptr;
    QLabel* labSelect = nullptr;
    QLabel* labCount = nullptr;
    QLineEdit* edtSearch = nullptr;
    QScrollArea* sbImageList = nullptr;
    QWidget* pnlBottom = nullptr;
    TClickLabel* LabelDelete = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;

public slots:
    void reject() override;

protected:
    void FirstActivation() override;

private:
    void buildSheet();
    void addSection(const QString& caption);
    TFrameBGImage* addTile(const QString& code, bool checked);
    void layoutSheet();
    void tileChecked(TFrameBGImage* tile);
    void addEntry(const QString& code, const QString& name);
    void removeEntry(const QString& code);
    void showCount();

    Tdm& m_dm;
    QString m_groupId;
    QString m_previousName;
    QString m_year;
    QString m_grade;
    QString m_classCode;
    QString m_image;
    QWidget* m_sheet = nullptr;
    QWidget* m_memberArea = nullptr;
    struct Student
    {
        QString name;
        QString photoHint;
        bool female = false;
    };
    QHash<QString, Student> m_students;
    QList<QWidget*> m_sheetOrder; // tiles and headings in creation order
    QList<TFrameBGImage*> m_tiles;
    QList<TFrameSectionTitle*> m_sections;
    QList<TFrameGroupItemPanel*> m_entries;
    TFrameBGImage* m_found = nullptr;
    int m_selected = 0;
    int m_serial = 0;
    bool m_closing = false;
};
