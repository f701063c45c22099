/*
 * Shows a group's members as ticked tiles and sends an evaluation either to the whole group or to
 * each ticked member. buildTiles joins the class's student rows with the group's member rows, lays
 * the tiles out in a centred grid and starts with every student tile ticked. tileChecked and
 * selectAllClicked keep m_selected in step, and showSelection redraws the send button and the
 * select-all box from that count. sendEvaluation hides the dialog, asks for an item through the
 * callback, records and saves it, writes what was sent into the caller's string and closes with 1.
 * A cancel or a failed record closes with 0, and the edit button closes with 2.
 */
#include "ufrmGroupItem.h"

#include "uConstDP.h"
#include "uDM.h"
#include "uFrameBGImage.h"
#include "uFrameTitle.h"
#include "uGroupPieces.h"
#include "uWindowPieces.h"

#include <QCheckBox>
#include <QHash>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QWheelEvent>

// selection is held by reference in m_selection, so the caller's string must outlive the dialog,
// and it sees whatever sendEvaluation writes into it.
TfrmGroupItem::TfrmGroupItem(Tdm& dm, const QString& groupId, const QString& titleText, QString& selection,
                             AskEvaluationFn askEvaluation, QWidget* parent)
    : TDPDialog("frmGroupItem", titleText, kWidth, kHeight, parent)
    , m_dm(dm)
    , m_groupId(groupId)
    , m_title(titleText)
    , m_selection(selection)
    , m_ask(std::move(askEvaluation))
{
    FrameTitle1->setTitle(titleText);

    sbItemList = new QScrollArea(this);
    sbItemList->setObjectName(QStringLiteral("sbItemList"));
    sbItemList->setFrameShape(QFrame::NoFrame);
    // The list fills the space between the 36 px title frame and the 41 px bottom panel: 430 - 36
    // - 41 = 353 px high.
    sbItemList->setGeometry(0, 36, kWidth, kHeight - 36 - 41);
    sbItemList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    sbItemList->setStyleSheet(QStringLiteral("QScrollArea, #tileArea { background: white; }") +
                              grouppieces::scrollBarStyle());
    // The area is created without a parent; setWidget below hands it to the scroll area, which
    // then owns it.
    m_area = new QWidget;
    m_area->setObjectName(QStringLiteral("tileArea"));
    sbItemList->setWidget(m_area);

    pnlBottom = new QWidget(this);
    pnlBottom->setObjectName(QStringLiteral("pnlBottom"));
    pnlBottom->setGeometry(0, kHeight - 41, kWidth, 41);
    pnlBottom->setAttribute(Qt::WA_StyledBackground);
    pnlBottom->setStyleSheet(
        QStringLiteral("#pnlBottom { background: %1; border-top: 1px solid rgb(225, 225, 225); }")
            .arg(dpstyle::css(dpstyle::kSecondThemeColor)));

    cbSelectAll = new QCheckBox(QStringLiteral("全选"), pnlBottom);
    cbSelectAll->setObjectName(QStringLiteral("cbSelectAll"));
    cbSelectAll->setFont(dpstyle::songFont(dpstyle::pointsToPixels(11)));
    cbSelectAll->setCursor(Qt::PointingHandCursor);
    // The box starts ticked to match buildTiles, which ticks every student tile.
    cbSelectAll->setChecked(true);
    cbSelectAll->setGeometry(16, 8, 80, 25);
    cbSelectAll->setStyleSheet(
        QStringLiteral("QCheckBox { spacing: 6px; } QCheckBox:hover { color: %1; }"
                       "QCheckBox::indicator { width: 18px; height: 18px; }"
                       "QCheckBox::indicator:checked { image: url(:/PNG/CheckMark); }"
                       "QCheckBox::indicator:unchecked { image: url(:/PNG/UnCheckMark); }")
            .arg(dpstyle::css(dpstyle::kHighlightColor)));

    btnSendDP = grouppieces::primaryButton(QStringLiteral("给小组发送点评"), pnlBottom);
    btnSendDP->setObjectName(QStringLiteral("btnSendDP"));
    // x = 611 - 16 - 100 - 10 - 180 = 305, so the send button ends 10 px left of the edit button,
    // which starts at 495 and keeps a 16 px right margin.
    btnSendDP->setGeometry(kWidth - 16 - 100 - 10 - 180, 5, 180, 31);
    btnModify = grouppieces::secondaryButton(QStringLiteral("编辑小组"), pnlBottom);
    btnModify->setObjectName(QStringLiteral("btnModify"));
    btnModify->setGeometry(kWidth - 16 - 100, 5, 100, 31);

    // clicked, not toggled: ticking the box from a tile must not select every tile.
    connect(cbSelectAll, &QCheckBox::clicked, this, &TfrmGroupItem::selectAllClicked);
    connect(btnModify, &QPushButton::clicked, this, [this] { done(2); });
    connect(btnSendDP, &QPushButton::clicked, this, &TfrmGroupItem::sendEvaluation);
}

void TfrmGroupItem::FirstActivation()
{
    // The class key is read from the caller's string at first show, before sendEvaluation can
    // overwrite that string with its answer.
    m_classKey = m_selection;
    dpstyle::roundWidget(this, 8);
    buildTiles();
}

void TfrmGroupItem::buildTiles()
{
    const QStringList key = m_classKey.split(QLatin1Char(','));
    QHash<QString, std::pair<QString, QString>> students; // code -> (name, photo hint)
    QHash<QString, bool> female;
    RecordSet& s = m_dm.cdsStudents;
    if (s.isActive()) {
        // A code that appears twice in the student rows keeps only its last row, because
        // QHash::insert replaces.
        for (s.first(); !s.eof(); s.next()) {
            const QString code = s.asString(u"sCode");
            students.insert(code, {s.asString(u"sName"),
                                   grouppieces::photoHint(s.asString(u"InYear"), s.asString(u"GradeCode"),
                                                          s.asString(u"ClassCode"), s.asString(u"imgfile"))});
            female.insert(code, s.asString(u"sSex") == QStringLiteral("女"));
        }
    }
    // The group's rows, walked without a filter so that none stays behind after the dialog.
    QStringList codes;
    RecordSet& members = m_dm.cdsGroupItems;
    if (members.isActive()) {
        members.setFiltered(false);
        for (members.first(); !members.eof(); members.next()) {
            // Tiles follow the order of the member rows that carry this group's id.
            if (members.asString(u"GroupID") == m_groupId)
                codes.append(members.asString(u"StudentCode"));
        }
    }
    // A pitch of 125 leaves a gap of 10 between the 115 px tiles.
    const int columns = qMax(1, (sbItemList->viewport()->width() - 20) / 125);
    // The rows are centred in the area.
    const int left = qMax(10, (sbItemList->viewport()->width() - (125 * columns - 10)) / 2);
    // k is raised before placing, so it is the 1-based tile number. With 4 columns, k = 4 gives 4
    // % 4 = 0, which maps to column 4 in row 0, and k = 5 gives column 1 in row 1.
    int k = 0;
    for (const QString& code : codes) {
        auto* tile = new TFrameBGImage(m_area);
        tile->setObjectName(QStringLiteral("frameItem_") + QString::number(k));
        if (students.contains(code)) {
            const auto& [name, hint] = students.value(code);
            tile->setStudent(code, name, m_dm.StudentPhoto(hint, female.value(code) ? 1 : 0));
            tile->setChecked(true);
            // Only student tiles get onCheck, and selectAllClicked relies on that to tell them
            // apart.
            tile->onCheck = [this](TFrameBGImage* t) { tileChecked(t); };
        } else {
            // A member who is no student of the class: shown, never ticked.
            tile->setStudent(code, QStringLiteral("名称"), QImage());
        }
        ++k;
        int column = k % columns;
        if (column == 0)
            column = columns;
        const int row = (k - 1) / columns;
        tile->move(left + 125 * (column - 1), 10 + 100 * row);
        tile->show();
        m_tiles.append(tile);
    }
    // The height is 10 + 100 per row + 10. For 5 tiles in 4 columns that is (5 + 3) / 4 = 2 rows,
    // or 220 px; an empty group gets 20 px.
    m_area->resize(sbItemList->viewport()->width(), 10 + 100 * ((k + columns - 1) / columns) + 10);
    // m_members counts every member code, whether or not it matched a student row.
    m_members = int(codes.size());
    m_selected = m_members;
    showSelection();
}

void TfrmGroupItem::showSelection()
{
    // all needs at least one member, so an empty group never shows the group caption. Otherwise
    // the caption reads, for example, "点评多人(3)".
    const bool all = m_selected == m_members && m_members > 0;
    btnSendDP->setEnabled(m_selected > 0);
    btnSendDP->setText(all ? QStringLiteral("给小组发送点评")
                           : QStringLiteral("点评多人(%1)").arg(m_selected));
    // The box's signals stay blocked while it follows the count. With zero members, 0 == 0 leaves
    // it ticked.
    const QSignalBlocker quiet(cbSelectAll);
    cbSelectAll->setChecked(m_selected == m_members);
}

void TfrmGroupItem::tileChecked(TFrameBGImage* tile)
{
    // The tile has already toggled, so its new state says whether to add one or take one away.
    m_selected += tile->isChecked() ? 1 : -1;
    showSelection();
}

void TfrmGroupItem::selectAllClicked(bool checked)
{
    for (TFrameBGImage* tile : m_tiles) {
        if (tile->onCheck) // members who are no students stay unticked
            tile->setChecked(checked);
    }
    // The count is set directly rather than added up tile by tile.
    m_selected = checked ? m_members : 0;
    showSelection();
}

void TfrmGroupItem::sendEvaluation()
{
    if (m_selected <= 0)
        return;
    // The whole-group path is taken only when the count equals every member.
    const bool whole = m_selected == m_members;
    // The dialog is hidden before the callback runs, so the ask window is alone on screen; done()
    // still closes it afterwards.
    hide();
    const std::optional<evaluationtext::TEvaluationChoice> item =
        m_ask ? m_ask(whole ? m_title : QStringLiteral("已选学生")) : std::nullopt;
    const Result<evaluationtext::TEvaluationParts> parts =
        item ? evaluationtext::EvaluationForClass(m_classKey, *item)
             : Result<evaluationtext::TEvaluationParts>(Error{});
    if (!parts) {
        done(0);
        return;
    }
    QStringList codes;
    bool recorded = true;
    if (whole) {
        // The whole group gets one record aimed at the group id.
        recorded = m_dm.AddDPRecord(*parts, m_groupId, dpconst::kObjGroup);
    } else {
        for (TFrameBGImage* tile : m_tiles) {
            if (!tile->isChecked())
                continue;
            // AddDPRecord is called before the && so every ticked tile is tried, even after one
            // has failed.
            recorded = m_dm.AddDPRecord(*parts, tile->studentCode(), dpconst::kObjStudent) && recorded;
            codes.append(tile->studentCode());
        }
    }
    if (!recorded) {
        // Nothing to show on the tile: the class's records are not loaded.
        done(0);
        return;
    }
    // A failed upload is reported by the data module; the records wait in its outbox.
    (void)m_dm.SaveDPDetails();
    // An empty code list marks a whole-group answer.
    m_selection = evaluationtext::ComposeGroupAnswer(*item, whole ? QStringList() : codes);
    done(1);
}

void TfrmGroupItem::wheelEvent(QWheelEvent* event)
{
    QScrollBar* bar = sbItemList->verticalScrollBar();
    // Each 120 units of angle delta is one wheel notch. The integer division means an event with
    // less than 120 moves nothing.
    const int lines = event->angleDelta().y() / 120;
    // A positive delta, from the wheel turned away, moves the list up.
    bar->setValue(bar->value() - lines * bar->singleStep());
    event->accept();
}
