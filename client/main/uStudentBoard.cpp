#include "uStudentBoard.h"

#include "commatext.h"
#include "data/uAppConst.h"
#include "data/uConstDP.h"
#include "data/uDM.h"
#include "data/uPubType.h"
#include "quorixpub.h"
#include "uFrameGroupPanel.h"
#include "uFrameStudentPanel.h"
#include "uMainHost.h"
#include "uPhotoFetcher.h"
#include "uWindowPieces.h"

#include <QAction>
#include <QButtonGroup>
#include <QCoreApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr char kFilterLetterProperty[] = "quorixFilterLetter";

// One whole character, also outside the basic plane.
QString firstCharacter(const QString& text)
{
    if (text.isEmpty())
        return {};
    return text.left(text.at(0).isHighSurrogate() && text.size() > 1 ? 2 : 1);
}

QString thinScrollBars()
{
    return QStringLiteral("QScrollBar:vertical { width: 5px; background: transparent; margin: 0; }"
                          "QScrollBar::handle:vertical { background: rgb(190, 200, 215); border-radius: 2px;"
                          " min-height: 30px; }"
                          "QScrollBar::handle:vertical:hover { background: rgb(13, 95, 207); }"
                          "QScrollBar::add-line, QScrollBar::sub-line { height: 0; width: 0; }"
                          "QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }");
}

// The collapsing bar on the left edge of the filter panel: a gradient strip with a hot spot in
// its middle (10 % of its height) that closes the panel.
class TSizeBar : public QWidget
{
public:
    explicit TSizeBar(std::function<void()> onHotSpot, QWidget* parent)
        : QWidget(parent)
        , m_onHotSpot(std::move(onHotSpot))
    {
        setFixedWidth(7);
        setMouseTracking(true);
    }

protected:
    QRect hotSpot() const
    {
        const int h = std::max(20, height() / 10);
        return {0, (height() - h) / 2, width(), h};
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        QLinearGradient g(0, 0, width(), 0);
        g.setColorAt(0, QColor(222, 233, 250));
        g.setColorAt(1, QColor(198, 214, 240));
        p.fillRect(rect(), g);
        const QRect spot = hotSpot();
        p.fillRect(spot, m_hot ? dpstyle::kTitleColor : QColor(150, 170, 205));
        p.setPen(Qt::white);
        const int cx = spot.center().x();
        const int cy = spot.center().y();
        p.drawLine(cx - 1, cy - 3, cx + 1, cy);
        p.drawLine(cx + 1, cy, cx - 1, cy + 3);
    }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        const bool hot = hotSpot().contains(event->position().toPoint());
        if (hot != m_hot) {
            m_hot = hot;
            setCursor(hot ? Qt::PointingHandCursor : Qt::ArrowCursor);
            update();
        }
    }
    void leaveEvent(QEvent*) override
    {
        m_hot = false;
        update();
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (hotSpot().contains(event->position().toPoint()) && m_onHotSpot)
            m_onHotSpot();
    }

private:
    std::function<void()> m_onHotSpot;
    bool m_hot = false;
};

class TGradientPanel : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        QLinearGradient g(0, 0, 0, height());
        g.setColorAt(0, Qt::white);
        g.setColorAt(1, QColor(222, 233, 250));
        p.fillRect(rect(), g);
    }
};

} // namespace

QString& GroupSelectionText()
{
    static QString text;
    return text;
}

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
    m_viewButtons = new QButtonGroup(this);
    m_viewButtons->setExclusive(true);
    m_viewButtons->addButton(btnStudent);
    m_viewButtons->addButton(btnGroup);
    btnStudent->setChecked(true);

    btnImageSize = makeButton("btnImageSize", QStringLiteral("头像大小 (大)"), 120, 15, false);
    btnImageSize->setFaces(QStringLiteral(":/BMP/Button"), QStringLiteral(":/BMP/ButtonHot"));
    btnImageSize->setCaptionColor(Qt::white);
    SetElementTag(btnImageSize, TFrameStudentPanel::kDesignSize);
    btnOrder = makeButton("btnOrder", QStringLiteral("按首字母排序"), 160, 15, false);
    btnOrder->setFaces(QStringLiteral(":/BMP/ButtonOrder"), QStringLiteral(":/BMP/ButtonOrderHot"));
    btnOrder->setCaptionColor(dpstyle::kTitleColor);
    btnCreateGroup = makeButton("btnCreateGroup", QStringLiteral("快速随机分组"), 120, 15, false);
    btnCreateGroup->setFaces(QStringLiteral(":/BMP/Button"), QStringLiteral(":/BMP/ButtonHot"));
    btnCreateGroup->setCaptionColor(Qt::white);
    btnCreateGroup->hide();
    btnSearch = makeButton("btnSearch", QString(), 84, 15, false);
    btnSearch->setFaces(QStringLiteral(":/BMP/ButtonSearch"), QStringLiteral(":/BMP/ButtonSearchHot"));
    btnSearch->setToolTip(QStringLiteral("查找"));

    // Showing or hiding a bar button (a selection mode, the group view) closes the gap at once.
    for (TBitmapButton* b : {btnStudent, btnGroup, btnImageSize, btnOrder})
        b->installEventFilter(this);
    connect(btnStudent, &QAbstractButton::clicked, this, [this] { SwitchBoardView(btnStudent); });
    connect(btnGroup, &QAbstractButton::clicked, this, [this] { SwitchBoardView(btnGroup); });
    connect(btnSearch, &TBitmapButton::mouseDown, this, &TStudentBoard::ToggleFilterPanel);

    // ---- menus
    pmImageSize = new QMenu(this);
    pmImageSize->setObjectName(QStringLiteral("pmImageSize"));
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
    auto addOrder = [this](const char* name, const QString& caption, int order) {
        QAction* item = pmOrder->addAction(caption);
        item->setObjectName(QLatin1String(name));
        connect(item, &QAction::triggered, this, [this, item, order] {
            if (order == 1)
                m_dm.RecalcTotalScores();
            SortBoard(order);
            setOrderCaption(item->text());
        });
        return item;
    };
    NOrderFirstPY = addOrder("NOrderFirstPY", QStringLiteral("按拼音首字母"), 0);
    NOrderClassNo = addOrder("NOrderClassNo", QStringLiteral("按座号"), 4);
    NOrderTotal = addOrder("NOrderTotal", QStringLiteral("按总分最高"), 1);
    NOrderBYScore = addOrder("NOrderBYScore", QStringLiteral("按表扬分数最高"), 2);
    NOrderPPScore = addOrder("NOrderPPScore", QStringLiteral("按待改进分数最高"), 3);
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
    ScrollBoxStudents->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ScrollBoxStudents->setWidgetResizable(false);
    m_container = new QWidget;
    m_container->setObjectName(QStringLiteral("Board"));
    ScrollBoxStudents->setWidget(m_container);
    ScrollBoxStudents->setStyleSheet(QStringLiteral("QScrollArea, QWidget#Board { background: %1; }")
                                         .arg(dpstyle::css(dpstyle::kPageColor)) +
                                     thinScrollBars());
    ScrollBoxStudents->verticalScrollBar()->setSingleStep(30);
    body->addWidget(ScrollBoxStudents, 1);
    ScrollBoxStudents->installEventFilter(this);

    pnlSearch = new TGradientPanel(this);
    pnlSearch->setObjectName(QStringLiteral("pnlSearch"));
    pnlSearch->setFixedWidth(180);
    auto* searchLayout = new QHBoxLayout(pnlSearch);
    searchLayout->setContentsMargins(0, 0, 0, 0);
    searchLayout->setSpacing(0);
    searchLayout->addWidget(new TSizeBar([this] { hideFilterPanel(); }, pnlSearch));
    ScrollBoxSearch = new QScrollArea(pnlSearch);
    ScrollBoxSearch->setObjectName(QStringLiteral("ScrollBoxSearch"));
    ScrollBoxSearch->setFrameShape(QFrame::NoFrame);
    ScrollBoxSearch->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ScrollBoxSearch->setWidgetResizable(false);
    // One wheel step scrolls one row of filter buttons.
    ScrollBoxSearch->verticalScrollBar()->setSingleStep(42);
    m_searchContainer = new QWidget;
    m_searchContainer->setObjectName(QStringLiteral("FilterButtons"));
    ScrollBoxSearch->setWidget(m_searchContainer);
    ScrollBoxSearch->setStyleSheet(
        QStringLiteral("QScrollArea, QWidget#FilterButtons { background: transparent; }") + thinScrollBars());
    ScrollBoxSearch->viewport()->setAutoFillBackground(false);
    searchLayout->addWidget(ScrollBoxSearch, 1);
    body->addWidget(pnlSearch);
    pnlSearch->hide();

    m_filterGroup = new QButtonGroup(this);
    m_filterGroup->setExclusive(true);

    m_photos = new TPhotoFetcher(this);
    connect(m_photos, &TPhotoFetcher::photoArrived, this, &TStudentBoard::photoArrived);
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
            x = previous->x() + previous->width() + (bothViews ? 1 : views ? 20 : 5);
        }
        button->move(x, button->y());
        previous = button;
    }
    btnCreateGroup->move(titleBarWidth - btnCreateGroup->width() - 40, btnCreateGroup->y());
    btnSearch->move(pnlStudentButton->width() - btnSearch->width() - 40, btnSearch->y());
}

QStringList TStudentBoard::classKeyParts() const
{
    return commatext::split(m_host.classKey());
}

int TStudentBoard::imageSize() const
{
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
    ClearBoard();
    {
        const QList<TBitmapButton*> bar{btnStudent, btnGroup,       btnImageSize,
                                        btnOrder,   btnCreateGroup, btnSearch};
        for (TBitmapButton* b : bar)
            b->setEnabled(false);
        m_building = true;
        auto enable = qScopeGuard([this, bar] {
            m_building = false;
            for (TBitmapButton* b : bar)
                b->setEnabled(true);
        });
        const QStringList key = classKeyParts();
        const QString year = key.value(0);
        const QString grade = key.value(1);
        const QString classCode = key.value(2);
        if (button->text() == QStringLiteral("学生")) {
            m_groupView = false;
            NOrderClassNo->setVisible(true);
            BuildStudentBoard(year, grade, classCode);
            const QString setting = m_dm.ReadUserConfig(dpconst::kUserImageSize);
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
            LayoutBoard(200, 130);
        }
    }
    if (viewRebuilt)
        viewRebuilt();
    m_host.SyncHonourRollView();
}

void TStudentBoard::freeTile(QWidget* tile)
{
    // Freed later: the tile may be the one whose click is being handled.
    tile->hide();
    tile->setObjectName(QString());
    tile->deleteLater();
}

void TStudentBoard::ClearBoard()
{
    m_photos->stop();
    m_order.clear();
    for (qsizetype i = m_tiles.size() - 1; i >= 0; --i)
        freeTile(m_tiles[i]);
    m_tiles.clear();
    m_container->update();
}

void TStudentBoard::BuildStudentBoard(const QString& year, const QString& grade, const QString& classCode)
{
    btnImageSize->show();
    btnSearch->show();
    m_host.setAttendanceButtonVisible(true);
    btnCreateGroup->hide();
    SetElementTag(btnImageSize, TFrameStudentPanel::kDesignSize);

    const TScorePair totals = m_dm.SumDPScores();
    RecordSet& students = m_dm.cdsStudents;
    RecordSet& scores = m_dm.cdsDPScore;
    if (students.isActive())
        SortRecordSet(students, QStringLiteral("sNo"), false);
    if (scores.isActive())
        (void)scores.setIndexFieldNames(QStringLiteral("StudentCode"));
    setOrderCaption(QStringLiteral("按拼音首字母"));

    const QStringList key{year, grade, classCode};
    m_order.clear();
    createStudentTile(QStringLiteral("全班"), QStringLiteral("ALL"), QString(), QString(), QString(),
                      totals.by, totals.pp, 0, key);
    m_order.append({QStringLiteral("ALL"), 0});

    clearFilterButtons();
    addFilterButton(QStringLiteral("全"), QString(), false)->setChecked(true);

    if (students.isActive()) {
        QSet<QString> initials;
        QSet<QString> firsts;
        int sequence = 0;
        for (students.first(); !students.eof(); students.next()) {
            ++sequence;
            const QString code = students.asString(u"sCode");
            const QString name = students.asString(u"sName");
            int praise = 0;
            int improvement = 0;
            if (scores.isActive() && !scores.isEmpty() &&
                scores.locate(QStringLiteral("StudentCode"), {code})) {
                praise = int(scores.asInteger(u"BYScore"));
                improvement = int(scores.asInteger(u"PPScore"));
            }
            createStudentTile(name, code, students.asString(u"sSex"), students.asString(u"iClassNo"),
                              students.asString(u"imgfile"), praise, improvement, sequence, key);
            m_order.append({code, sequence});

            const QString initial = firstCharacter(students.asString(u"sNo"));
            if (!initials.contains(initial)) {
                initials.insert(initial);
                addFilterButton(initial.toUpper(), initial, true);
            }
            const QString first = firstCharacter(name);
            if (!firsts.contains(first)) {
                firsts.insert(first);
                addFilterButton(first, initial, false);
            }
            QCoreApplication::processEvents();
            if (!students.isActive())
                break;
        }
    }
    LayoutFilterButtons();
}

TFrameStudentPanel* TStudentBoard::createStudentTile(const QString& name, const QString& code,
                                                     const QString& sex, const QString& classNo,
                                                     const QString& photoFile, int praise, int improvement,
                                                     int sequence, const QStringList& classKey)
{
    auto* tile = new TFrameStudentPanel(m_container);
    tile->setObjectName(QStringLiteral("frameStudent_") + QString::number(sequence));
    SetElementTag(tile, sequence);
    tile->onCheck = [this](QObject* sender) {
        if (selectionCounter)
            selectionCounter(sender);
    };
    tile->setStudent(name, code, classNo);
    connect(tile, &TFrameStudentPanel::tileClicked, this, &TStudentBoard::EvaluateTile);
    const QString photoPath =
        sequence > 0 && !photoFile.isEmpty()
            ? QStringList{GetSchoolId(), classKey.value(0), classKey.value(1), classKey.value(2), photoFile}
                  .join(QLatin1Char('\\'))
            : QString();
    SetElementHint(tile->ImageStudent, photoPath);
    switch (m_host.boardMode()) {
    case 2:
        tile->ShowSelectionView();
        break;
    case 1:
        tile->ShowAttendanceView();
        break;
    default:
        tile->ShowNormalView(m_dm.settings.showScore);
        break;
    }
    SetElementTag(tile->ImageStudent, sex == QStringLiteral("女") ? 1 : 0);
    tile->SetScores(praise, improvement);
    tile->ApplyScoreDisplay(m_dm.settings.showScore);
    if (sequence > 0)
        m_dm.LoadStudentPhoto(tile->ImageStudent);
    else
        (void)m_dm.LoadStyleImage(QStringLiteral("Class"), tile->ImageStudent);
    tile->show();
    m_tiles.append(tile);
    return tile;
}

void TStudentBoard::LayoutBoard(int w, int h)
{
    ScrollBoxStudents->verticalScrollBar()->setValue(0);
    QList<bool> visible;
    QList<QWidget*> ordered;
    visible.reserve(m_order.size());
    for (const layoutrules::BoardPair& pair : std::as_const(m_order)) {
        QWidget* tile = m_tiles.value(pair.index);
        ordered.append(tile);
        visible.append(tile && !tile->isHidden());
    }
    const QList<QPoint> positions = layoutrules::boardPositions(visible, ScrollBoxStudents->width(), w, h);
    int bottom = 0;
    for (int i = 0; i < ordered.size(); ++i) {
        if (!visible[i])
            continue;
        ordered[i]->move(positions[i]);
        bottom = std::max(bottom, positions[i].y() + ordered[i]->height());
    }
    m_container->resize(ScrollBoxStudents->width(), bottom + 20);
    m_laidOutWidth = ScrollBoxStudents->width();
}

void TStudentBoard::relayout()
{
    if (m_groupView)
        LayoutBoard(200, 130);
    else
        LayoutBoard(imageSize(), imageSize());
}

void TStudentBoard::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeBarButtons(window()->width());
}

bool TStudentBoard::eventFilter(QObject* watched, QEvent* event)
{
    if ((event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent) &&
        watched->parent() == pnlStudentButton && m_titleBarWidth > 0)
        placeBarButtons(m_titleBarWidth);
    // The board follows a change of its width (the window is resized, the filter panel opens).
    if (watched == ScrollBoxStudents && event->type() == QEvent::Resize && !m_tiles.isEmpty() &&
        !m_building && ScrollBoxStudents->width() != m_laidOutWidth)
        relayout();
    return QWidget::eventFilter(watched, event);
}

void TStudentBoard::scrollByWheel(int delta, QWidget* under)
{
    // The letter filter panel scrolls itself when the pointer is over it.
    const bool overPanel =
        under && !pnlSearch->isHidden() && (under == pnlSearch || pnlSearch->isAncestorOf(under));
    QScrollBar* bar = (overPanel ? ScrollBoxSearch : ScrollBoxStudents)->verticalScrollBar();
    bar->setValue(bar->value() + (delta < 0 ? bar->singleStep() : -bar->singleStep()));
}

// ---- order, size, filter, photos ---------------------------------------------------------------------

void TStudentBoard::SortBoard(int order)
{
    ShowWaiting(window(), QStringLiteral("正在对数据进行排序......"));
    auto hide = qScopeGuard([] { HideWait(); });
    // The score orders rank the board's name order by the points: equal points keep that order,
    // whatever order the server sent the score rows in (it sends them by student code).
    static const char* const scoreFields[] = {nullptr, "TotalScore", "BYScore", "PPScore"};
    const bool scoreOrder = order >= 1 && order <= 3;
    // Needs-improvement points are negative: the most negative first.
    const bool descending = order != 3;
    auto valuesOf = [&](RecordSet& rows, const char16_t* codeField) {
        QHash<QString, qint64> values;
        if (!rows.isActive() || rows.isEmpty())
            return values;
        for (rows.first(); !rows.eof(); rows.next())
            values.insert(rows.asString(codeField), rows.asInteger(QString::fromLatin1(scoreFields[order])));
        return values;
    };
    QStringList codes;
    if (!m_groupView) {
        RecordSet& students = m_dm.cdsStudents;
        RecordSet& scores = m_dm.cdsDPScore;
        const bool haveScores = scores.isActive() && !scores.isEmpty();
        if (order == 0) {
            SortRecordSet(students, QStringLiteral("sNo"), false);
            (void)scores.setIndexFieldNames(QStringLiteral("StudentCode"));
        } else if (order == 4) {
            SortRecordSet(students, QStringLiteral("iClassNo"), false);
            (void)scores.setIndexFieldNames(QStringLiteral("StudentCode"));
        } else if (scoreOrder && haveScores) {
            SortRecordSet(scores, QLatin1String(scoreFields[order]), descending);
        }
        // The students' order: the name key (or the class number after "按座号").
        if (students.isActive()) {
            for (students.first(); !students.eof(); students.next())
                codes.append(students.asString(u"sCode"));
        }
        if (scoreOrder)
            codes = layoutrules::rankedCodes(codes, valuesOf(scores, u"StudentCode"), descending);
    } else {
        RecordSet& groups = m_dm.cdsGroupInfo;
        if (groups.isActive() && order >= 0 && order <= 3) {
            SortRecordSet(groups, QStringLiteral("GroupName"), false);
            for (groups.first(); !groups.eof(); groups.next())
                codes.append(groups.asString(u"ID"));
            if (scoreOrder) {
                codes = layoutrules::rankedCodes(codes, valuesOf(groups, u"ID"), descending);
                SortRecordSet(groups, QLatin1String(scoreFields[order]), descending);
            }
        }
    }
    layoutrules::reorderBoard(m_order, codes);
    relayout();
}

void TStudentBoard::ApplyImageSize(QAction* item)
{
    if (!item)
        return;
    const int newSize = item->data().toInt();
    const int oldSize = imageSize();
    if (newSize != oldSize && newSize > 0) {
        const QString caption = item->text();
        const int namePoints = caption == QStringLiteral("小")   ? 10
                               : caption == QStringLiteral("大") ? 14
                                                                 : 12;
        for (QWidget* tile : std::as_const(m_tiles)) {
            if (auto* student = qobject_cast<TFrameStudentPanel*>(tile))
                student->scaleTo(newSize, namePoints);
        }
        btnImageSize->setText(QStringLiteral("头像大小 (%1)").arg(caption));
        SetElementTag(btnImageSize, newSize);
        (void)m_dm.WriteUserConfig(dpconst::kUserImageSize,
                                   QString::number(newSize) + QLatin1Char(',') + caption);
    }
    LayoutBoard(newSize, newSize);
}

TBitmapButton* TStudentBoard::addFilterButton(const QString& caption, const QString& hint, bool letter)
{
    auto* button = new TBitmapButton(m_searchContainer);
    button->setObjectName(QStringLiteral("btnFilter_") + QString::number(m_filterButtons.size()));
    button->setText(caption);
    SetElementHint(button, hint);
    button->setProperty(kFilterLetterProperty, letter);
    button->setFaces(QStringLiteral(":/BMP/ButtonFilterUnCheck"), QStringLiteral(":/BMP/ButtonFilterCheck"),
                     QStringLiteral(":/BMP/ButtonFilterCheck"));
    button->setCaptionColor(dpstyle::kTitleColor);
    button->setFont(dpstyle::songFont(dpstyle::pointsToPixels(11)));
    button->setCheckable(true);
    button->setFixedSize(32, 32);
    m_filterGroup->addButton(button);
    connect(button, &QAbstractButton::clicked, this, [this, button] { FilterBoard(button); });
    button->show();
    m_filterButtons.append(button);
    return button;
}

void TStudentBoard::clearFilterButtons()
{
    for (TBitmapButton* button : std::as_const(m_filterButtons)) {
        m_filterGroup->removeButton(button);
        button->hide();
        button->deleteLater();
    }
    m_filterButtons.clear();
}

TBitmapButton* TStudentBoard::allFilterButton() const
{
    return m_filterButtons.value(0);
}

void TStudentBoard::LayoutFilterButtons()
{
    ScrollBoxSearch->verticalScrollBar()->setValue(0);
    if (m_filterButtons.isEmpty())
        return;
    m_filterButtons.first()->move(layoutrules::kAllButtonPosition);
    QList<layoutrules::FilterButton> kinds;
    for (qsizetype i = 1; i < m_filterButtons.size(); ++i)
        kinds.append(
            {m_filterButtons[i]->property(kFilterLetterProperty).toBool(), ElementHint(m_filterButtons[i])});
    const QList<QPoint> positions = layoutrules::filterButtonPositions(kinds);
    int bottom = 42;
    for (qsizetype i = 1; i < m_filterButtons.size(); ++i) {
        m_filterButtons[i]->move(positions[i - 1]);
        bottom = std::max(bottom, positions[i - 1].y() + 32);
    }
    m_searchContainer->resize(ScrollBoxSearch->viewport()->width(), bottom + 10);
}

void TStudentBoard::FilterBoard(TBitmapButton* button)
{
    if (!button)
        return;
    const QString caption = button->text();
    const bool letter = caption == ElementHint(button);
    for (qsizetype i = 1; i < m_tiles.size(); ++i) {
        auto* tile = qobject_cast<TFrameStudentPanel*>(m_tiles[i]);
        if (!tile)
            continue;
        if (caption == QStringLiteral("全")) {
            tile->show();
            continue;
        }
        QString c = firstCharacter(tile->LabelStudentName->text());
        if (letter)
            c = m_dm.PinyinInitial(c).toUpper();
        tile->setVisible(c == caption);
    }
    LayoutBoard(imageSize(), imageSize());
}

void TStudentBoard::hideFilterPanel()
{
    pnlSearch->hide();
    TBitmapButton* all = allFilterButton();
    if (all && !all->isChecked()) {
        all->setChecked(true);
        FilterBoard(all);
    }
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
    LayoutFilterButtons();
    LayoutBoard(imageSize(), imageSize());
}

void TStudentBoard::RefreshPhotos()
{
    const QStringList key = classKeyParts();
    if (key.size() < 3)
        return;
    m_photos->stop();
    m_dm.DownloadPhotos(key[0], key[1], key[2]);
    // Every tile on screen takes its photo from the cache now, not at the next rebuild.
    for (QWidget* tile : std::as_const(m_tiles)) {
        auto* student = qobject_cast<TFrameStudentPanel*>(tile);
        if (student && !ElementHint(student->ImageStudent).isEmpty()) {
            m_dm.LoadStudentPhoto(student->ImageStudent);
            student->ImageStudent->update();
        }
    }
    m_container->update();
}

namespace {

// A photo hint from the board: school, year, grade, class and a plain file name. Anything else
// (a file name with a path in it) would put a file outside the photo cache.
bool isCachablePhotoHint(const QString& hint)
{
    const QStringList parts = hint.split(QLatin1Char('\\'));
    if (parts.size() != 5)
        return false;
    for (const QString& part : parts) {
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String("..") ||
            part.contains(QLatin1Char('/')) || part.contains(QLatin1Char(':')))
            return false;
    }
    return true;
}

} // namespace

void TStudentBoard::FetchMissingPhotos()
{
    if (m_groupView || m_building)
        return;
    const QString cache = GetAppPath() + appconst::kUserDataDir + QLatin1Char('/');
    QList<TPhotoFetcher::Photo> missing;
    QSet<QString> seen;
    for (QWidget* tile : std::as_const(m_tiles)) {
        auto* student = qobject_cast<TFrameStudentPanel*>(tile);
        const QString hint = student ? ElementHint(student->ImageStudent) : QString();
        if (!isCachablePhotoHint(hint) || seen.contains(hint))
            continue;
        seen.insert(hint);
        const QString path = cache + QString(hint).replace(QLatin1Char('\\'), QLatin1Char('/'));
        if (QFileInfo::exists(path))
            continue;
        missing.append({QStringLiteral("StudentPics\\") + hint.section(QLatin1Char('\\'), 0, 0) +
                            QStringLiteral("\\0\\") + hint.section(QLatin1Char('\\'), -1),
                        path, hint});
    }
    if (missing.isEmpty())
        return;
    // The library's file object names the server; the worker opens its own connection to it.
    TPhotoFetcher::Server server;
    {
        const RemoteConnection& files = RemoteSysQry();
        server = {files.host(), files.port(), files.objectName(), GetSessionToken(), files.tls()};
        RemoteSysQryClose();
    }
    m_photos->fetch(server, missing);
}

void TStudentBoard::photoArrived(const QString& hint)
{
    for (QWidget* tile : std::as_const(m_tiles)) {
        auto* student = qobject_cast<TFrameStudentPanel*>(tile);
        if (student && ElementHint(student->ImageStudent) == hint)
            m_dm.LoadStudentPhoto(student->ImageStudent);
    }
}

void TStudentBoard::applyScoreDisplay(int scoreDisplay)
{
    for (QWidget* tile : std::as_const(m_tiles)) {
        if (auto* student = qobject_cast<TFrameStudentPanel*>(tile))
            student->ApplyScoreDisplay(scoreDisplay);
    }
}

void TStudentBoard::EvaluateTile(TFrameStudentPanel* tile)
{
    if (tile && evaluateTileHandler)
        evaluateTileHandler(tile);
}

TFrameStudentPanel* TStudentBoard::studentTile(const QString& code) const
{
    for (QWidget* tile : m_tiles) {
        auto* student = qobject_cast<TFrameStudentPanel*>(tile);
        if (student && student->studentCode() == code)
            return student;
    }
    return nullptr;
}

TFrameStudentPanel* TStudentBoard::wholeClassTile() const
{
    return m_tiles.isEmpty() ? nullptr : qobject_cast<TFrameStudentPanel*>(m_tiles.first());
}

TFrameGroupPanel* TStudentBoard::groupTile(const QString& groupId) const
{
    for (QWidget* tile : m_tiles) {
        auto* group = qobject_cast<TFrameGroupPanel*>(tile);
        if (group && group->groupId() == groupId)
            return group;
    }
    return nullptr;
}
