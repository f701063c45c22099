/*
 * Shows every group of the class as a column of names and writes each drop straight into the
 * membership record set. The constructor only sizes the dialog and builds the scroll area and
 * bottom bar; FirstActivation reads students, memberships and groups from the data module, makes
 * one column per group plus a trailing "未分组" column, and lays them out. Each column's onDrop goes
 * to moveMember, which moves the list item, adjusts both counts and calls SetStudentGroup or
 * ClearStudentGroup; "保存分组" calls SaveRegrouping and closes with 1 only when it succeeds.
 */
#include "ufrmDragGroup.h"

#include "uDM.h"
#include "uFrameDragGroupItem.h"
#include "uFrameTitle.h"
#include "ufrmMessage.h"
#include "uGroupPieces.h"
#include "uWindowPieces.h"

#include <QCoreApplication>
#include <QHash>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>

namespace {

QSize dialogSize()
{
    // The height follows the main window less 144 px, never below 300: a 900 px window gives 756,
    // a 400 px one gives 300.
    if (QWidget* main = FindMainWindow())
        return {main->width(), qMax(300, main->height() - 144)};
    return {1000, 600};
}

} // namespace

TfrmDragGroup::TfrmDragGroup(Tdm& dm, QWidget* parent)
    : TDPDialog("frmDragGroup", QStringLiteral("手动分组"), dialogSize().width(), dialogSize().height(), parent)
    , m_dm(dm)
{
    FrameTitle1->setTitle(QStringLiteral("快速分组"));
    const int w = width();
    const int h = height();

    ScrollBox1 = new QScrollArea(this);
    ScrollBox1->setObjectName(QStringLiteral("ScrollBox1"));
    ScrollBox1->setFrameShape(QFrame::NoFrame);
    // The scroll area fills the space between the 36 px title and the 41 px bottom bar.
    ScrollBox1->setGeometry(0, 36, w, h - 36 - 41);
    // Not resizable, so layoutColumns can make the area wider than the view and the view scrolls
    // sideways.
    ScrollBox1->setWidgetResizable(false);
    ScrollBox1->setStyleSheet(QStringLiteral("QScrollArea, #dragArea { background: white; }") + grouppieces::scrollBarStyle());
    m_area = new QWidget;
    m_area->setObjectName(QStringLiteral("dragArea"));
    m_area->resize(w, ScrollBox1->height());
    ScrollBox1->setWidget(m_area);

    pnlBottom = new QWidget(this);
    pnlBottom->setObjectName(QStringLiteral("pnlBottom"));
    pnlBottom->setGeometry(0, h - 41, w, 41);
    pnlBottom->setAttribute(Qt::WA_StyledBackground);
    pnlBottom->setStyleSheet(QStringLiteral("#pnlBottom { background: %1; }").arg(dpstyle::css(dpstyle::kThemeColor)));
    labNote = new QLabel(QStringLiteral("注：您可以拖动小组学生调整分组！"), pnlBottom);
    labNote->setObjectName(QStringLiteral("labNote"));
    labNote->setFont(dpstyle::songFont(dpstyle::pointsToPixels(10)));
    labNote->setGeometry(16, 0, 320, 41);
    btnSave = new TBitmapButton(pnlBottom);
    btnSave->setObjectName(QStringLiteral("btnSave"));
    btnSave->setText(QStringLiteral("保存分组"));
    btnSave->setFaces(QStringLiteral(":/BMP/Button"), QStringLiteral(":/BMP/ButtonHot"));
    btnSave->setCaptionColor(Qt::white);
    btnSave->setFont(dpstyle::songFont(dpstyle::pointsToPixels(11)));
    btnSave->resize(110, 32);
    // Centred in the bar: the top is (41 - 32) / 2 = 4.
    btnSave->move((w - btnSave->width()) / 2, (41 - btnSave->height()) / 2);
    btnSave->setCursor(Qt::PointingHandCursor);
    connect(btnSave, &QAbstractButton::clicked, this, [this] {
        // When saving fails the dialog stays open and the memberships stay pending.
        if (save())
            done(1);
    });
}

TFrameDragGroupItem* TfrmDragGroup::column(const QString& groupId) const
{
    // A linear search over the columns; the "未分组" column was created with an empty id.
    for (TFrameDragGroupItem* c : m_columns) {
        if (c->groupId() == groupId)
            return c;
    }
    return nullptr;
}

void TfrmDragGroup::FirstActivation()
{
    // Only the vertical position follows the main window, 61 px below its top; x is kept.
    if (QWidget* main = FindMainWindow())
        move(x(), main->y() + 61);
    buildColumns();
    dpstyle::roundWidget(this, 8);
}

TFrameDragGroupItem* TfrmDragGroup::addColumn(const QString& groupId, const QString& name, int number)
{
    // Parented to the scrolled area so columns move with it; the number appears only in the object
    // name, and it is 0 for "未分组".
    auto* c = new TFrameDragGroupItem(groupId, name, m_area);
    c->setObjectName(QStringLiteral("frameGroup_") + QString::number(number));
    // Every column sends its drops here, passing the source column and row and the target
    // position.
    c->onDrop = [this](TFrameDragGroupItem* from, int row, TFrameDragGroupItem* to, int beforeRow) {
        moveMember(from, row, to, beforeRow);
    };
    m_columns.append(c);
    return c;
}

void TfrmDragGroup::buildColumns()
{
    RecordSet& students = m_dm.cdsStudents;
    RecordSet& groups = m_dm.cdsGroupInfo;
    RecordSet& members = m_dm.cdsGroupItems;
    QHash<QString, QString> names; // student code -> name
    if (students.isActive()) {
        for (students.first(); !students.eof(); students.next())
            names.insert(students.asString(u"sCode"), students.asString(u"sName"));
    }
    // Member rows by group, in membership order, read without a filter so no one else's filter
    // is left behind.
    QHash<QString, QStringList> byGroup;
    // Every code found in any membership row, even one whose group has no row in cdsGroupInfo;
    // such a student is left out of "未分组".
    QSet<QString> grouped;
    if (members.isActive()) {
        members.setFiltered(false);
        for (members.first(); !members.eof(); members.next()) {
            byGroup[members.asString(u"GroupID")].append(members.asString(u"StudentCode"));
            grouped.insert(members.asString(u"StudentCode"));
        }
    }
    int number = 0;
    if (groups.isActive()) {
        for (groups.first(); !groups.eof(); groups.next()) {
            const QString id = groups.asString(u"ID");
            TFrameDragGroupItem* c = addColumn(id, groups.asString(u"GroupName"), ++number);
            const QStringList codes = byGroup.value(id);
            // A member who is not a student of the class counts but shows no name.
            c->setMemberCount(int(codes.size()));
            for (const QString& code : codes) {
                if (names.contains(code))
                    c->insertMember(names.value(code), code);
            }
        }
    }
    // Added after every group, so "未分组" is always the rightmost column.
    TFrameDragGroupItem* loose = addColumn(QString(), QStringLiteral("未分组"), 0);
    int looseCount = 0;
    if (students.isActive()) {
        for (students.first(); !students.eof(); students.next()) {
            const QString code = students.asString(u"sCode");
            if (grouped.contains(code))
                continue;
            loose->insertMember(students.asString(u"sName"), code);
            ++looseCount;
        }
    }
    loose->setMemberCount(looseCount);
    layoutColumns();
    for (TFrameDragGroupItem* c : m_columns)
        c->show();
}

void TfrmDragGroup::layoutColumns()
{
    const int n = int(m_columns.size());
    // Columns are centred: width 1000 with 5 columns of pitch 150 gives (1000 - 750) / 2 = 125;
    // with 8 columns the result is negative and a 20 px margin is used instead.
    int left = (width() - kColumnPitch * n) / 2;
    if (left < 0)
        left = 20;
    // Leaves 60 px besides the 36 px title and the 41 px bar.
    const int columnHeight = height() - 36 - 41 - 60;
    // The area grows past the view when the columns do not fit, and the view scrolls.
    const int areaWidth = qMax(ScrollBox1->viewport()->width(), left + kColumnPitch * n + 20);
    const bool scrolls = areaWidth > ScrollBox1->viewport()->width();
    // When the area scrolls sideways the horizontal bar takes height from the view, so the area is
    // made shorter by that much to avoid a vertical bar as well.
    const int areaHeight = ScrollBox1->height() - (scrolls ? ScrollBox1->horizontalScrollBar()->sizeHint().height() : 0);
    m_area->resize(areaWidth, areaHeight);
    // Columns start 30 px down and are capped at 40 px less than the area height.
    for (int i = 0; i < n; ++i)
        m_columns.at(i)->setGeometry(left + kColumnPitch * i, 30, TFrameDragGroupItem::kWidth,
                                     qMin(columnHeight, areaHeight - 40));
}

void TfrmDragGroup::moveMember(TFrameDragGroupItem* from, int row, TFrameDragGroupItem* to, int beforeRow)
{
    // Null columns and stale row indices are ignored, leaving nothing changed.
    if (!from || !to || row < 0 || row >= from->lvGroupItems->count())
        return;
    QListWidgetItem* item = from->lvGroupItems->item(row);
    const QString name = item->text();
    const QString code = item->data(TFrameDragGroupItem::kCodeRole).toString();
    if (from == to) {
        // Within one column only the place changes.
        if (beforeRow == row)
            return;
        // The source item is removed first, so a later target row moves up by one: moving row 1
        // before row 4 inserts at 3; -1 means the end, and the last row is then selected.
        delete from->lvGroupItems->takeItem(row);
        if (beforeRow > row)
            --beforeRow;
        to->insertMember(name, code, beforeRow);
        to->lvGroupItems->setCurrentRow(beforeRow < 0 ? to->lvGroupItems->count() - 1 : beforeRow);
        return;
    }
    // The counts are changed by one each rather than recounted, so members shown without a name
    // stay included in the source count.
    to->insertMember(name, code, beforeRow);
    to->setMemberCount(to->memberCount() + 1);
    // Dropped on "未分组" the student leaves every group, as the column then shows.
    if (to->groupId().isEmpty())
        m_dm.ClearStudentGroup(code);
    else
        m_dm.SetStudentGroup(to->groupId(), code);
    delete from->lvGroupItems->takeItem(row);
    from->setMemberCount(from->memberCount() - 1);
}

bool TfrmDragGroup::save()
{
    return m_dm.SaveRegrouping();
}
