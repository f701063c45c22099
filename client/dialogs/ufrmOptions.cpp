/*
 * Builds the options dialog: a task tree on the left and a stacked widget of five pages on the
 * right. The number stored under kNumberRole on each tree entry is used directly as a page index.
 * SelectEntry keeps the tree selection, the current page and m_current in step, and rebuilds the
 * tiles of the two item pages from Tdm. The radio buttons and the speed slider first store their
 * value through Tdm::SaveParam; only when that succeeds do they change m_dm.settings. The
 * m_setting* flags stop the page-show refreshes from saving the values they load. Editing or
 * adding an item opens TfrmDPInfoEdit and rebuilds the current page when it reports kSaved.
 */
#include "ufrmOptions.h"

#include "uConstDP.h"
#include "uDM.h"
#include "uFrameDPEditPanel.h"
#include "uFrameTitle.h"
#include "ufrmAlpha.h"
#include "ufrmDPInfoEdit.h"
#include "ufrmMessage.h"
#include "uWindowMessages.h"
#include "uWindowPieces.h"

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QRadioButton>
#include <QScrollArea>
#include <QSlider>
#include <QStackedWidget>
#include <QTreeWidget>

namespace {

// This role holds an entry's page number. The "基本设置" group row has none, so clicking it selects
// nothing.
constexpr int kNumberRole = Qt::UserRole + 1;

QString radioStyle()
{
    const QString highlight = dpstyle::css(dpstyle::kHighlightColor);
    return QStringLiteral("QRadioButton { color: rgb(40, 44, 52); background: transparent; spacing: 8px; }"
                          "QRadioButton:hover { color: %1; }"
                          "QRadioButton::indicator { width: 14px; height: 14px; border-radius: 8px;"
                          " border: 1px solid rgb(150, 160, 175); background: white; }"
                          "QRadioButton::indicator:hover { border-color: %1; }"
                          "QRadioButton::indicator:checked { border: 4px solid %1; width: 8px; height: 8px;"
                          " border-radius: 8px; background: white; }")
        .arg(highlight);
}

// Each scroll area sits under the page heading. Its content is styled through an object-name
// selector, so the white background does not cascade to the tiles inside.
QScrollArea* makeList(QWidget* page, const char* name)
{
    auto* list = new QScrollArea(page);
    list->setObjectName(QLatin1String(name));
    list->setFrameShape(QFrame::NoFrame);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The geometry comes from the page's size, so the page must already be sized; makePage does
    // this before makeList runs.
    list->setGeometry(0, 40, page->width(), page->height() - 40);
    auto* content = new QWidget;
    content->setObjectName(QLatin1String(name) + QStringLiteral("Content"));
    content->setStyleSheet(QStringLiteral("#%1 { background: white; }").arg(content->objectName()));
    list->setWidget(content);
    return list;
}

} // namespace

TfrmOptions::TfrmOptions(Tdm& dm, QWidget* parent)
    : TDPDialog("frmOptions", QStringLiteral("选项设置"), kWidth, kHeight, parent)
    , m_dm(dm)
{
    FrameTitle1->setTitle(QStringLiteral("选项设置"));

    // The task list: the group "基本设置" (always open) with four entries, then "系统设置".
    tvTasks = new QTreeWidget(this);
    tvTasks->setObjectName(QStringLiteral("tvTasks"));
    tvTasks->setGeometry(0, 36, 160, kHeight - 36);
    tvTasks->setHeaderHidden(true);
    tvTasks->setRootIsDecorated(false);
    tvTasks->setItemsExpandable(false);
    tvTasks->setIndentation(18);
    tvTasks->setFocusPolicy(Qt::NoFocus);
    tvTasks->setFont(dpstyle::songFont(14));
    tvTasks->setStyleSheet(
        QStringLiteral(
            "QTreeWidget { background: %1; border: none; border-right: 1px solid %2; padding: 8px 0 0 8px; }"
            "QTreeWidget::item { height: 32px; color: rgb(40, 44, 52); padding-left: 8px; }"
            "QTreeWidget::branch { background: %1; }"
            "QTreeWidget::item:selected { background: %3; color: white; border: 1px solid %2; }"
            "QTreeWidget::item:hover:!selected { background: %2; }")
            .arg(dpstyle::css(dpstyle::kSecondThemeColor), dpstyle::css(dpstyle::kThemeColor),
                 dpstyle::css(dpstyle::kHighlightColor)));
    auto* group = new QTreeWidgetItem(tvTasks, {QStringLiteral("基本设置")});
    // With only ItemIsEnabled the group row cannot be selected, so clicks highlight only real
    // entries.
    group->setFlags(Qt::ItemIsEnabled);
    QFont groupFont = dpstyle::songFont(14, true);
    group->setFont(0, groupFont);
    const QStringList entries{QStringLiteral("表扬类型"), QStringLiteral("待改进类型"),
                              QStringLiteral("分数显示方式"), QStringLiteral("小组计分规则")};
    for (int i = 0; i < entries.size(); ++i) {
        auto* item = new QTreeWidgetItem(group, {entries.at(i)});
        // The entry number equals the child index, which entry() relies on to find an entry by its
        // number.
        item->setData(0, kNumberRole, i);
    }
    auto* system = new QTreeWidgetItem(tvTasks, {QStringLiteral("系统设置")});
    system->setData(0, kNumberRole, int(PageSystem));
    group->setExpanded(true);
    // This hides the tree entry at index PageGroupRule. Its page stays in the stack, so only
    // SelectEntry can still reach it.
    group->child(PageGroupRule)->setHidden(true);
    connect(tvTasks, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) {
        const QVariant number = item->data(0, kNumberRole);
        if (number.isValid())
            SelectEntry(number.toInt());
    });
    // Re-expanding at once keeps the group open even after a double-click collapses it.
    connect(tvTasks, &QTreeWidget::itemCollapsed, this,
            [](QTreeWidgetItem* item) { item->setExpanded(true); });

    // The pages, tabs hidden.
    pcOptions = new QStackedWidget(this);
    pcOptions->setObjectName(QStringLiteral("pcOptions"));
    pcOptions->setGeometry(161, 36, kWidth - 161, kHeight - 36);
    TabSheet1 = makePage(QStringLiteral("表扬类型"), "TabSheet1");
    TabSheet2 = makePage(QStringLiteral("待改进类型"), "TabSheet2");
    TabSheet3 = makePage(QStringLiteral("分数显示"), "TabSheet3");
    TabSheet4 = makePage(QStringLiteral("小组计分规则"), "TabSheet4");
    TabSheet5 = makePage(QStringLiteral("系统设置"), "TabSheet5");
    sbTypeList = makeList(TabSheet1, "sbTypeList");
    sbTypeListPP = makeList(TabSheet2, "sbTypeListPP");
    for (int page : {0, 1}) {
        m_lists[page] = new TDPEditTileList(this);
    }

    const auto makeRadio = [](QWidget* page, const QString& text, const char* name, int y) {
        auto* radio = new QRadioButton(text, page);
        radio->setObjectName(QLatin1String(name));
        radio->setFont(dpstyle::songFont(14));
        radio->setStyleSheet(radioStyle());
        radio->setCursor(Qt::PointingHandCursor);
        radio->move(40, y);
        radio->adjustSize();
        return radio;
    };
    rbAllShow = makeRadio(TabSheet3, QStringLiteral("加、减分分开显示"), "rbAllShow", 70);
    rbOnlyTotal = makeRadio(TabSheet3, QStringLiteral("仅显示总分"), "rbOnlyTotal", 110);
    rbNoScore = makeRadio(TabSheet3, QStringLiteral("不显示分数"), "rbNoScore", 150);
    const QList<QRadioButton*> scoreButtons{rbAllShow, rbOnlyTotal, rbNoScore};
    for (int value = 0; value < scoreButtons.size(); ++value) {
        QRadioButton* button = scoreButtons.at(value);
        // toggled fires for the button going off as well as the one going on. Only the one turned
        // on passes, so each choice saves once. value is the list index: 0 separately, 1 total
        // only, 2 none, matching TDPSettings::showScore.
        connect(button, &QRadioButton::toggled, this, [this, button, value](bool on) {
            if (on)
                rbAllShowClick(button, value);
        });
    }
    rbGroupSum = makeRadio(TabSheet4, QStringLiteral("小组分数为组内学生分数总和"), "rbGroupSum", 70);
    rbGroupSingle = makeRadio(TabSheet4, QStringLiteral("小组、学生单独计分"), "rbGroupSingle", 110);
    const QList<QRadioButton*> groupButtons{rbGroupSum, rbGroupSingle};
    // The index again matches the setting: 0 means group sum, 1 means scored separately, as
    // TDPSettings::groupRule uses them.
    for (int value = 0; value < groupButtons.size(); ++value) {
        QRadioButton* button = groupButtons.at(value);
        connect(button, &QRadioButton::toggled, this, [this, button, value](bool on) {
            if (on)
                rbGroupSingleClick(button, value);
        });
    }

    auto* speedCaption = new QLabel(QStringLiteral("随机筛选速度"), TabSheet5);
    speedCaption->setFont(dpstyle::songFont(14));
    speedCaption->move(40, 72);
    speedCaption->adjustSize();
    auto* fast = new QLabel(QStringLiteral("快"), TabSheet5);
    fast->setFont(dpstyle::songFont(14));
    fast->move(40, 112);
    fast->adjustSize();
    rbRangeSpeed = new QSlider(Qt::Horizontal, TabSheet5);
    rbRangeSpeed->setObjectName(QStringLiteral("rbRangeSpeed"));
    rbRangeSpeed->setRange(1, 10);
    rbRangeSpeed->setPageStep(1);
    rbRangeSpeed->setTickPosition(QSlider::TicksBelow);
    rbRangeSpeed->setTickInterval(1);
    rbRangeSpeed->setGeometry(66, 106, 300, 30);
    auto* slow = new QLabel(QStringLiteral("慢"), TabSheet5);
    slow->setFont(dpstyle::songFont(14));
    slow->move(376, 112);
    slow->adjustSize();
    // The slider saves on every value change, dragging included, unless TabSheet5Show is setting
    // it.
    connect(rbRangeSpeed, &QSlider::valueChanged, this, &TfrmOptions::rbRangeSpeedChange);

    // Each time these pages become current, their controls are reloaded from m_dm.settings, so
    // they always show the value in force.
    connect(pcOptions, &QStackedWidget::currentChanged, this, [this](int index) {
        if (index == PageScoreDisplay)
            TabSheet3Show();
        else if (index == PageGroupRule)
            TabSheet4Show();
        else if (index == PageSystem)
            TabSheet5Show();
    });
    pcOptions->setCurrentIndex(PagePraise);

    ShowDimmingMask();
}

TfrmOptions::~TfrmOptions() = default;

QWidget* TfrmOptions::makePage(const QString& caption, const char* name)
{
    auto* page = new QWidget;
    page->setObjectName(QLatin1String(name));
    // The page is sized to the stack before any child is laid out, since makeList reads this size.
    page->resize(pcOptions->size());
    auto* heading = new QLabel(caption, page);
    heading->setObjectName(QLatin1String(name) + QStringLiteral("Caption"));
    heading->setFont(dpstyle::songFont(15, true));
    heading->setStyleSheet(QStringLiteral("color: %1;").arg(dpstyle::css(dpstyle::kHighlightColor)));
    heading->setGeometry(20, 12, 300, 20);
    pcOptions->addWidget(page);
    return page;
}

QTreeWidgetItem* TfrmOptions::entry(int number) const
{
    QTreeWidgetItem* group = tvTasks->topLevelItem(0);
    // Numbers inside the group's child range map to its children, hidden ones included. Any other
    // number except PageSystem gives nullptr.
    if (number >= 0 && number < group->childCount())
        return group->child(number);
    return number == PageSystem ? tvTasks->topLevelItem(1) : nullptr;
}

QList<TFrameDPEditPanel*> TfrmOptions::itemTiles(int page) const
{
    // Only pages 0 and 1 have tiles. Any other page returns an empty list instead of indexing
    // m_tiles out of range.
    return page == 0 || page == 1 ? m_tiles[page] : QList<TFrameDPEditPanel*>{};
}

void TfrmOptions::FirstActivation()
{
    dpstyle::roundWidget(this, 8);
    // Items are loaded before the first selection, so buildItemList finds them in Tdm.
    m_dm.LoadDPItems();
    tvTasks->setCurrentItem(entry(PagePraise));
    SelectEntry(PagePraise);
}

void TfrmOptions::SelectEntry(int number)
{
    // A number outside the pages, such as -1, is ignored and leaves everything as it was.
    if (number < 0 || number >= pcOptions->count())
        return;
    m_current = number;
    if (QTreeWidgetItem* item = entry(number))
        tvTasks->setCurrentItem(item);
    pcOptions->setCurrentIndex(number);
    // Item pages are rebuilt on every selection. EditItem and AddItem rely on this, calling
    // SelectEntry(m_current) to show saved changes.
    if (number == PagePraise || number == PageImprovement)
        buildItemList(number);
}

void TfrmOptions::buildItemList(int page)
{
    // Old tiles go later: the rebuild may run from a click on one of them.
    for (TFrameDPEditPanel* tile : std::as_const(m_tiles[page])) {
        tile->hide();
        // Clearing the name keeps lookups by object name from finding the doomed tile. deleteLater
        // waits until any click handler on it has returned.
        tile->setObjectName(QString());
        tile->deleteLater();
    }
    m_tiles[page].clear();
    m_lists[page]->clear();

    QScrollArea* list = page == 0 ? sbTypeList : sbTypeListPP;
    QWidget* content = list->widget();
    // When the item dataset is not active, the page stays empty, without even the add tile.
    if (!m_dm.cdsDPInfo.isActive())
        return;
    const evaluationtext::TItemKind kind =
        page == 0 ? evaluationtext::TItemKind::Praise : evaluationtext::TItemKind::Improvement;
    const QString type = evaluationtext::ItemTypeText(kind);

    const auto addTile = [&](int number) {
        auto* tile = new TFrameDPEditPanel(content);
        tile->setObjectName(QStringLiteral("frameDPEditItem_%1").arg(number));
        tile->setNumber(number);
        m_lists[page]->add(tile);
        m_tiles[page].append(tile);
        return tile;
    };
    int number = 0;
    for (const evaluationtext::TDPItem& item : m_dm.DPItems(kind)) {
        // Real items are numbered from 1. Number 0 marks the add tile, which EditItem treats as a
        // request to add.
        TFrameDPEditPanel* tile = addTile(++number);
        const Result<QImage> picture = m_dm.StyleImage(item.image);
        // A missing picture gives an empty pixmap, so the tile is still shown.
        tile->setItem(item.name, type, item.value, picture ? QPixmap::fromImage(picture.value()) : QPixmap());
        tile->setIconName(item.image);
        connect(tile, &TFrameDPEditPanel::editClicked, this, &TfrmOptions::EditItem);
        tile->show();
    }
    TFrameDPEditPanel* add = addTile(0);
    add->setItem(QStringLiteral("添加"), type, 0, dpstyle::stylePixmap(QStringLiteral(":/PNG/TPAdd")));
    add->hideBadge();
    add->ImgItem->setCursor(Qt::PointingHandCursor);
    connect(add->ImgItem, &TClickLabel::clicked, this, &TfrmOptions::AddItem);
    add->show();

    // This is the count of 125-pixel columns after a 40-pixel margin, at least one. A list 600
    // pixels wide gives 560 / 125 = 4 columns.
    const int columns = std::max(1, (list->width() - 40) / 125);
    int row = 0;
    for (int k = 1; k <= m_tiles[page].size(); ++k) {
        // k counts from 1 and column cycles 1..columns. With 4 columns, tiles 1-4 land at x 20,
        // 145, 270, 395 in row 0, and tile 5 wraps to x 20, y 132.
        const int column = k % columns == 0 ? columns : k % columns;
        m_tiles[page].at(k - 1)->move(125 * column - 105, 20 + 112 * row);
        if (column == columns)
            ++row;
    }
    // Rows use ceiling division: 5 tiles in 4 columns need 2 rows. The content is then 244 pixels
    // tall, unless the viewport is taller.
    const int rows = (int(m_tiles[page].size()) + columns - 1) / columns;
    content->resize(list->viewport()->width(), std::max(list->viewport()->height(), 20 + 112 * rows));
}

void TfrmOptions::EditItem(TFrameDPEditPanel* tile)
{
    // A null tile or the add tile (number 0) opens the add dialog instead of the editor.
    if (!tile || tile->number() == 0) {
        AddItem();
        return;
    }
    TfrmDPInfoEdit editor(m_dm, tile->itemName(), QString::number(tile->itemValue()), tile->iconName(),
                          tile->itemType(), false, this);
    // The page is rebuilt only after a save, so cancelling leaves the tiles untouched.
    if (editor.showModal() == TfrmDPInfoEdit::kSaved)
        SelectEntry(m_current);
}

void TfrmOptions::AddItem()
{
    // The new item's type follows the current page. Every page except the improvement page gives
    // "+".
    const QString type = m_current == PageImprovement ? QStringLiteral("-") : QStringLiteral("+");
    TfrmDPInfoEdit editor(m_dm, QString(), QStringLiteral("1"), QString(), type, true, this);
    if (editor.showModal() == TfrmDPInfoEdit::kSaved)
        SelectEntry(m_current);
}

void TfrmOptions::TabSheet3Show()
{
    // The flag is raised while the button is checked in code, so the toggled handler does not save
    // a value just loaded.
    m_settingScore = true;
    const int value = m_dm.settings.showScore;
    (value == 1 ? rbOnlyTotal : value == 2 ? rbNoScore : rbAllShow)->setChecked(true);
    m_settingScore = false;
}

void TfrmOptions::TabSheet4Show()
{
    m_settingGroup = true;
    (m_dm.settings.groupRule == 1 ? rbGroupSingle : rbGroupSum)->setChecked(true);
    m_settingGroup = false;
}

void TfrmOptions::TabSheet5Show()
{
    m_settingSpeed = true;
    rbRangeSpeed->setValue(m_dm.settings.rangeSpeed);
    m_settingSpeed = false;
}

void TfrmOptions::rbAllShowClick(QRadioButton* button, int value)
{
    // This skips the programmatic refresh and the button that was unchecked.
    if (m_settingScore || !button->isChecked())
        return;
    if (!m_dm.SaveParam(dpconst::kParamShowScore, QString::number(value))) {
        // Not stored: the choice shown goes back to the value in force.
        TabSheet3Show();
        return;
    }
    // The setting changes only after SaveParam succeeded, so memory and the stored parameter stay
    // the same.
    m_dm.settings.showScore = value;
    // The message is posted rather than sent, so the main window handles it after this handler
    // returns. Only a score-display change is announced this way.
    if (QWidget* main = FindMainWindow())
        QCoreApplication::postEvent(main, new dpmsg::TWindowMessage(dpmsg::kScoreDisplay, 0, 0));
}

void TfrmOptions::rbGroupSingleClick(QRadioButton* button, int value)
{
    if (m_settingGroup || !button->isChecked())
        return;
    if (!m_dm.SaveParam(dpconst::kParamGroupRule, QString::number(value))) {
        TabSheet4Show();
        return;
    }
    // The group rule is stored and kept in memory but not announced to the main window.
    m_dm.settings.groupRule = value;
}

void TfrmOptions::rbRangeSpeedChange(int position)
{
    // Setting the slider in TabSheet5Show also clamps a stored value outside 1..10, for example 0
    // to 1. The flag keeps that clamped value from being saved here.
    if (m_settingSpeed)
        return;
    if (!m_dm.SaveParam(dpconst::kParamRangeSpeed, QString::number(position))) {
        TabSheet5Show();
        return;
    }
    m_dm.settings.rangeSpeed = position;
}

void TfrmOptions::done(int result)
{
    // The mask shown by the constructor is hidden however the dialog ends.
    if (TfrmAlpha* mask = DimmingMaskWindow())
        mask->hide();
    QDialog::done(result);
}

void ShowOptions(Tdm& dm)
{
    // The dialog is modal and lives on the stack, so it is destroyed when ShowOptions returns.
    TfrmOptions dialog(dm, FindMainWindow());
    dialog.exec();
}
