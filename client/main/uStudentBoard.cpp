/*
 * Builds and runs the class board: a bar of view, size, order and search buttons over a scrolling
 * area of tiles, with the letter filter panel beside it. TBoardTiles holds the tiles and their
 * order. SwitchBoardView clears them and rebuilds them for the student view here or for the group
 * view through TGroupBoard, while TBoardPhotos loads and fetches photos. Sorting, resizing,
 * filtering and width changes all end in LayoutBoard, which places the visible tiles in the stored
 * order and sizes the scrolled container. The image-size button's element tag holds the current
 * tile size, and m_building keeps a second rebuild from starting inside the first.
 */
#include "uStudentBoard.h"

#include "commatext.h"
#include "data/uConstDP.h"
#include "data/uDM.h"
#include "data/uPubType.h"
#include "quorixpub.h"
#include "uBoardPhotos.h"
#include "uBoardTiles.h"
#include "uFrameGroupPanel.h"
#include "uFrameStudentPanel.h"
#include "uGroupBoard.h"
#include "uLetterFilterPanel.h"
#include "uMainHost.h"
#include "uWindowPieces.h"

#include <QAction>
#include <QButtonGroup>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QMenu>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

TStudentBoard::TStudentBoard(Tdm& dm, TMainHost& host, QWidget* parent)
    : QWidget(parent)
    , m_dm(dm)
    , m_host(host)
{
    setObjectName(QStringLiteral("StudentBoard"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // ---- the board bar
    pnlStudentButton = new QWidget(this);
    pnlStudentButton->setObjectName(QStringLiteral("pnlStudentButton"));
    // The bar is 46 pixels high and its buttons 30, placed at y 8, which centres them: (46 - 30) /
    // 2 = 8.
    pnlStudentButton->setFixedHeight(46);
    pnlStudentButton->setAutoFillBackground(true);
    QPalette barPalette = pnlStudentButton->palette();
    barPalette.setColor(QPalette::Window, dpstyle::kPageColor);
    pnlStudentButton->setPalette(barPalette);
    layout->addWidget(pnlStudentButton);

    auto makeButton = [this](const char* name, const QString& caption, int width, int fontPx, bool bold) {
        auto* button = new TBitmapButton(pnlStudentButton);
        button->setObjectName(QLatin1String(name));
        button->setText(caption);
        button->setFont(dpstyle::songFont(fontPx, bold));
        button->setFixedSize(width, 30);
        // Every button starts at x 0; placeBarButtons sets the real x.
        button->move(0, 8);
        return button;
    };
    btnStudent = makeButton("btnStudent", QStringLiteral("学生"), 60, 19, true);
    btnStudent->setFaces(QStringLiteral(":/BMP/ButtonLeft"), QStringLiteral(":/BMP/ButtonLeftHot"),
                         QStringLiteral(":/BMP/ButtonLeftDown"));
    btnGroup = makeButton("btnGroup", QStringLiteral("小组"), 60, 19, true);
    btnGroup->setFaces(QStringLiteral(":/BMP/ButtonRight"), QStringLiteral(":/BMP/ButtonRightHot"),
                       QStringLiteral(":/BMP/ButtonRightDown"));
    for (TBitmapButton* b : {btnStudent, btnGroup}) {
        b->setCheckable(true);
        b->setCaptionColor(dpstyle::kTitleColor);
    }
    // The exclusive group keeps exactly one of the two view buttons checked.
    m_viewButtons = new QButtonGroup(this);
    m_viewButtons->setExclusive(true);
    m_viewButtons->addButton(btnStudent);
    m_viewButtons->addButton(btnGroup);
    btnStudent->setChecked(true);

    btnImageSize = makeButton("btnImageSize", QStringLiteral("头像大小 (大)"), 120, 15, false);
    btnImageSize->setFaces(QStringLiteral(":/BMP/Button"), QStringLiteral(":/BMP/ButtonHot"));
    btnImageSize->setCaptionColor(Qt::white);
    // The tag holds the tile size in pixels; it starts at the panel's design size, and
    // ApplyImageSize compares against it.
    SetElementTag(btnImageSize, TFrameStudentPanel::kDesignSize);
    btnOrder = makeButton("btnOrder", QStringLiteral("按首字母排序"), 160, 15, false);
    btnOrder->setFaces(QStringLiteral(":/BMP/ButtonOrder"), QStringLiteral(":/BMP/ButtonOrderHot"));
    btnOrder->setCaptionColor(dpstyle::kTitleColor);
    btnCreateGroup = makeButton("btnCreateGroup", QStringLiteral("快速随机分组"), 120, 15, false);
    btnCreateGroup->setFaces(QStringLiteral(":/BMP/Button"), QStringLiteral(":/BMP/ButtonHot"));
    btnCreateGroup->setCaptionColor(Qt::white);
    btnCreateGroup->hide();
    // The search button shows only its pictures; the tooltip names it.
    btnSearch = makeButton("btnSearch", QString(), 84, 15, false);
    btnSearch->setFaces(QStringLiteral(":/BMP/ButtonSearch"), QStringLiteral(":/BMP/ButtonSearchHot"));
    btnSearch->setToolTip(QStringLiteral("查找"));

    // Showing or hiding a bar button (a selection mode, the group view) closes the gap at once.
    for (TBitmapButton* b : {btnStudent, btnGroup, btnImageSize, btnOrder})
        b->installEventFilter(this);
    connect(btnStudent, &QAbstractButton::clicked, this, [this] { SwitchBoardView(btnStudent); });
    connect(btnGroup, &QAbstractButton::clicked, this, [this] { SwitchBoardView(btnGroup); });
    // Search, size and order respond to the press itself, not to a completed click.
    connect(btnSearch, &TBitmapButton::mouseDown, this, &TStudentBoard::ToggleFilterPanel);

    // ---- menus
    pmImageSize = new QMenu(this);
    pmImageSize->setObjectName(QStringLiteral("pmImageSize"));
    // Each entry's data is the tile size in pixels; the captions are also what the stored user
    // setting is matched against.
    const std::pair<const char*, int> sizes[] = {{"大", 200}, {"中", 160}, {"小", 120}};
    for (const auto& [caption, size] : sizes) {
        QAction* item = pmImageSize->addAction(QString::fromUtf8(caption));
        item->setData(size);
        connect(item, &QAction::triggered, this, [this, item] { ApplyImageSize(item); });
    }
    connect(btnImageSize, &TBitmapButton::mouseDown, this,
            [this] { pmImageSize->popup(btnImageSize->mapToGlobal(QPoint(0, btnImageSize->height()))); });

    pmOrder = new QMenu(this);
    pmOrder->setObjectName(QStringLiteral("pmOrder"));
    auto addOrder = [this](const char* name, const QString& caption, TBoardOrder order) {
        QAction* item = pmOrder->addAction(caption);
        item->setObjectName(QLatin1String(name));
        connect(item, &QAction::triggered, this, [this, item, order] {
            // The total order ranks by the TotalScore field, so the totals are recalculated before
            // sorting.
            if (order == TBoardOrder::Total)
                m_dm.RecalcTotalScores();
            SortBoard(order);
            // The order button shows the order last chosen.
            setOrderCaption(item->text());
        });
        return item;
    };
    NOrderFirstPY = addOrder("NOrderFirstPY", QStringLiteral("按拼音首字母"), TBoardOrder::NameKey);
    NOrderClassNo = addOrder("NOrderClassNo", QStringLiteral("按座号"), TBoardOrder::ClassNumber);
    NOrderTotal = addOrder("NOrderTotal", QStringLiteral("按总分最高"), TBoardOrder::Total);
    NOrderBYScore = addOrder("NOrderBYScore", QStringLiteral("按表扬分数最高"), TBoardOrder::Praise);
    NOrderPPScore = addOrder("NOrderPPScore", QStringLiteral("按待改进分数最高"), TBoardOrder::Improvement);
    connect(btnOrder, &TBitmapButton::mouseDown, this,
            [this] { pmOrder->popup(btnOrder->mapToGlobal(QPoint(0, btnOrder->height()))); });
    for (QMenu* menu : {pmImageSize, pmOrder})
        dpstyle::applyMenuLook(menu);

    // ---- the board and the filter panel beside it
    auto* body = new QHBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    layout->addLayout(body, 1);

    ScrollBoxStudents = new QScrollArea(this);
    ScrollBoxStudents->setObjectName(QStringLiteral("ScrollBoxStudents"));
    ScrollBoxStudents->setFrameShape(QFrame::NoFrame);
    // With no horizontal bar, LayoutBoard sizes the container to the viewport's width.
    ScrollBoxStudents->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The container's size comes only from LayoutBoard, never from the scroll area.
    ScrollBoxStudents->setWidgetResizable(false);
    auto* container = new QWidget;
    container->setObjectName(QStringLiteral("Board"));
    ScrollBoxStudents->setWidget(container);
    ScrollBoxStudents->setStyleSheet(QStringLiteral("QScrollArea, QWidget#Board { background: %1; }")
                                         .arg(dpstyle::css(dpstyle::kPageColor)) +
                                     boardtext::thinScrollBars());
    // scrollByWheel moves the board by this step for each wheel event.
    ScrollBoxStudents->verticalScrollBar()->setSingleStep(30);
    body->addWidget(ScrollBoxStudents, 1);
    // The filter sees the scroll area's resizes and lays the board out again when its width
    // changes.
    ScrollBoxStudents->installEventFilter(this);
    m_tiles = std::make_unique<TBoardTiles>(container);

    pnlSearch = new TLetterFilterPanel(this);
    body->addWidget(pnlSearch);
    pnlSearch->hide();
    connect(pnlSearch, &TLetterFilterPanel::filterChosen, this, &TStudentBoard::FilterBoard);
    connect(pnlSearch, &TLetterFilterPanel::closeRequested, this, &TStudentBoard::hideFilterPanel);

    m_groupBoard = new TGroupBoard(m_dm, m_host, *m_tiles, this);
    // Group tiles always use a fixed 200 by 130 cell.
    connect(m_groupBoard, &TGroupBoard::layoutRequested, this, [this] { LayoutBoard(200, 130); });
    // Check changes of group tiles leave the board through the same signal as those of student
    // tiles.
    connect(m_groupBoard, &TGroupBoard::checkChanged, this, &TStudentBoard::checkChanged);

    m_photos = new TBoardPhotos(m_dm, *m_tiles, this);
}

TStudentBoard::~TStudentBoard() = default;

void TStudentBoard::placeBarButtons(int titleBarWidth)
{
    m_titleBarWidth = titleBarWidth;
    // From the left: the view pair, then the size and order buttons. A hidden button gives up
    // its place (the view pair in the selection modes, the size button in the group view): the
    // next one moves up to keep the gap that belongs before it.
    const QList<TBitmapButton*> left{btnStudent, btnGroup, btnImageSize, btnOrder};
    TBitmapButton* previous = nullptr;
    for (TBitmapButton* button : left) {
        if (button->isHidden())
            continue;
        int x = 40;
        if (previous) {
            const bool views = previous == btnStudent || previous == btnGroup;
            const bool bothViews = views && (button == btnStudent || button == btnGroup);
            // Example: student at 40 (width 60), group at 40 + 60 + 1 = 101, size at 101 + 60 + 20
            // = 181, order at 181 + 120 + 5 = 306. With the view pair hidden, size is at 40 and
            // order at 165.
            x = previous->x() + previous->width() + (bothViews ? 1 : views ? 20 : 5);
        }
        button->move(x, button->y());
        previous = button;
    }
    // The create-group button is placed from the title bar's width, the search button from the
    // bar's own width.
    btnCreateGroup->move(titleBarWidth - btnCreateGroup->width() - 40, btnCreateGroup->y());
    btnSearch->move(pnlStudentButton->width() - btnSearch->width() - 40, btnSearch->y());
}

QStringList TStudentBoard::classKeyParts() const
{
    // The class key is comma text; its parts are year, grade and class code in that order.
    return commatext::split(m_host.classKey());
}

int TStudentBoard::imageSize() const
{
    // The current tile size is kept in the size button's tag.
    return ElementTag(btnImageSize);
}

void TStudentBoard::setOrderCaption(const QString& caption)
{
    btnOrder->setText(caption);
}

QString TStudentBoard::orderCaption() const
{
    return btnOrder->text();
}

// ---- views ---------------------------------------------------------------------------------------

void TStudentBoard::SwitchBoardView(TBitmapButton* button)
{
    // Pending events run while tiles are built; a second switch must not start inside the first.
    if (m_building || !button)
        return;
    // Photo fetching stops before the tiles go, so no announcement arrives for a tile that no
    // longer exists.
    ClearBoard();
    {
        const QList<TBitmapButton*> bar{btnStudent, btnGroup,       btnImageSize,
                                        btnOrder,   btnCreateGroup, btnSearch};
        // The bar is disabled during the build; processEvents inside the build would otherwise let
        // a press start another switch.
        for (TBitmapButton* b : bar)
            b->setEnabled(false);
        m_building = true;
        // When the block ends, the guard clears m_building and enables the bar again, even if the
        // build throws.
        auto enable = qScopeGuard([this, bar] {
            m_building = false;
            for (TBitmapButton* b : bar)
                b->setEnabled(true);
        });
        const QStringList key = classKeyParts();
        // A key with fewer than three parts gives empty strings, not an error.
        const QString year = key.value(0);
        const QString grade = key.value(1);
        const QString classCode = key.value(2);
        // The view is chosen by the button's caption, so any button captioned "学生" selects the
        // student view.
        if (button->text() == QStringLiteral("学生")) {
            m_groupView = false;
            NOrderClassNo->setVisible(true);
            BuildStudentBoard(year, grade, classCode);
            const QString setting = m_dm.ReadUserConfig(dpconst::kUserImageSize);
            // ApplyImageSize stores "size,caption", for example "160,中", and section 1 gives "中".
            // A value without a comma is taken as the caption itself, and an empty one means "大".
            const QString caption = setting.isEmpty() ? QStringLiteral("大")
                                    : setting.contains(QLatin1Char(','))
                                        ? setting.section(QLatin1Char(','), 1)
                                        : setting;
            QAction* item = nullptr;
            const QList<QAction*> items = pmImageSize->actions();
            for (QAction* candidate : items) {
                if (candidate->text() == caption)
                    item = candidate;
            }
            // A stored caption that names no size falls back to the large tiles.
            ApplyImageSize(item ? item : items.first());
            // Once the board is on screen: the opening does not wait for the photos.
            if (fetchPhotosInBackground)
                QTimer::singleShot(0, this, &TStudentBoard::FetchMissingPhotos);
        } else {
            m_groupView = true;
            NOrderClassNo->setVisible(false);
            BuildGroupView();
            // The group view sets the size tag to 200 in BuildGroupView, and its layout uses the
            // fixed 200 by 130 cell.
            LayoutBoard(200, 130);
        }
    }
    // Emitted after the guard has cleared m_building, so a listener may start another switch.
    emit viewRebuilt();
    m_host.SyncHonourRollView();
}

void TStudentBoard::ClearBoard()
{
    // The fetcher is told to stop first; the tiles it would announce photos for are destroyed by
    // the next line.
    m_photos->stop();
    m_tiles->clear();
}

void TStudentBoard::BuildGroupView()
{
    btnImageSize->hide();
    btnSearch->hide();
    pnlSearch->hide();
    m_host.setAttendanceButtonVisible(false);
    btnCreateGroup->show();
    // In the group view, imageSize() reports 200, the width of a group tile.
    SetElementTag(btnImageSize, 200);
    m_groupBoard->Build();
    setOrderCaption(QStringLiteral("按拼音首字母"));
}

void TStudentBoard::BuildStudentBoard(const QString& year, const QString& grade, const QString& classCode)
{
    btnImageSize->show();
    btnSearch->show();
    m_host.setAttendanceButtonVisible(true);
    btnCreateGroup->hide();
    SetElementTag(btnImageSize, TFrameStudentPanel::kDesignSize);

    // The whole-class tile shows the data module's sum of all points.
    const TScorePair totals = m_dm.SumDPScores();
    RecordSet& students = m_dm.cdsStudents;
    RecordSet& scores = m_dm.cdsDPScore;
    // Students are listed by sNo ascending, the name-key order that the caption below announces.
    if (students.isActive())
        SortRecordSet(students, QStringLiteral("sNo"), false);
    // Indexing the score rows by student code lets locate find each student's row.
    if (scores.isActive())
        (void)scores.setIndexFieldNames(QStringLiteral("StudentCode"));
    setOrderCaption(QStringLiteral("按拼音首字母"));

    const QStringList key{year, grade, classCode};
    m_tiles->clear();
    // The whole-class tile has code "ALL" and sequence 0, so its tag is 0 and the selection loops
    // skip it.
    createStudentTile(QStringLiteral("全班"), QStringLiteral("ALL"), QString(), QString(), QString(),
                      totals.by, totals.pp, 0, key);
    // A pair records a code and its tile index; LayoutBoard and reorder work from these pairs.
    m_tiles->appendPair(QStringLiteral("ALL"), 0);

    // The filter panel is emptied before the students' names are added to it again.
    pnlSearch->restart();

    if (students.isActive()) {
        int sequence = 0;
        for (students.first(); !students.eof(); students.next()) {
            ++sequence;
            const QString code = students.asString(u"sCode");
            const QString name = students.asString(u"sName");
            int praise = 0;
            int improvement = 0;
            // A student without a score row starts at 0 praise and 0 improvement points.
            if (scores.isActive() && !scores.isEmpty() &&
                scores.locate(QStringLiteral("StudentCode"), {code})) {
                praise = int(scores.asInteger(u"BYScore"));
                improvement = int(scores.asInteger(u"PPScore"));
            }
            createStudentTile(name, code, students.asString(u"sSex"), students.asString(u"iClassNo"),
                              students.asString(u"imgfile"), praise, improvement, sequence, key);
            m_tiles->appendPair(code, sequence);
            pnlSearch->addStudent(name, students.asString(u"sNo"));
            // Lets the window repaint while tiles are added one by one; this is why the bar is
            // disabled and m_building is set.
            QCoreApplication::processEvents();
            // Event handlers run above may have closed the student data; the loop stops instead of
            // reading it.
            if (!students.isActive())
                break;
        }
    }
    // The filter buttons are laid out once, after every name is known.
    pnlSearch->layoutButtons();
}

TFrameStudentPanel* TStudentBoard::createStudentTile(const QString& name, const QString& code,
                                                     const QString& sex, const QString& classNo,
                                                     const QString& photoFile, int praise, int improvement,
                                                     int sequence, const QStringList& classKey)
{
    auto* tile = new TFrameStudentPanel(m_tiles->container());
    tile->setObjectName(QStringLiteral("frameStudent_") + QString::number(sequence));
    // Sequence 0 marks the whole-class tile and 1 onward the students; mode code skips tags of 0
    // or less.
    SetElementTag(tile, sequence);
    tile->onCheck = [this](QObject* sender) { emit checkChanged(sender); };
    tile->setStudent(name, code, classNo);
    connect(tile, &TFrameStudentPanel::tileClicked, this, &TStudentBoard::EvaluateTile);
    // Example: school "A" with key parts "B", "C", "D" and file "p.jpg" gives "A\B\C\D\p.jpg". The
    // path is empty for the class tile or when a student has no photo file.
    const QString photoPath =
        sequence > 0 && !photoFile.isEmpty()
            ? QStringList{GetSchoolId(), classKey.value(0), classKey.value(1), classKey.value(2), photoFile}
                  .join(QLatin1Char('\\'))
            : QString();
    SetElementHint(tile->ImageStudent, photoPath);
    // A tile built while a mode is on (a view switch during selection) starts in that mode's view.
    switch (m_host.boardMode()) {
    case TBoardMode::Selection:
        tile->ShowSelectionView();
        break;
    case TBoardMode::Attendance:
        tile->ShowAttendanceView();
        break;
    case TBoardMode::Normal:
        tile->ShowNormalView(m_dm.settings.showScore);
        break;
    }
    // The photo label's tag is 1 for "女" and 0 otherwise.
    SetElementTag(tile->ImageStudent, sex == QStringLiteral("女") ? 1 : 0);
    tile->SetScores(praise, improvement);
    tile->ApplyScoreDisplay(m_dm.settings.showScore);
    // Students load their photo by the hint set above; the class tile takes the style's "Class"
    // image instead.
    if (sequence > 0)
        m_dm.LoadStudentPhoto(tile->ImageStudent);
    else
        (void)m_dm.LoadStyleImage(QStringLiteral("Class"), tile->ImageStudent);
    tile->show();
    // After clear, tiles are appended in sequence order, so a tile's index equals its sequence,
    // which is the index appendPair stored.
    m_tiles->appendTile(tile);
    return tile;
}

void TStudentBoard::LayoutBoard(int w, int h)
{
    // Each layout starts the view at the top.
    ScrollBoxStudents->verticalScrollBar()->setValue(0);
    QList<bool> visible;
    QList<QWidget*> ordered;
    const QList<layoutrules::BoardPair>& order = m_tiles->order();
    visible.reserve(order.size());
    for (const layoutrules::BoardPair& pair : order) {
        // An index outside the tile list gives a null pointer, which is treated as hidden and
        // never moved.
        QWidget* tile = m_tiles->tiles().value(pair.index);
        ordered.append(tile);
        visible.append(tile && !tile->isHidden());
    }
    // One position comes back for each pair, computed from the viewport width and the cell size;
    // positions of hidden entries are ignored.
    const QList<QPoint> positions = layoutrules::boardPositions(visible, ScrollBoxStudents->width(), w, h);
    int bottom = 0;
    for (int i = 0; i < ordered.size(); ++i) {
        if (!visible[i])
            continue;
        ordered[i]->move(positions[i]);
        // bottom ends as the lowest tile edge.
        bottom = std::max(bottom, positions[i].y() + ordered[i]->height());
    }
    // Example: a last row at y 420 with tiles 200 high gives bottom 620 and a container 640 high;
    // the width always matches the viewport.
    m_tiles->container()->resize(ScrollBoxStudents->width(), bottom + 20);
    // The width laid out for is remembered so that a resize which keeps the width does no work.
    m_laidOutWidth = ScrollBoxStudents->width();
}

void TStudentBoard::relayout()
{
    // Group tiles use the fixed cell, student tiles a square of the current size.
    if (m_groupView)
        LayoutBoard(200, 130);
    else
        LayoutBoard(imageSize(), imageSize());
}

void TStudentBoard::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The window's width is used as the title bar's width for the right-hand buttons.
    placeBarButtons(window()->width());
}

bool TStudentBoard::eventFilter(QObject* watched, QEvent* event)
{
    // Fires when a bar button is shown or hidden; before the first placeBarButtons the stored
    // width is 0 and nothing moves.
    if ((event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent) &&
        watched->parent() == pnlStudentButton && m_titleBarWidth > 0)
        placeBarButtons(m_titleBarWidth);
    // The board follows a change of its width (the window is resized, the filter panel opens).
    if (watched == ScrollBoxStudents && event->type() == QEvent::Resize && !m_tiles->isEmpty() &&
        !m_building && ScrollBoxStudents->width() != m_laidOutWidth)
        relayout();
    // The event always passes on, so the watched widgets still handle it.
    return QWidget::eventFilter(watched, event);
}

void TStudentBoard::scrollByWheel(int delta, QWidget* under)
{
    // The letter filter panel scrolls itself when the pointer is over it.
    if (under && !pnlSearch->isHidden() && (under == pnlSearch || pnlSearch->isAncestorOf(under))) {
        pnlSearch->scrollByWheel(delta);
        return;
    }
    QScrollBar* bar = ScrollBoxStudents->verticalScrollBar();
    // A negative delta scrolls down by one step of 30 pixels; any other delta scrolls up by one
    // step.
    bar->setValue(bar->value() + (delta < 0 ? bar->singleStep() : -bar->singleStep()));
}

// ---- order, size, filter, photos ---------------------------------------------------------------------

namespace {

// The field that a score order ranks by; empty for the name and class-number orders.
QString scoreField(TBoardOrder order)
{
    // Only the three score orders name a field; an empty result means a plain name or class-number
    // order.
    switch (order) {
    case TBoardOrder::Total:
        return QStringLiteral("TotalScore");
    case TBoardOrder::Praise:
        return QStringLiteral("BYScore");
    case TBoardOrder::Improvement:
        return QStringLiteral("PPScore");
    case TBoardOrder::NameKey:
    case TBoardOrder::ClassNumber:
        break;
    }
    return {};
}

} // namespace

void TStudentBoard::SortBoard(TBoardOrder order)
{
    // The guard hides the waiting note on every way out of the method.
    ShowWaiting(window(), QStringLiteral("正在对数据进行排序......"));
    auto hide = qScopeGuard([] { HideWait(); });
    // The score orders rank the board's name order by the points: equal points keep that order,
    // whatever order the server sent the score rows in (it sends them by student code).
    const QString field = scoreField(order);
    const bool scoreOrder = !field.isEmpty();
    // Needs-improvement points are negative: the most negative first.
    const bool descending = order != TBoardOrder::Improvement;
    // Maps each code to its field value; an inactive or empty record set gives an empty map.
    auto valuesOf = [&](RecordSet& rows, const char16_t* codeField) {
        QHash<QString, qint64> values;
        if (!rows.isActive() || rows.isEmpty())
            return values;
        for (rows.first(); !rows.eof(); rows.next())
            values.insert(rows.asString(codeField), rows.asInteger(field));
        return values;
    };
    QStringList codes;
    if (!m_groupView) {
        RecordSet& students = m_dm.cdsStudents;
        RecordSet& scores = m_dm.cdsDPScore;
        const bool haveScores = scores.isActive() && !scores.isEmpty();
        // The name and class-number orders re-sort the students and restore the score index that
        // locate needs; score orders leave the students in their last order and sort only the
        // score rows.
        if (order == TBoardOrder::NameKey) {
            SortRecordSet(students, QStringLiteral("sNo"), false);
            (void)scores.setIndexFieldNames(QStringLiteral("StudentCode"));
        } else if (order == TBoardOrder::ClassNumber) {
            SortRecordSet(students, QStringLiteral("iClassNo"), false);
            (void)scores.setIndexFieldNames(QStringLiteral("StudentCode"));
        } else if (haveScores) {
            // Example for the improvement order: points of -6 sort before -2, because descending
            // is false.
            SortRecordSet(scores, field, descending);
        }
        // The students' order: the name key (or the class number after "按座号").
        if (students.isActive()) {
            for (students.first(); !students.eof(); students.next())
                codes.append(students.asString(u"sCode"));
        }
        // The students' current order is ranked by the score values read from the score rows.
        if (scoreOrder)
            codes = layoutrules::rankedCodes(codes, valuesOf(scores, u"StudentCode"), descending);
    } else {
        // Groups have no class number.
        RecordSet& groups = m_dm.cdsGroupInfo;
        // The class-number order in the group view leaves the code list empty.
        if (groups.isActive() && order != TBoardOrder::ClassNumber) {
            SortRecordSet(groups, QStringLiteral("GroupName"), false);
            for (groups.first(); !groups.eof(); groups.next())
                codes.append(groups.asString(u"ID"));
            if (scoreOrder) {
                codes = layoutrules::rankedCodes(codes, valuesOf(groups, u"ID"), descending);
                // The group rows themselves are sorted by the field after the ranking has been
                // taken.
                SortRecordSet(groups, field, descending);
            }
        }
    }
    // The tiles take the new order; relayout then places them in it.
    m_tiles->reorder(codes);
    relayout();
}

void TStudentBoard::ApplyImageSize(QAction* item)
{
    if (!item)
        return;
    const int newSize = item->data().toInt();
    const int oldSize = imageSize();
    // The same size or a non-positive size rescales nothing and writes no setting, but the board
    // is still laid out.
    if (newSize != oldSize && newSize > 0) {
        const QString caption = item->text();
        // Name font points by size: 10 for "小", 14 for "大", 12 for any other caption.
        const int namePoints = caption == QStringLiteral("小")   ? 10
                               : caption == QStringLiteral("大") ? 14
                                                                 : 12;
        for (QWidget* tile : m_tiles->tiles()) {
            if (auto* student = qobject_cast<TFrameStudentPanel*>(tile))
                student->scaleTo(newSize, namePoints);
        }
        btnImageSize->setText(QStringLiteral("头像大小 (%1)").arg(caption));
        SetElementTag(btnImageSize, newSize);
        (void)m_dm.WriteUserConfig(dpconst::kUserImageSize,
                                   QString::number(newSize) + QLatin1Char(',') + caption);
    }
    // Student tiles are square, so the size is both the width and the height of the cell.
    LayoutBoard(newSize, newSize);
}

void TStudentBoard::FilterBoard(TBitmapButton* button)
{
    if (!button)
        return;
    // The name test gets the data module's pinyin initial for each character.
    const auto initialOf = [this](const QString& c) { return m_dm.PinyinInitial(c); };
    const QList<QWidget*>& tiles = m_tiles->tiles();
    // The whole-class tile (control index 0) is never hidden.
    for (qsizetype i = 1; i < tiles.size(); ++i) {
        if (auto* tile = qobject_cast<TFrameStudentPanel*>(tiles[i]))
            tile->setVisible(
                TLetterFilterPanel::keepsName(button, tile->LabelStudentName->text(), initialOf));
    }
    // Hidden tiles give up their cells, and the visible ones close the gaps.
    LayoutBoard(imageSize(), imageSize());
}

void TStudentBoard::hideFilterPanel()
{
    pnlSearch->hide();
    // When pressAll reports true, the board is filtered again through the panel's all button.
    if (pnlSearch->pressAll())
        FilterBoard(pnlSearch->allButton());
    // Activating the layout now gives the scroll area its new width before LayoutBoard reads it.
    if (QLayout* l = layout())
        l->activate();
    LayoutBoard(imageSize(), imageSize());
}

void TStudentBoard::ToggleFilterPanel()
{
    if (!pnlSearch->isHidden()) {
        hideFilterPanel();
        return;
    }
    pnlSearch->show();
    if (QLayout* l = layout())
        l->activate();
    // The panel's buttons are laid out once it has its size on screen.
    pnlSearch->layoutButtons();
    LayoutBoard(imageSize(), imageSize());
}

void TStudentBoard::RefreshPhotos()
{
    m_photos->RefreshPhotos(classKeyParts());
}

void TStudentBoard::FetchMissingPhotos()
{
    // The fetch is queued, so the view may have changed or a build may be running when it comes;
    // it is skipped then.
    if (!m_groupView && !m_building)
        m_photos->FetchMissingPhotos();
}

TPhotoFetcher* TStudentBoard::photoFetcher() const
{
    return m_photos->fetcher();
}

void TStudentBoard::applyScoreDisplay(int scoreDisplay)
{
    for (QWidget* tile : m_tiles->tiles()) {
        if (auto* student = qobject_cast<TFrameStudentPanel*>(tile))
            student->ApplyScoreDisplay(scoreDisplay);
    }
}

void TStudentBoard::EvaluateTile(TFrameStudentPanel* tile)
{
    // No handler set, or no tile, means a click does nothing.
    if (tile && evaluateTileHandler)
        evaluateTileHandler(tile);
}

const QList<layoutrules::BoardPair>& TStudentBoard::boardOrder() const
{
    return m_tiles->order();
}

const QList<QWidget*>& TStudentBoard::tiles() const
{
    return m_tiles->tiles();
}

TFrameStudentPanel* TStudentBoard::studentTile(const QString& code) const
{
    return m_tiles->studentTile(code);
}

TFrameStudentPanel* TStudentBoard::wholeClassTile() const
{
    return m_tiles->wholeClassTile();
}

TFrameGroupPanel* TStudentBoard::groupTile(const QString& groupId) const
{
    return m_tiles->groupTile(groupId);
}
