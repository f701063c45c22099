/*
 * Lets the teacher pick a group count and asks the data module to deal the class at random into
 * that many groups. The count is stored as the tag of the number label through setGroupCount and
 * read back by groupCount. It starts at 4, and the minus and plus labels step it within kMinGroups
 * to kMaxGroups. createGroups closes with 1 on success, or shows the error and closes with 2, the
 * same result as cancel.
 */
#include "ufrmRangeGroup.h"

#include "quorixpub.h"
#include "uDM.h"
#include "uFrameTitle.h"
#include "uGroupPieces.h"
#include "uPubType.h"
#include "uWindowPieces.h"

#include <QLabel>
#include <QPushButton>

TfrmRangeGroup::TfrmRangeGroup(Tdm& dm, const QString& year, const QString& grade, const QString& classCode,
                               QWidget* parent)
    : TDPDialog("frmRangeGroup", QStringLiteral("随机分组"), kWidth, kHeight, parent)
    , m_dm(dm)
    , m_year(year)
    , m_grade(grade)
    , m_classCode(classCode)
{
    // The window caption says "随机分组" while the title frame shows "快速分组".
    FrameTitle1->setTitle(QStringLiteral("快速分组"));
    // The theme colour replaces the white window that TDPDialog set.
    QPalette background = palette();
    background.setColor(QPalette::Window, dpstyle::kThemeColor);
    setPalette(background);

    labHint = new QLabel(QStringLiteral("将所有学生随机分组，组数为："), this);
    labHint->setObjectName(QStringLiteral("labHint"));
    labHint->setFont(dpstyle::songFont(21));
    labHint->setAlignment(Qt::AlignCenter);
    labHint->setGeometry(20, 70, kWidth - 40, 36);

    imgMinus = new TClickLabel(this);
    imgMinus->setObjectName(QStringLiteral("imgMinus"));
    imgMinus->setPixmap(dpstyle::stylePixmap(QStringLiteral(":/PNG/DoMinus")));
    imgMinus->setGeometry(138, 135, 48, 48);
    imgMinus->setCursor(Qt::PointingHandCursor);
    imgMinus->setToolTip(QStringLiteral("少分一组"));

    labGroupNum = new QLabel(this);
    labGroupNum->setObjectName(QStringLiteral("labGroupNum"));
    labGroupNum->setFont(dpstyle::songFont(43, true));
    labGroupNum->setAlignment(Qt::AlignCenter);
    labGroupNum->setStyleSheet(QStringLiteral("color: %1;").arg(dpstyle::css(dpstyle::kHighlightColor)));
    labGroupNum->setGeometry(196, 127, 85, 64);

    imgPlus = new TClickLabel(this);
    imgPlus->setObjectName(QStringLiteral("imgPlus"));
    imgPlus->setPixmap(dpstyle::stylePixmap(QStringLiteral(":/PNG/DoPlus")));
    imgPlus->setGeometry(291, 135, 48, 48);
    imgPlus->setCursor(Qt::PointingHandCursor);
    imgPlus->setToolTip(QStringLiteral("多分一组"));

    btnCancel = grouppieces::secondaryButton(QStringLiteral("取    消"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setFont(dpstyle::songFont(21));
    btnCancel->setGeometry(92, 240, 130, 44);
    btnCreateGroup = grouppieces::primaryButton(QStringLiteral("开始分组"), this);
    btnCreateGroup->setObjectName(QStringLiteral("btnCreateGroup"));
    btnCreateGroup->setFont(dpstyle::songFont(21));
    btnCreateGroup->setGeometry(255, 240, 130, 44);

    // The tag must be set before any click can reach groupCount.
    setGroupCount(4);
    connect(imgMinus, &TClickLabel::clicked, this, [this] {
        // At 3 minus does nothing; at 16 plus does nothing.
        if (groupCount() > kMinGroups)
            setGroupCount(groupCount() - 1);
    });
    connect(imgPlus, &TClickLabel::clicked, this, [this] {
        if (groupCount() < kMaxGroups)
            setGroupCount(groupCount() + 1);
    });
    connect(btnCancel, &QPushButton::clicked, this, [this] { done(2); });
    connect(btnCreateGroup, &QPushButton::clicked, this, &TfrmRangeGroup::createGroups);
}

int TfrmRangeGroup::groupCount() const
{
    return ElementTag(labGroupNum);
}

void TfrmRangeGroup::setGroupCount(int count)
{
    SetElementTag(labGroupNum, count);
    labGroupNum->setText(QString::number(count));
}

void TfrmRangeGroup::FirstActivation()
{
    dpstyle::roundWidget(this, 8);
}

void TfrmRangeGroup::createGroups()
{
    // A year that is not a number reaches the data module as 0, since QString::toInt returns 0 on
    // failure.
    const Status dealt = m_dm.MakeRandomGroups(groupCount(), m_year.toInt(), m_grade, m_classCode);
    if (!dealt) {
        // The record sets are back as they were; the teacher learns why nothing happened.
        QuorixMsgBoxError(QStringLiteral("随机分组失败：") + dealt.error(), this);
        // A failed dealing closes with the cancel result, so the caller treats it as nothing done.
        done(2);
        return;
    }
    done(1);
}
