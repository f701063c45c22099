#pragma once

#include "uDPDialog.h"

class QLabel;
class QPushButton;
class TClickLabel;
class Tdm;

// "快速分组": the number of groups (3 to 16) set with minus and plus; "开始分组" deals every
// student of the class into that many new groups, pending until the drag dialog saves them.
// Results: 1 grouped, 2 cancelled (also when the dealing failed: the groups are as they were).
class TfrmRangeGroup : public TDPDialog
{
    Q_OBJECT
public:
    static constexpr int kWidth = 477;
    static constexpr int kHeight = 326;
    static constexpr int kMinGroups = 3;
    static constexpr int kMaxGroups = 16;

    TfrmRangeGroup(Tdm& dm, const QString& year, const QString& grade, const QString& classCode,
                   QWidget* parent = nullptr);

    int groupCount() const;

    QLabel* labHint = nullptr;
    TClickLabel* imgMinus = nullptr;
    QLabel* labGroupNum = nullptr;
    TClickLabel* imgPlus = nullptr;
    QPushButton* btnCancel = nullptr;
    QPushButton* btnCreateGroup = nullptr;

protected:
    void FirstActivation() override;

private:
    void setGroupCount(int count);
    void createGroups();

    Tdm& m_dm;
    QString m_year;
    QString m_grade;
    QString m_classCode;
};
