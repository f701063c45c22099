#pragma once

#include <QWidget>

class QLabel;
class TClickLabel;

// A class card on the class page: the class's name, head teacher, number of students and this
// week's praise and needs-improvement totals. Its hint holds the class key.
class TFrameClassPanel : public QWidget
{
    Q_OBJECT
public:
    explicit TFrameClassPanel(QWidget* parent = nullptr);

    // Fills the card. classKey: "year,grade,class"; displayName: grade heading text + class name.
    void setClass(const QString& classKey, const QString& className, const QString& classCode,
                  const QString& displayName);
    void setTeacher(const QString& teacherName, const QString& teacherCode);
    void setStudentCount(int count);
    // This week's totals, shown without unit ("0" for none); the label tags are left as they are.
    // Until then the card shows a dash: the week has not been counted.
    void showWeekTotals(int praise, int improvement);

    QString classKey() const;
    QString displayName() const;
    int studentCount() const;

    TClickLabel* LabelClassTitle = nullptr;
    QWidget* PanelImage = nullptr;
    TClickLabel* ImageClass = nullptr;
    TClickLabel* LabelTeacher = nullptr;
    TClickLabel* LabelStudents = nullptr;
    TClickLabel* LabelInfo = nullptr;
    TClickLabel* imgSmile = nullptr;
    TClickLabel* LabelBY = nullptr;
    TClickLabel* imgSad = nullptr;
    TClickLabel* LabelPP = nullptr;

signals:
    // A click on the card, its picture or its title.
    void cardClicked(TFrameClassPanel* card);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_down = false;
    bool m_hover = false;
};
