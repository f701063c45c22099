/*
 * Keeps an always-open ranking window of the open class's students or groups, fed only from the
 * main data module's record sets. Open() or the first show builds one Entry and one panel per
 * record. rank() orders the entries by score into m_ranked, and placePanels() stacks the panels in
 * that order and assigns medal levels. Events from the main window either update one entry or
 * rebuild everything. Clicks and view switches go back to the main window through sendToMain().
 * The title label drags the frameless window, and the bottom grip resizes it.
 */
#include "ufrmScoreOrder.h"

#include "uConstDP.h"
#include "uDM.h"
#include "uFrameOrderPanel.h"
#include "ufrmMessage.h"
#include "uPubType.h"
#include "uWindowMessages.h"
#include "uWindowPieces.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>

namespace {

// A single honour roll is shared through this function-local QPointer. It reads null once the
// widget is deleted, for example together with its owning main window, so HonourRollWindow() and
// ShowHonourRoll() never see a dangling pointer.
QPointer<TfrmScoreOrder>& rollWindow()
{
    static QPointer<TfrmScoreOrder> window;
    return window;
}

constexpr int kButtonRowHeight = 40;
constexpr int kOptionRowHeight = 24;

QString modeButtonStyle()
{
    return QStringLiteral("QPushButton { color: white; background: rgba(255, 255, 255, 30);"
                          " border: 1px solid rgba(255, 255, 255, 150); border-radius: 4px; }"
                          "QPushButton:hover { background: rgba(255, 255, 255, 70); }"
                          "QPushButton:pressed { background: rgba(0, 0, 0, 40); }"
                          "QPushButton:checked { color: %1; background: white; border-color: white; }")
        .arg(dpstyle::css(dpstyle::kTitleColor));
}

} // namespace

TfrmScoreOrder::TfrmScoreOrder(Tdm& dm, QWidget* owner)
    : QWidget(owner, Qt::Window | Qt::FramelessWindowHint)
    , m_dm(dm)
{
    setObjectName(QStringLiteral("frmScoreOrder"));
    setWindowTitle(dpmsg::kHonourRollCaption);
    setFont(dpstyle::songFont(12));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, dpstyle::kTitleColor);
    setPalette(pal);
    // Title, option row, button row and grip, plus 84 px so that some of the list always stays
    // visible.
    setMinimumHeight(kTitleHeight + kOptionRowHeight + kButtonRowHeight + kGripHeight + 84);

    imgTitle = new QLabel(this);
    imgTitle->setObjectName(QStringLiteral("imgTitle"));
    imgTitle->setScaledContents(true);
    imgTitle->setPixmap(dpstyle::stylePixmap(QStringLiteral(":/PNG/OrderBG")));
    imgTitle->setCursor(Qt::SizeAllCursor);
    // The title image is filtered so that it drags the frameless window (see eventFilter).
    imgTitle->installEventFilter(this);

    ScrollBoxOrder = new QScrollArea(this);
    ScrollBoxOrder->setObjectName(QStringLiteral("ScrollBoxOrder"));
    ScrollBoxOrder->setFrameShape(QFrame::NoFrame);
    ScrollBoxOrder->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ScrollBoxOrder->viewport()->setAutoFillBackground(true);
    QPalette page = ScrollBoxOrder->viewport()->palette();
    page.setColor(QPalette::Window, dpstyle::kPageColor);
    ScrollBoxOrder->viewport()->setPalette(page);
    // The viewport is filtered so that a wheel turn anywhere over the list is handled by event()
    // as one panel step.
    ScrollBoxOrder->viewport()->installEventFilter(this);
    // event() moves the list by singleStep, so one wheel notch scrolls exactly one entry panel.
    ScrollBoxOrder->verticalScrollBar()->setSingleStep(TFrameOrderPanel::kHeight);
    m_list = new QWidget;
    m_list->setObjectName(QStringLiteral("ScrollBoxOrderContent"));
    m_list->setAutoFillBackground(true);
    m_list->setPalette(page);
    ScrollBoxOrder->setWidget(m_list);

    pnlBottom = new QWidget(this);
    pnlBottom->setObjectName(QStringLiteral("pnlBottom"));
    pnlBottom->setAttribute(Qt::WA_StyledBackground);
    pnlBottom->setStyleSheet(
        QStringLiteral("#pnlBottom { background: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1,"
                       " stop: 0 %1, stop: 1 rgb(0, 128, 255)); }")
            .arg(dpstyle::css(dpstyle::kTitleColor)));
    const auto makeButton = [this](const char* name, const QString& caption) {
        auto* button = new QPushButton(caption, pnlBottom);
        button->setObjectName(QLatin1String(name));
        button->setFont(dpstyle::songFont(dpstyle::pointsToPixels(11)));
        button->setCursor(Qt::PointingHandCursor);
        button->setFocusPolicy(Qt::NoFocus);
        button->setStyleSheet(modeButtonStyle());
        return button;
    };
    btnStudent = makeButton("btnStudent", QStringLiteral("学生"));
    btnGroup = makeButton("btnGroup", QStringLiteral("分组"));
    btnHide = makeButton("btnHide", QStringLiteral("隐藏"));
    // The two view buttons act as a radio pair; btnHide is a plain push button.
    for (QPushButton* button : {btnStudent, btnGroup}) {
        button->setCheckable(true);
        button->setAutoExclusive(true);
    }
    btnStudent->setChecked(true);
    // clicked fires only for user clicks, not for setChecked(), so setModeButton() never triggers
    // SwitchMode() or its message to the main window.
    connect(btnStudent, &QPushButton::clicked, this, [this] { SwitchMode(false); });
    connect(btnGroup, &QPushButton::clicked, this, [this] { SwitchMode(true); });
    connect(btnHide, &QPushButton::clicked, this, &TfrmScoreOrder::HideRoll);

    cbHideNegative = new QCheckBox(QStringLiteral("不显示负分"), pnlBottom);
    cbHideNegative->setObjectName(QStringLiteral("cbHideNegative"));
    cbHideNegative->setFont(dpstyle::songFont(dpstyle::pointsToPixels(10)));
    cbHideNegative->setCursor(Qt::PointingHandCursor);
    cbHideNegative->setFocusPolicy(Qt::NoFocus);
    cbHideNegative->setStyleSheet(
        QStringLiteral("QCheckBox { color: white; background: transparent; spacing: 6px; }"
                       "QCheckBox::indicator { width: 14px; height: 14px; border: 1px solid white;"
                       " border-radius: 3px; background: rgba(255, 255, 255, 40); }"
                       "QCheckBox::indicator:hover { background: rgba(255, 255, 255, 90); }"
                       "QCheckBox::indicator:checked { background: white; image: url(:/PNG/CheckMark); }"));
    cbHideNegative->setToolTip(QStringLiteral("需改进的学生或小组不在光荣榜上出现"));
    // Only the stored text "1" checks the box; a missing or different value leaves negatives
    // shown.
    cbHideNegative->setChecked(m_dm.ReadUserConfig(dpconst::kUserOrderHideNegative) == QLatin1String("1"));
    connect(cbHideNegative, &QCheckBox::toggled, this, [this](bool on) {
        // Kept per user; a failure to store it only loses the choice for the next run.
        (void)m_dm.WriteUserConfig(dpconst::kUserOrderHideNegative,
                                   on ? QStringLiteral("1") : QStringLiteral("0"));
        // Ranks do not change; only which panels take a slot, so re-placing is enough.
        placePanels();
    });

    pnlGrip = new QWidget(this);
    pnlGrip->setObjectName(QStringLiteral("pnlGrip"));
    pnlGrip->setAttribute(Qt::WA_StyledBackground);
    pnlGrip->setStyleSheet(QStringLiteral("#pnlGrip { background: rgb(0, 128, 255); }"));
    pnlGrip->setCursor(Qt::SizeVerCursor);
    pnlGrip->installEventFilter(this);

    // The height is provisional; Open() sets it to the main window's height.
    resize(kWidth, 600);
}

TfrmScoreOrder::~TfrmScoreOrder() = default;

bool TfrmScoreOrder::groupMode() const
{
    return btnGroup->isChecked();
}

bool TfrmScoreOrder::hideNegative() const
{
    return cbHideNegative->isChecked();
}

void TfrmScoreOrder::setHideNegative(bool hide)
{
    cbHideNegative->setChecked(hide);
}

// Checking one auto-exclusive button unchecks the other without emitting clicked.
void TfrmScoreOrder::setModeButton(bool groups)
{
    (groups ? btnGroup : btnStudent)->setChecked(true);
}

// Linear search over the entries; returns null for a key that is not listed.
TFrameOrderPanel* TfrmScoreOrder::panelOf(const QString& key) const
{
    for (const Entry& entry : m_entries) {
        if (entry.key == key)
            return m_panels.value(entry.panel);
    }
    return nullptr;
}

// Walks the active record set and leaves its cursor at the end. An inactive set gives an empty
// list.
QStringList TfrmScoreOrder::currentKeys()
{
    QStringList keys;
    RecordSet& rows = groupMode() ? m_dm.cdsGroupInfo : m_dm.cdsStudents;
    if (!rows.isActive())
        return keys;
    const auto field = groupMode() ? u"ID" : u"sCode";
    for (rows.first(); !rows.eof(); rows.next())
        keys.append(rows.asString(field));
    return keys;
}

// Both lists are sorted before comparing, so a changed order alone is not stale, while an added,
// removed or different key is.
bool TfrmScoreOrder::stale()
{
    // The board sorts the record sets for its own order; only who is listed counts here.
    QStringList shown;
    for (const Entry& entry : std::as_const(m_entries))
        shown.append(entry.key);
    QStringList current = currentKeys();
    shown.sort();
    current.sort();
    return shown != current;
}

void TfrmScoreOrder::Open(bool groups)
{
    // Taken before setModeButton() changes the checked state that groupMode() reads.
    const bool switched = groups != groupMode();
    setModeButton(groups);
    // A roll that is open already follows the board at once when it shows the other view or
    // another class.
    if (isVisible() && (switched || stale()))
        Rebuild();
    show();
    raise();
    const QScreen* screen = QGuiApplication::primaryScreen();
    // 1280 x 800 stands in only when no primary screen is reported.
    const QRect area = screen ? screen->geometry() : QRect(0, 0, 1280, 800);
    // The main window goes to the left screen edge, and the roll takes its top and height so that
    // both stand side by side.
    if (QWidget* main = FindMainWindow()) {
        main->move(0, main->y());
        setGeometry(x(), main->y(), kWidth, main->height());
    }
    dpstyle::roundWidget(this, 8);
    // The right edge of the primary screen, 1 px in.
    move(area.width() - width() - 1, y());
}

void TfrmScoreOrder::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The first show after creation or after HideRoll() builds from the current record sets; a
    // later show keeps the entries.
    if (!m_built) {
        Rebuild();
        m_built = true;
    }
}

void TfrmScoreOrder::HideRoll()
{
    hide();
    // Clearing the mark makes the next showEvent() rebuild, so a roll hidden while the class
    // changed does not come back outdated.
    m_built = false;
}

void TfrmScoreOrder::clearEntries()
{
    // Cleared first, because the panel it points to is about to go.
    m_hover = nullptr;
    m_entries.clear();
    m_ranked.clear();
    for (TFrameOrderPanel* panel : std::as_const(m_panels)) {
        panel->hide();
        // Later: a click on an entry may be what started this.
        panel->deleteLater();
    }
    m_panels.clear();
}

// Order matters: rank() needs the new entries, and placePanels() reads m_ranked from rank().
void TfrmScoreOrder::Rebuild()
{
    // Counts full rebuilds only; UpdateEntry() leaves it alone.
    ++m_rebuilds;
    clearEntries();
    if (groupMode())
        buildGroups();
    else
        buildStudents();
    rank();
    placePanels();
}

void TfrmScoreOrder::SwitchMode(bool groups)
{
    setModeButton(groups);
    Rebuild();
    // wParam 1 means groups, 0 means students. kSyncView carries no key, and sendToMain() passes 0
    // for it.
    sendToMain(dpmsg::kSyncView, groups ? 1 : 0, QString());
}

// Moves the cdsDPScore cursor to the student's row. BYScore 5 and PPScore 2 give 7. Without an
// active set or a matching row the result is 0 and *hasRow is false.
int TfrmScoreOrder::studentScore(const QString& code, bool* hasRow)
{
    RecordSet& scores = m_dm.cdsDPScore;
    // The total is read as praise plus needs-improvement; writing totals back into the record set
    // would accept score changes that still wait to be sent.
    const bool found = scores.isActive() && scores.locate(QStringLiteral("StudentCode"), {code});
    if (hasRow)
        *hasRow = found;
    return found ? int(scores.asInteger(u"BYScore") + scores.asInteger(u"PPScore")) : 0;
}

// An unknown group, or an inactive set, scores 0. Other rules take the total that SumGroupScore()
// computes from the members.
int TfrmScoreOrder::groupScore(const QString& groupId)
{
    RecordSet& groups = m_dm.cdsGroupInfo;
    if (!groups.isActive() || !groups.locate(QStringLiteral("ID"), {groupId}))
        return 0;
    // Under the rule "groups and students are scored separately" a group's points are its own; the
    // members' sum would overwrite them.
    if (m_dm.settings.groupRule == 1)
        return int(groups.asInteger(u"BYScore") + groups.asInteger(u"PPScore"));
    return m_dm.SumGroupScore(groupId).total();
}

void TfrmScoreOrder::buildStudents()
{
    RecordSet& students = m_dm.cdsStudents;
    if (!students.isActive())
        return;
    // Equal totals keep the order of the score record set; students without a row follow.
    QHash<QString, int> scoreOrder;
    // Maps each student code to its position in the score set, used as the tie order.
    if (RecordSet& scores = m_dm.cdsDPScore; scores.isActive()) {
        int position = 0;
        for (scores.first(); !scores.eof(); scores.next())
            scoreOrder.insert(scores.asString(u"StudentCode"), position++);
    }
    // Codes and names are copied in one pass, so the per-student work below does not rely on the
    // student set's cursor.
    QList<std::pair<QString, QString>> rows;
    for (students.first(); !students.eof(); students.next())
        rows.append({students.asString(u"sCode"), students.asString(u"sName")});
    for (const auto& [code, name] : std::as_const(rows)) {
        Entry entry;
        entry.key = code;
        entry.panel = int(m_panels.size());
        entry.score = studentScore(code, &entry.ranked);
        // Students without a score row get scoreOrder.size() plus their running index, which is
        // past every score position. With 30 score rows, the third entry without a row gets 32.
        entry.order = entry.ranked ? scoreOrder.value(code) : int(scoreOrder.size() + m_entries.size());
        auto* panel = new TFrameOrderPanel(m_list);
        panel->setObjectName(QStringLiteral("frameOrder_") + QString::number(entry.panel));
        // The tag is the panel's index in m_panels, the same value stored in entry.panel.
        SetElementTag(panel, entry.panel);
        panel->setEntry(code, name);
        panel->setScoreText(OrderScoreText(entry.score));
        panel->installEventFilter(this);
        connect(panel, &TFrameOrderPanel::clicked, this, &TfrmScoreOrder::entryClicked);
        connect(panel, &TFrameOrderPanel::hovered, this, &TfrmScoreOrder::hover);
        m_panels.append(panel);
        m_entries.append(entry);
    }
}

void TfrmScoreOrder::buildGroups()
{
    RecordSet& groups = m_dm.cdsGroupInfo;
    if (!groups.isActive())
        return;
    QList<std::pair<QString, QString>> rows;
    for (groups.first(); !groups.eof(); groups.next())
        rows.append({groups.asString(u"ID"), groups.asString(u"GroupName")});
    for (const auto& [id, name] : std::as_const(rows)) {
        Entry entry;
        entry.key = id;
        entry.panel = int(m_panels.size());
        entry.score = groupScore(id);
        // Groups tie in their record-set order, and every group is ranked.
        entry.order = entry.panel;
        entry.ranked = true;
        auto* panel = new TFrameOrderPanel(m_list);
        panel->setObjectName(QStringLiteral("frameOrder_") + QString::number(entry.panel));
        SetElementTag(panel, entry.panel);
        panel->setEntry(id, name);
        panel->setScoreText(OrderScoreText(entry.score));
        panel->installEventFilter(this);
        connect(panel, &TFrameOrderPanel::clicked, this, &TfrmScoreOrder::entryClicked);
        connect(panel, &TFrameOrderPanel::hovered, this, &TfrmScoreOrder::hover);
        m_panels.append(panel);
        m_entries.append(entry);
    }
}

// Keys not listed (another class or view) are ignored. The panel set stays the same; only the
// score, the ranks and the positions change.
void TfrmScoreOrder::UpdateEntry(const QString& key)
{
    const auto it =
        std::find_if(m_entries.begin(), m_entries.end(), [&](const Entry& e) { return e.key == key; });
    if (it == m_entries.end())
        return;
    if (groupMode()) {
        it->score = groupScore(key);
    } else {
        bool hasRow = false;
        it->score = studentScore(key, &hasRow);
        if (hasRow && !it->ranked) {
            it->ranked = true;
            // With 40 entries, a student at panel 5 whose first score row just appeared gets order
            // 45.
            it->order = int(m_entries.size()) + it->panel; // new rows sort after the known ones
        }
    }
    m_panels.value(it->panel)->setScoreText(OrderScoreText(it->score));
    rank();
    placePanels();
}

// Pointers into m_entries stay valid because the list is not changed while sorting. Ties go to
// students with a score row, then to the lower order. Of two students at 0, the one with a row
// comes first.
void TfrmScoreOrder::rank()
{
    QList<const Entry*> order;
    for (const Entry& entry : std::as_const(m_entries))
        order.append(&entry);
    // Higher totals first; a student without a score row ranks by 0 like everybody with 0.
    std::stable_sort(order.begin(), order.end(), [](const Entry* a, const Entry* b) {
        if (a->score != b->score)
            return a->score > b->score;
        if (a->ranked != b->ranked)
            return a->ranked;
        return a->order < b->order;
    });
    m_ranked.clear();
    for (const Entry* entry : std::as_const(order))
        m_ranked.append(entry->key);
}

void TfrmScoreOrder::placePanels()
{
    // Every placement starts the list at the top again.
    ScrollBoxOrder->verticalScrollBar()->setValue(0);
    QHash<QString, const Entry*> byKey;
    for (const Entry& entry : std::as_const(m_entries))
        byKey.insert(entry.key, &entry);
    const bool hideBelowZero = hideNegative();
    int level = 0;
    int position = 0;
    QString lastText;
    // Only shown panels take a slot, so positions stay contiguous when negatives are hidden.
    for (const QString& key : std::as_const(m_ranked)) {
        const Entry* entry = byKey.value(key);
        TFrameOrderPanel* panel = m_panels.value(entry->panel);
        if (hideBelowZero && entry->score < 0) {
            panel->hide();
            continue;
        }
        panel->move(0, TFrameOrderPanel::kHeight * position++);
        const QString text = panel->scoreText();
        // Dense levels: equal score texts share a medal.
        if (text != lastText) {
            if (!lastText.isEmpty())
                ++level;
            lastText = text;
        }
        panel->setMedal(level);
        panel->show();
    }
    // The content height is the number of shown panels times the panel height; it is 0 when every
    // entry is hidden.
    m_list->resize(TFrameOrderPanel::kWidth, TFrameOrderPanel::kHeight * position);
}

// At most one panel is highlighted. m_hover is a QPointer, so a panel deleted by clearEntries()
// reads as null here.
void TfrmScoreOrder::hover(TFrameOrderPanel* panel)
{
    if (m_hover == panel)
        return;
    if (m_hover)
        m_hover->setHighlighted(false);
    m_hover = panel;
    panel->setHighlighted(true);
}

void TfrmScoreOrder::entryClicked(TFrameOrderPanel* panel)
{
    // Tells the main window which view the key belongs to, so it opens the matching tile.
    sendToMain(dpmsg::kOpenTarget, groupMode() ? 1 : 0, panel->key());
}

// Does nothing when no main window is found. The record points into text, which lives until
// sendEvent() returns; sendEvent() is synchronous, so the main window reads the key within this
// call. length counts the terminating null that c_str() provides.
void TfrmScoreOrder::sendToMain(int message, qintptr wParam, const QString& key)
{
    QWidget* main = FindMainWindow();
    if (!main)
        return;
    const std::u16string text = key.toStdU16String();
    dpmsg::TCodeRecord record;
    record.length = qint32(text.size() + 1);
    record.text = text.c_str();
    dpmsg::TWindowMessage event(message, wParam,
                                message == dpmsg::kSyncView ? 0 : reinterpret_cast<qintptr>(&record));
    QCoreApplication::sendEvent(main, &event);
}

bool TfrmScoreOrder::event(QEvent* event)
{
    const int type = int(event->type());
    // Both message types are consumed here, even malformed ones, so they never reach
    // QWidget::event().
    if (type == dpmsg::kTargetEvaluated || type == dpmsg::kSyncView) {
        auto* message = dynamic_cast<dpmsg::TWindowMessage*>(event);
        if (!message)
            return true;
        if (type == dpmsg::kTargetEvaluated) {
            // An evaluation for the other view is not this roll's concern. "ALL" rebuilds
            // everything, and any other key updates a single entry.
            if (message->wParam() != (groupMode() ? 1 : 0))
                return true;
            const QString key = message->codeText();
            if (key == QLatin1String("ALL"))
                Rebuild();
            else
                UpdateEntry(key);
        } else if (message->wParam() == 0 && !btnStudent->isChecked()) {
            // setModeButton() plus Rebuild() rather than SwitchMode(), so the view change is not
            // echoed back to the main window.
            setModeButton(false);
            Rebuild();
        } else if (message->wParam() == 1 && !btnGroup->isChecked()) {
            setModeButton(true);
            Rebuild();
        } else if (m_built && stale()) {
            // The board was built anew for another class (or new groups) in the same view.
            Rebuild();
        }
        return true;
    }
    if (event->type() == QEvent::Wheel) {
        // One panel per wheel event whatever the delta's size. A negative delta, turning towards
        // the user, scrolls down.
        const int delta = static_cast<QWheelEvent*>(event)->angleDelta().y();
        QScrollBar* bar = ScrollBoxOrder->verticalScrollBar();
        bar->setValue(bar->value() + (delta < 0 ? bar->singleStep() : -bar->singleStep()));
        return true;
    }
    return QWidget::event(event);
}

bool TfrmScoreOrder::eventFilter(QObject* watched, QEvent* event)
{
    // Wheel events from the list and its panels go to event(); over the title and the grip they
    // pass on.
    if (event->type() == QEvent::Wheel && watched != imgTitle && watched != pnlGrip) {
        // One line a turn, wherever the pointer is over the list.
        return this->event(event);
    }
    if (watched == imgTitle) {
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::LeftButton) {
                m_dragging = true;
                // The offset between the pointer and the window origin stays fixed while moving,
                // so the window does not jump to the pointer.
                m_dragOffset = mouse->globalPosition().toPoint() - pos();
            }
            return true;
        }
        case QEvent::MouseMove:
            if (m_dragging)
                move(static_cast<QMouseEvent*>(event)->globalPosition().toPoint() - m_dragOffset);
            return true;
        case QEvent::MouseButtonRelease:
            m_dragging = false;
            return true;
        default:
            break;
        }
    } else if (watched == pnlGrip) {
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::LeftButton) {
                m_sizing = true;
                m_sized = false;
                // Only the vertical travel counts; the height changes once, on release.
                m_sizeStartY = m_sizeLastY = int(mouse->globalPosition().y());
            }
            return true;
        }
        case QEvent::MouseMove:
            if (m_sizing) {
                m_sized = true;
                m_sizeLastY = int(static_cast<QMouseEvent*>(event)->globalPosition().y());
            }
            return true;
        case QEvent::MouseButtonRelease:
            if (m_sizing && m_sized && m_sizeLastY != m_sizeStartY)
                resize(width(), std::max(minimumHeight(), height() + m_sizeLastY - m_sizeStartY));
            m_sizing = false;
            dpstyle::roundWidget(this, 8);
            return true;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TfrmScoreOrder::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutParts();
    dpstyle::roundWidget(this, 8);
}

void TfrmScoreOrder::layoutParts()
{
    const int w = width();
    // Title at the top and grip at the bottom, the bottom panel above the grip, and the scroll
    // area filling the space between.
    const int bottomHeight = kOptionRowHeight + kButtonRowHeight;
    imgTitle->setGeometry(0, 0, w, kTitleHeight);
    pnlGrip->setGeometry(0, height() - kGripHeight, w, kGripHeight);
    pnlBottom->setGeometry(0, height() - kGripHeight - bottomHeight, w, bottomHeight);
    ScrollBoxOrder->setGeometry(0, kTitleHeight, w, pnlBottom->y() - kTitleHeight);
    cbHideNegative->setGeometry(12, 4, w - 24, kOptionRowHeight - 4);
    // Three equal buttons with four 10 px gaps. At kWidth 252 each is 70 px wide, at x 10, 90 and
    // 170.
    const int buttonWidth = (w - 4 * 10) / 3;
    int left = 10;
    for (QPushButton* button : {btnStudent, btnGroup, btnHide}) {
        button->setGeometry(left, kOptionRowHeight + 5, buttonWidth, kButtonRowHeight - 12);
        left += buttonWidth + 10;
    }
}

TfrmScoreOrder* HonourRollWindow()
{
    return rollWindow().data();
}

TfrmScoreOrder* ShowHonourRoll(Tdm& dm, QWidget* mainWindow, bool groups)
{
    QPointer<TfrmScoreOrder>& window = rollWindow();
    // A roll owned by a different main window is not reused. Clearing its caption keeps a lookup
    // by caption from finding it before deleteLater() runs.
    if (window && window->parentWidget() != mainWindow) {
        // Another main window's: it goes, and must not be found by its caption meanwhile.
        window->hide();
        window->setWindowTitle(QString());
        window->deleteLater();
        window = nullptr;
    }
    if (!window)
        window = new TfrmScoreOrder(dm, mainWindow);
    // Open() applies the requested view, shows the roll and places both windows.
    window->Open(groups);
    return window.data();
}
