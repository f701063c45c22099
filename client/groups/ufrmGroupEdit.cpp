/*
 * Lets the user name one group and tick its members on a sheet of student tiles, each tick written
 * at once into the membership record set, so that confirm, cancel and dissolve only have to store,
 * roll back or delete. The constructor splits the class key and builds a fixed-size layout;
 * FirstActivation loads the group picture and calls buildSheet, which reads students, memberships
 * and groups once, records headings and tiles in m_sheetOrder, and lays them out as a grid. Each
 * tile's onCheck goes to tileChecked, which keeps m_selected, the left member list and the record
 * set in step. m_closing tells reject whether the dialog is already closing itself.
 */
#include "ufrmGroupEdit.h"

#include "commatext.h"
#include "quorixpub.h"
#include "uDM.h"
#include "uFrameBGImage.h"
#include "uFrameGroupItemPanel.h"
#include "uFrameTitle.h"
#include "uGroupPieces.h"
#include "ufrmMessage.h"
#include "uWindowPieces.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSet>

namespace {

// Tips stay visible for 2000 ms.
constexpr int kTipMs = 2000;

QString editStyle()
{
    return QStringLiteral("QLineEdit { border: 1px solid rgb(200, 200, 200); border-radius: 3px; padding: 0 6px;"
                          " background: white; color: black; }"
                          "QLineEdit:hover, QLineEdit:focus { border-color: %1; }")
        .arg(dpstyle::css(dpstyle::kHighlightColor));
}

void placeholderColour(QLineEdit* edit)
{
    QPalette p = edit->palette();
    // Placeholders are a lighter grey than the black text.
    p.setColor(QPalette::PlaceholderText, QColor(192, 192, 192));
    edit->setPalette(p);
}

} // namespace

TfrmGroupEdit::TfrmGroupEdit(Tdm& dm, const QString& groupId, const QString& previousName,
                             const QString& classKey, const QString& groupImage, QWidget* parent)
    : TDPDialog("frmGroupEdit", QStringLiteral("创建小组"), kWidth, kHeight, parent)
    , m_dm(dm)
    , m_groupId(groupId)
    , m_previousName(previousName)
    , m_image(groupImage.isEmpty() ? QStringLiteral("group") : groupImage)
{
    // E.g. "2020,7,3" gives year "2020", grade "7", class "3"; missing parts become empty strings
    // through value().
    const QStringList key = commatext::split(classKey);
    m_year = key.value(0);
    m_grade = key.value(1);
    m_classCode = key.value(2);
    FrameTitle1->setTitle(groupId.isEmpty() ? QStringLiteral("创建小组")
                                            : QStringLiteral("编辑小组 ") + previousName);

    // Left column: picture, name, members.
    auto* left = new QWidget(this);
    left->setObjectName(QStringLiteral("pnlLeft"));
    // The left panel is 145 px wide and fills the space between title and bar: 559 - 36 - 41 = 482
    // px.
    left->setGeometry(0, 36, 145, kHeight - 36 - 41);
    left->setAttribute(Qt::WA_StyledBackground);
    left->setStyleSheet(QStringLiteral("#pnlLeft { background: %1; border-right: 1px solid rgb(230, 230, 230); }")
                            .arg(dpstyle::css(dpstyle::kSecondThemeColor)));
    imgGroup = new QLabel(left);
    imgGroup->setObjectName(QStringLiteral("imgGroup"));
    imgGroup->setGeometry(1, 6, 143, 94);
    imgGroup->setScaledContents(true);
    edtItemName = new QLineEdit(left);
    edtItemName->setObjectName(QStringLiteral("edtItemName"));
    // Names are capped at 16 characters.
    edtItemName->setMaxLength(kMaxName);
    edtItemName->setPlaceholderText(QStringLiteral("小组名称"));
    edtItemName->setText(previousName);
    edtItemName->setFont(dpstyle::songFont(dpstyle::pointsToPixels(11)));
    edtItemName->setStyleSheet(editStyle());
    placeholderColour(edtItemName);
    edtItemName->setGeometry(6, 108, 133, 30);
    sbItemList = new QScrollArea(left);
    sbItemList->setObjectName(QStringLiteral("sbItemList"));
    sbItemList->setFrameShape(QFrame::NoFrame);
    sbItemList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The member list starts under the name box and ends 4 px above the panel's bottom.
    sbItemList->setGeometry(0, 146, 145, left->height() - 150);
    sbItemList->setStyleSheet(QStringLiteral("QScrollArea, #memberArea { background: transparent; }") + grouppieces::scrollBarStyle());
    m_memberArea = new QWidget;
    m_memberArea->setObjectName(QStringLiteral("memberArea"));
    // The member area is as wide as one entry panel; addEntry and removeEntry set its height.
    m_memberArea->resize(TFrameGroupItemPanel::kWidth, 10);
    sbItemList->setWidget(m_memberArea);

    // Right: heading row and the sheet.
    labSelect = new QLabel(QStringLiteral("选择学生"), this);
    labSelect->setObjectName(QStringLiteral("labSelect"));
    labSelect->setFont(dpstyle::songFont(dpstyle::pointsToPixels(12), true));
    labSelect->setGeometry(165, 46, 90, 30);
    labCount = new QLabel(this);
    labCount->setObjectName(QStringLiteral("labCount"));
    labCount->setFont(dpstyle::songFont(dpstyle::pointsToPixels(10)));
    labCount->setStyleSheet(QStringLiteral("color: rgb(120, 120, 120);"));
    labCount->setGeometry(260, 46, 200, 30);
    edtSearch = new QLineEdit(this);
    edtSearch->setObjectName(QStringLiteral("edtSearch"));
    edtSearch->setPlaceholderText(QStringLiteral("请输入学生姓名"));
    edtSearch->setFont(dpstyle::songFont(dpstyle::pointsToPixels(10)));
    edtSearch->setStyleSheet(editStyle());
    placeholderColour(edtSearch);
    // Right-aligned 16 px from the dialog edge, at x 608.
    edtSearch->setGeometry(kWidth - 16 - 200, 46, 200, 30);
    sbImageList = new QScrollArea(this);
    sbImageList->setObjectName(QStringLiteral("sbImageList"));
    sbImageList->setFrameShape(QFrame::NoFrame);
    sbImageList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    sbImageList->setGeometry(150, 84, kWidth - 150, kHeight - 84 - 41);
    sbImageList->setStyleSheet(QStringLiteral("QScrollArea, #sheet { background: white; }") + grouppieces::scrollBarStyle());
    m_sheet = new QWidget;
    m_sheet->setObjectName(QStringLiteral("sheet"));
    sbImageList->setWidget(m_sheet);

    pnlBottom = new QWidget(this);
    pnlBottom->setObjectName(QStringLiteral("pnlBottom"));
    pnlBottom->setGeometry(0, kHeight - 41, kWidth, 41);
    pnlBottom->setAttribute(Qt::WA_StyledBackground);
    pnlBottom->setStyleSheet(QStringLiteral("#pnlBottom { background: %1; }").arg(dpstyle::css(dpstyle::kThemeColor)));
    LabelDelete = new TClickLabel(pnlBottom);
    LabelDelete->setObjectName(QStringLiteral("LabelDelete"));
    LabelDelete->setText(QStringLiteral("解散小组"));
    LabelDelete->setFont(dpstyle::songFont(dpstyle::pointsToPixels(10)));
    LabelDelete->setStyleSheet(QStringLiteral("QLabel { color: rgb(200, 36, 36); } QLabel:hover { text-decoration: underline; }"));
    LabelDelete->setCursor(Qt::PointingHandCursor);
    LabelDelete->setGeometry(16, 0, 80, 41);
    // Dissolving is offered only for an existing group.
    LabelDelete->setVisible(!groupId.isEmpty());
    btnOK = grouppieces::primaryButton(QStringLiteral("确  定"), pnlBottom);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    // OK sits left of Cancel with a 12 px gap: Cancel at x 718, OK at 616.
    btnOK->setGeometry(kWidth - 16 - 90 - 12 - 90, 5, 90, 31);
    btnCancel = grouppieces::secondaryButton(QStringLiteral("取  消"), pnlBottom);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setGeometry(kWidth - 16 - 90, 5, 90, 31);

    connect(btnOK, &QPushButton::clicked, this, &TfrmGroupEdit::confirm);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmGroupEdit::cancelEdit);
    connect(LabelDelete, &TClickLabel::clicked, this, &TfrmGroupEdit::dissolve);
    connect(edtSearch, &QLineEdit::returnPressed, this, &TfrmGroupEdit::search);
    // Shows 0 until buildSheet has counted the group's own members.
    showCount();
}

TFrameBGImage* TfrmGroupEdit::tile(const QString& studentCode) const
{
    // Returns the first tile with that code.
    for (TFrameBGImage* t : m_tiles) {
        if (t->studentCode() == studentCode)
            return t;
    }
    return nullptr;
}

void TfrmGroupEdit::FirstActivation()
{
    dpstyle::roundWidget(this, 8);
    (void)m_dm.LoadStyleImage(m_image, imgGroup);
    buildSheet();
}

void TfrmGroupEdit::buildSheet()
{
    m_selected = 0;
    RecordSet& s = m_dm.cdsStudents;
    QStringList classOrder;
    if (s.isActive()) {
        for (s.first(); !s.eof(); s.next()) {
            const QString code = s.asString(u"sCode");
            classOrder.append(code);
            // The sex test gives the flag that addTile turns into 1 or 0 for StudentPhoto.
            m_students.insert(code, {s.asString(u"sName"),
                                     grouppieces::photoHint(s.asString(u"InYear"), s.asString(u"GradeCode"),
                                                            s.asString(u"ClassCode"), s.asString(u"imgfile")),
                                     s.asString(u"sSex") == QStringLiteral("女")});
        }
    }
    // Memberships by group, read without a filter (and none left behind).
    QHash<QString, QStringList> byGroup;
    QSet<QString> grouped;
    RecordSet& members = m_dm.cdsGroupItems;
    if (members.isActive()) {
        members.setFiltered(false);
        for (members.first(); !members.eof(); members.next()) {
            byGroup[members.asString(u"GroupID")].append(members.asString(u"StudentCode"));
            grouped.insert(members.asString(u"StudentCode"));
        }
    }
    // For an existing group its members come first, ticked and listed on the left; codes without a
    // student row are skipped, so m_selected counts only shown members.
    if (!m_groupId.isEmpty()) {
        addSection(m_previousName);
        for (const QString& code : byGroup.value(m_groupId)) {
            if (!m_students.contains(code))
                continue;
            addTile(code, true);
            addEntry(code, m_students.value(code).name);
        }
        m_selected = int(m_entries.size());
    }
    // Ungrouped students follow in the order of the student record set.
    addSection(QStringLiteral("未分组"));
    for (const QString& code : classOrder) {
        if (!grouped.contains(code))
            addTile(code, false);
    }
    RecordSet& groups = m_dm.cdsGroupInfo;
    if (groups.isActive()) {
        for (groups.first(); !groups.eof(); groups.next()) {
            const QString id = groups.asString(u"ID");
            // The group being edited already has its section at the top.
            if (id == m_groupId)
                continue;
            addSection(groups.asString(u"GroupName"));
            for (const QString& code : byGroup.value(id)) {
                // Members of other groups appear unticked.
                if (m_students.contains(code))
                    addTile(code, false);
            }
        }
    }
    layoutSheet();
    showCount();
}

void TfrmGroupEdit::addSection(const QString& caption)
{
    auto* title = new TFrameSectionTitle(caption, m_sheet);
    title->setObjectName(QStringLiteral("frameTitle_") + QString::number(m_serial++));
    m_sections.append(title);
    m_sheetOrder.append(title);
}

TFrameBGImage* TfrmGroupEdit::addTile(const QString& code, bool checked)
{
    const Student& student = m_students[code];
    auto* t = new TFrameBGImage(m_sheet);
    t->setObjectName(QStringLiteral("frameItem_") + QString::number(m_serial++));
    t->setStudent(code, student.name, m_dm.StudentPhoto(student.photoHint, student.female ? 1 : 0));
    t->setChecked(checked);
    t->onCheck = [this](TFrameBGImage* tile) { tileChecked(tile); };
    m_tiles.append(t);
    m_sheetOrder.append(t);
    return t;
}

void TfrmGroupEdit::layoutSheet()
{
    const int sheetWidth = sbImageList->viewport()->width();
    // Columns of 125 px after a 45 px margin, at least one: a 674 px viewport gives (674 - 45) /
    // 125 = 5.
    const int c = qMax(1, (sheetWidth - 45) / 125);
    // r counts finished tile rows, f headings placed, i tiles since the last heading, d the
    // 1-based column of the last tile.
    int r = 0, f = 0, i = 0, d = 0;
    int bottom = 0;
    for (QWidget* w : m_sheetOrder) {
        if (auto* t = qobject_cast<TFrameBGImage*>(w)) {
            // Each tile row adds 100 px and each heading 50 px; x is 125 * (d - 1) + 35.
            const int y = 100 * r + 50 * f + 10;
            ++i;
            // With c = 5 tiles 1 to 5 get l = 1, 2, 3, 4, 0, so d runs 1 to 5 and the row count
            // advances after the fifth.
            const int l = i % c;
            d = l == 0 ? c : l;
            t->move(125 * (d - 1) + 35, y);
            if (l == 0)
                ++r;
            bottom = qMax(bottom, y + TFrameBGImage::kHeight);
        } else {
            // A heading after a partly filled row starts a new row; after a full row r has already
            // advanced, and after a heading with no tiles nothing is added. E.g. 7 tiles, c = 5: r
            // is 1 after five tiles, the last two sit at d 1 and 2, and the next heading moves r
            // to 2.
            if (i > 0 && d != c)
                ++r;
            const int y = 100 * r + 50 * f + 10;
            // Headings span the sheet less 5 px on each side and are 40 px tall.
            w->setGeometry(5, y, sheetWidth - 10, 40);
            i = 0;
            ++f;
            bottom = qMax(bottom, y + 40);
        }
        w->show();
    }
    // The sheet is as wide as the viewport, so only vertical scrolling happens, and ends 10 px
    // below the lowest item.
    m_sheet->resize(sheetWidth, bottom + 10);
}

void TfrmGroupEdit::addEntry(const QString& code, const QString& name)
{
    auto* entry = new TFrameGroupItemPanel(code, name, m_memberArea);
    entry->setObjectName(QStringLiteral("frameGroupItem_") + QString::number(m_serial++));
    // Entries stack at 25 px each.
    entry->move(5, 25 * int(m_entries.size()));
    entry->show();
    m_entries.append(entry);
    m_memberArea->resize(TFrameGroupItemPanel::kWidth + 5, 25 * int(m_entries.size()) + 5);
}

void TfrmGroupEdit::removeEntry(const QString& code)
{
    for (int k = 0; k < m_entries.size(); ++k) {
        if (m_entries.at(k)->studentCode() != code)
            continue;
        // Only the first entry with that code is removed; the unique_ptr deletes its panel at the
        // end of the block, after the later entries have moved up one slot.
        std::unique_ptr<TFrameGroupItemPanel> gone(m_entries.takeAt(k));
        for (int j = k; j < m_entries.size(); ++j)
            m_entries.at(j)->move(5, 25 * j);
        break;
    }
    // The height is recomputed even when no entry matched.
    m_memberArea->resize(TFrameGroupItemPanel::kWidth + 5, 25 * int(m_entries.size()) + 5);
}

void TfrmGroupEdit::showCount()
{
    labCount->setText(QStringLiteral("已选择 %1 名学生").arg(m_selected));
}

void TfrmGroupEdit::tileChecked(TFrameBGImage* t)
{
    const QString code = t->studentCode();
    if (t->isChecked()) {
        ++m_selected;
        // For a new group m_groupId is empty, and confirm later counts the rows whose GroupID
        // equals m_groupId, that same empty id.
        m_dm.SetStudentGroup(m_groupId, code);
        addEntry(code, t->studentName());
    } else {
        --m_selected;
        m_dm.ClearStudentGroup(code);
        removeEntry(code);
    }
    showCount();
}

void TfrmGroupEdit::search()
{
    const QString text = edtSearch->text().trimmed();
    // An empty search does nothing and keeps the current highlight.
    if (text.isEmpty())
        return;
    TFrameBGImage* found = nullptr;
    // Only an exact name match counts, and the first one in sheet order wins: own group, then
    // "未分组", then the other groups.
    for (QWidget* w : m_sheetOrder) {
        auto* t = qobject_cast<TFrameBGImage*>(w);
        if (t && t->studentName() == text) {
            found = t;
            break;
        }
    }
    if (m_found)
        m_found->setHighlighted(false);
    m_found = found;
    if (found) {
        found->setHighlighted(true);
        sbImageList->ensureWidgetVisible(found);
        return;
    }
    ShowMessageTip(QStringLiteral("未找到学生 ") + text, kTipMs);
}

void TfrmGroupEdit::confirm()
{
    const QString name = edtItemName->text().trimmed();
    // The placeholder text itself is refused as a name.
    if (name.isEmpty() || name == QStringLiteral("小组名称")) {
        ShowMessageTip(QStringLiteral("请输入分组名称！"), kTipMs);
        return;
    }
    // Membership rows are counted rather than m_selected, unfiltered, so members without a student
    // tile count too.
    int members = 0;
    RecordSet& rows = m_dm.cdsGroupItems;
    if (rows.isActive()) {
        rows.setFiltered(false);
        for (rows.first(); !rows.eof(); rows.next()) {
            if (rows.asString(u"GroupID") == m_groupId)
                ++members;
        }
    }
    if (members == 0) {
        ShowMessageTip(QStringLiteral("请至少选择1个分组成员！"), kTipMs);
        return;
    }
    const bool saved = m_groupId.isEmpty()
                           ? m_dm.AddGroupWithMembers(name, m_grade, m_classCode, m_image, m_year.toInt())
                           : m_dm.SaveGroup(m_groupId, name == m_previousName ? QString() : name);
    // On failure the dialog stays open with the ticks still pending.
    if (saved) {
        m_closing = true;
        done(1);
    }
}

void TfrmGroupEdit::cancelEdit()
{
    // Every tick of this opening is undone; the memberships are as before.
    if (m_dm.cdsGroupItems.isActive() && m_dm.cdsGroupItems.changeCount() > 0)
        m_dm.cdsGroupItems.cancelUpdates();
    m_closing = true;
    // Closing paths set m_closing before done(), so a later reject goes straight to
    // QDialog::reject and does not cancel a second time.
    done(2);
}

void TfrmGroupEdit::reject()
{
    // The title's close image and Escape cancel like "取  消".
    if (m_closing)
        QDialog::reject();
    else
        cancelEdit();
}

void TfrmGroupEdit::dissolve()
{
    if (m_groupId.isEmpty())
        return;
    // The group is dissolved only when the answer is 1.
    if (QuorixMsgBox(QStringLiteral("您确定要解散当前小组吗？"), 1, 2, this) != 1)
        return;
    // Ticks of this opening are dropped first: deleting accepts the membership log locally, and
    // unsent ticks must not pass for stored ones.
    if (m_dm.cdsGroupItems.isActive() && m_dm.cdsGroupItems.changeCount() > 0)
        m_dm.cdsGroupItems.cancelUpdates();
    // If deleting fails the dialog stays open, with this opening's ticks already dropped.
    if (m_dm.DeleteGroup(m_groupId)) {
        m_closing = true;
        done(6);
    }
}
