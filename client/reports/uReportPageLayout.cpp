/*
 * Builds the report page's widget tree and wires its signals. The constructor puts the period
 * strip above a body made of the left tab rail and the pageReport stack. That stack's pages are
 * the class view, itself a stack of the evaluation sheet and the still empty attendance sheet, and
 * then the person view. The order matters: buildStrip, buildClassView and buildPersonView create
 * the member pointers that later steps dereference. Signals lead to the page's own methods: period
 * menu items to RunPeriod, kind buttons to ChooseRecordKind and then Query, and each record list's
 * delete button to DeleteDPRecord with that list's filter. The student list's selection goes to
 * showPerson or PersonTypeListChange, always guarded by m_personListBuilt.
 */
#include "uReportPage.h"

#include "quorixpub.h"
#include "ufrmMessage.h"
#include "uReportChart.h"
#include "uWindowPieces.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDateEdit>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

// The page's widgets: the period strip, the left tabs, the class view's sheets and the personal view.

namespace {

// A monospaced face whose Chinese characters are two Latin characters wide, so that the item
// lines padded to a width of GBK bytes line their points up.
QFont itemListFont()
{
    // The face is asked for by name; the TypeWriter hint lets font matching fall back to another
    // fixed-pitch face if it is absent. The point size is converted and set in pixels.
    QFont font(QStringLiteral("Noto Sans Mono CJK SC"));
    font.setStyleHint(QFont::TypeWriter);
    font.setPixelSize(dpstyle::pointsToPixels(12));
    return font;
}

QString stripButtonStyle()
{
    // %1 is the theme colour used for hover, and %2 the title colour used for pressed and checked.
    // A checked record-kind button therefore looks pressed.
    return QStringLiteral("QPushButton { background: white; color: rgb(30, 34, 40); border: 1px solid "
                          "rgb(190, 200, 215);"
                          " border-radius: 4px; padding: 0 12px; }"
                          "QPushButton:hover { background: %1; border-color: %2; }"
                          "QPushButton:pressed { background: %2; color: white; }"
                          "QPushButton:checked { background: %2; color: white; border-color: %2; }")
        .arg(dpstyle::css(dpstyle::kThemeColor), dpstyle::css(dpstyle::kTitleColor));
}

QString treeStyle()
{
    // The same two colours as the strip buttons: theme colour on hover, title colour for the
    // selected row.
    return QStringLiteral("QTreeWidget { border: none; border-left: 1px solid rgb(220, 224, 230);"
                          " background: white; }"
                          "QTreeWidget::item { height: 26px; }"
                          "QTreeWidget::item:hover { background: %1; }"
                          "QTreeWidget::item:selected { background: %2; color: white; }")
        .arg(dpstyle::css(dpstyle::kThemeColor), dpstyle::css(dpstyle::kTitleColor));
}

// The vertical text of a left tab ("班\n级\n表\n现").
QString verticalText(const QString& text)
{
    // Each QChar becomes its own line, so a four-character caption becomes four one-character
    // lines for the narrow rail.
    QStringList chars;
    for (QChar c : text)
        chars.append(c);
    return chars.join(QLatin1Char('\n'));
}

} // namespace

TReportPage::TReportPage(Tdm& dm, std::function<QString()> classKey, QWidget* parent)
    : QWidget(parent)
    , m_dm(dm)
    , m_classKey(std::move(classKey))
{
    setObjectName(QStringLiteral("ReportPage"));
    // The default is replaced by any test that sets today after construction; RunPeriod also falls
    // back to the clock when it is null.
    today = [] { return QDate::currentDate(); };
    // Without auto-fill the palette's Window colour would not be painted behind the page.
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, dpstyle::kPageColor);
    setPalette(palette);

    // Zero margins and spacing let the strip, rail and stack meet the page edges and each other
    // with no gaps.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    buildStrip();
    layout->addWidget(pnlStrip);

    auto* body = new QHBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    // Stretch 1 gives the body all the height left by the fixed 41-pixel strip.
    layout->addLayout(body, 1);

    auto* rail = new QWidget(this);
    rail->setObjectName(QStringLiteral("pnlReportTabs"));
    rail->setFixedWidth(34);
    rail->setAutoFillBackground(true);
    QPalette railPalette = rail->palette();
    railPalette.setColor(QPalette::Window, dpstyle::kSecondThemeColor);
    rail->setPalette(railPalette);
    auto* railLayout = new QVBoxLayout(rail);
    railLayout->setContentsMargins(3, 8, 3, 8);
    railLayout->setSpacing(6);
    // A button group is exclusive by default, so checking one tab unchecks the other. Ids 0 and 1
    // are the indexes ShowView expects.
    auto* tabs = new QButtonGroup(this);
    const QString tabStyle =
        QStringLiteral(
            "QPushButton { background: %1; color: rgb(30, 34, 40); border: none; border-radius: 4px;"
            " padding: 8px 0; }"
            "QPushButton:hover { background: %2; }"
            "QPushButton:checked { background: %3; color: white; }")
            .arg(dpstyle::css(dpstyle::kSecondThemeColor), dpstyle::css(dpstyle::kThemeColor),
                 dpstyle::css(dpstyle::kTitleColor));
    // The counter gives the first caption id 0 (class) and the second id 1 (person), matching the
    // object names chosen below.
    int index = 0;
    for (const QString& caption : {QStringLiteral("班级表现"), QStringLiteral("个人表现")}) {
        auto* tab = new QPushButton(verticalText(caption), rail);
        tab->setObjectName(index == 0 ? QStringLiteral("tabClass") : QStringLiteral("tabPerson"));
        // The visible text is vertical, so the accessible name and the tooltip carry the caption
        // on one line.
        tab->setAccessibleName(caption);
        tab->setToolTip(caption);
        tab->setCheckable(true);
        tab->setCursor(Qt::PointingHandCursor);
        tab->setFont(dpstyle::songFont(14, true));
        tab->setStyleSheet(tabStyle);
        tab->setFixedHeight(96);
        tabs->addButton(tab, index++);
        railLayout->addWidget(tab);
    }
    railLayout->addStretch(1);
    // The class tab starts checked because pcClassReport is added to pageReport first and so is
    // its current page.
    tabClass = tabs->button(0);
    tabPerson = tabs->button(1);
    tabClass->setChecked(true);
    // idClicked passes the button's id straight through as ShowView's index.
    connect(tabs, &QButtonGroup::idClicked, this, &TReportPage::ShowView);
    body->addWidget(rail);

    pageReport = new QStackedWidget(this);
    pageReport->setObjectName(QStringLiteral("pageReport"));
    body->addWidget(pageReport, 1);
    buildClassView();
    buildPersonView();
    // The filter can only be installed once both build calls have created all three sheets; it
    // keeps their notices centred.
    for (QWidget* sheet : {tsDPReport, tsKQReport, tsPersonReport})
        sheet->installEventFilter(this);
    // The page starts on the evaluation sheet with its button checked. No query runs until
    // OpenPage or a period item.
    ChooseRecordKind(0);
}

// Every widget built here has a parent, so Qt's parent ownership deletes them with the page.
TReportPage::~TReportPage() = default;

void TReportPage::buildStrip()
{
    pnlStrip = new QWidget(this);
    pnlStrip->setObjectName(QStringLiteral("pnlReportStrip"));
    pnlStrip->setFixedHeight(41);
    pnlStrip->setAutoFillBackground(true);
    QPalette palette = pnlStrip->palette();
    palette.setColor(QPalette::Window, dpstyle::kSecondThemeColor);
    pnlStrip->setPalette(palette);
    auto* strip = new QHBoxLayout(pnlStrip);
    strip->setContentsMargins(8, 6, 8, 6);
    strip->setSpacing(8);

    mbDate = new QToolButton(pnlStrip);
    mbDate->setObjectName(QStringLiteral("mbDate"));
    // InstantPopup opens the menu on any press, since the button has no action of its own.
    mbDate->setPopupMode(QToolButton::InstantPopup);
    mbDate->setFixedSize(86, 29);
    mbDate->setCursor(Qt::PointingHandCursor);
    mbDate->setFont(dpstyle::songFont(14, true));
    mbDate->setStyleSheet(
        QStringLiteral("QToolButton { background: %1; color: white; border: none; border-radius: 4px;"
                       " padding-right: 12px; }"
                       "QToolButton:hover { background: %2; }"
                       "QToolButton::menu-indicator { subcontrol-position: right center;"
                       " right: 6px; }")
            .arg(dpstyle::css(dpstyle::kTitleColor), dpstyle::css(dpstyle::kTitleColor.lighter(120))));
    pmDateMenu = new QMenu(mbDate);
    pmDateMenu->setObjectName(QStringLiteral("pmDateMenu"));
    dpstyle::applyMenuLook(pmDateMenu);
    // The five period items appear in this order; each lambda captures its kind by value, so every
    // action runs its own period.
    for (TReportPeriodKind kind :
         {TReportPeriodKind::ThisWeek, TReportPeriodKind::LastWeek, TReportPeriodKind::ThisMonth,
          TReportPeriodKind::LastMonth, TReportPeriodKind::All}) {
        QAction* action = pmDateMenu->addAction(ReportPeriodWord(kind));
        connect(action, &QAction::triggered, this, [this, kind] { RunPeriod(kind); });
    }
    mbDate->setMenu(pmDateMenu);
    // Only the caption is set here; the pickers keep their default dates until a period item or
    // OpenPage sets them.
    setPeriodWord(ReportPeriodWord(TReportPeriodKind::ThisWeek));
    strip->addWidget(mbDate);

    // Both pickers share this setup and differ only in object name. The calendar popup lets a date
    // be picked without typing.
    auto makeDate = [&](const char* name) {
        auto* date = new QDateEdit(pnlStrip);
        date->setObjectName(QLatin1String(name));
        date->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        date->setCalendarPopup(true);
        date->setFixedSize(118, 29);
        date->setFont(dpstyle::songFont(14));
        return date;
    };
    dFrom = makeDate("dFrom");
    dTo = makeDate("dTo");
    auto* to = new QLabel(QStringLiteral("至"), pnlStrip);
    to->setFont(dpstyle::songFont(14));
    strip->addWidget(dFrom);
    strip->addWidget(to);
    strip->addWidget(dTo);

    // Only the two record-kind buttons are checkable; the query, export and print buttons are
    // plain push buttons.
    auto makeButton = [&](const char* name, const QString& caption, bool checkable) {
        auto* button = new QPushButton(caption, pnlStrip);
        button->setObjectName(QLatin1String(name));
        button->setCheckable(checkable);
        button->setCursor(Qt::PointingHandCursor);
        button->setFont(dpstyle::songFont(14));
        button->setFixedHeight(29);
        button->setMinimumWidth(64);
        button->setStyleSheet(stripButtonStyle());
        return button;
    };
    btnQuery = makeButton("btnQuery", QStringLiteral("筛选"), false);
    btnExport = makeButton("btnExport", QStringLiteral("导出"), false);
    btnPrint = makeButton("btnPrint", QStringLiteral("打印"), false);
    strip->addWidget(btnQuery);
    strip->addSpacing(8);
    strip->addWidget(btnExport);
    strip->addWidget(btnPrint);
    strip->addStretch(1);
    btnReportDP = makeButton("btnReportDP", QStringLiteral("点评记录"), true);
    btnReportKQ = makeButton("btnReportKQ", QStringLiteral("考勤记录"), true);
    // Exclusive, so a click always leaves exactly one kind checked; ChooseRecordKind still sets
    // both buttons for changes made from code.
    auto* kinds = new QButtonGroup(this);
    kinds->setExclusive(true);
    kinds->addButton(btnReportDP, 0);
    kinds->addButton(btnReportKQ, 1);
    strip->addWidget(btnReportDP);
    strip->addWidget(btnReportKQ);

    connect(btnQuery, &QPushButton::clicked, this, &TReportPage::Query);
    // A kind click both switches the sheet and reruns the query, because runQuery takes a
    // different branch for each kind.
    connect(kinds, &QButtonGroup::idClicked, this, [this](int kind) {
        ChooseRecordKind(kind);
        Query();
    });
    connect(btnPrint, &QPushButton::clicked, this, &TReportPage::Print);
    connect(btnExport, &QPushButton::clicked, this, [this] {
        // The suggested file name carries both picker dates as yyyyMMdd, so each export names its
        // period.
        const QString name = QStringLiteral("班级报表-%1-%2.xlsx")
                                 .arg(dFrom->date().toString(QStringLiteral("yyyyMMdd")),
                                      dTo->date().toString(QStringLiteral("yyyyMMdd")));
        // The variable is passed in as the default filter, and the dialog writes back the filter
        // the user chose.
        QString filter = QStringLiteral("Excel 工作簿 (*.xlsx)");
        QString path =
            QFileDialog::getSaveFileName(this, QStringLiteral("导出报表"), name,
                                         QStringLiteral("Excel 工作簿 (*.xlsx);;CSV 文件 (*.csv)"), &filter);
        // A name typed without an extension gets one from the chosen filter: the CSV filter gives
        // .csv, and anything else gives .xlsx. exportTo picks the format by extension.
        if (!path.isEmpty() && QFileInfo(path).suffix().isEmpty())
            path += filter.contains(QLatin1String("csv")) ? QStringLiteral(".csv") : QStringLiteral(".xlsx");
        // A cancelled dialog returns an empty path, and nothing is exported.
        if (path.isEmpty())
            return;
        // exportTo returns an empty string on success and the reason for failure otherwise.
        const QString error = exportTo(path);
        if (!error.isEmpty())
            QuorixMsgBoxError(QStringLiteral("导出报表发生错误：") + error, window());
        else
            ShowMessageTip(QStringLiteral("报表导出成功！"), 2000);
    });
}

void TReportPage::buildClassView()
{
    // Added to pageReport first, the class view is index 0 and the person view, added later, index
    // 1.
    pcClassReport = new QStackedWidget(pageReport);
    pcClassReport->setObjectName(QStringLiteral("pcClassReport"));
    pageReport->addWidget(pcClassReport);

    tsDPReport = new QWidget(pcClassReport);
    tsDPReport->setObjectName(QStringLiteral("tsDPReport"));
    auto* row = new QHBoxLayout(tsDPReport);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    DPClassChart = new TReportChart(tsDPReport);
    DPClassChart->setObjectName(QStringLiteral("DPClassChart"));
    tvDPTypeList = new QTreeWidget(tsDPReport);
    tvDPTypeList->setObjectName(QStringLiteral("tvDPTypeList"));
    SBDPClassDetail = new TRecordListBox(QStringLiteral("frameDpRecord_"), tsDPReport);
    SBDPClassDetail->setObjectName(QStringLiteral("SBDPClassDetail"));
    SBDPClassDetail->setFixedWidth(314);
    // The loop covers a single tree; the person item list repeats these settings by hand without
    // the fixed width.
    for (QTreeWidget* tree : {tvDPTypeList}) {
        tree->setHeaderHidden(true);
        tree->setRootIsDecorated(false);
        tree->setItemsExpandable(false);
        tree->setIndentation(14);
        tree->setSelectionBehavior(QAbstractItemView::SelectRows);
        tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
        tree->setFont(itemListFont());
        tree->setStyleSheet(treeStyle());
        tree->setFixedWidth(218);
    }
    row->addWidget(DPClassChart, 1);
    row->addWidget(tvDPTypeList);
    row->addWidget(SBDPClassDetail);
    // Changing the current item of the item list is what refreshes the class record list beside
    // it.
    connect(tvDPTypeList, &QTreeWidget::currentItemChanged, this, &TReportPage::DPTypeListChange);
    // m_classFilter is read when the delete button is clicked, so the deletion uses the filter of
    // the list as it is shown then.
    connect(SBDPClassDetail, &TRecordListBox::deleteClicked, this,
            [this](qint64 id) { DeleteDPRecord(id, m_classFilter); });
    pcClassReport->addWidget(tsDPReport);

    // Only a layout is given here; setAttendanceSheet later adds the outside sheet to tsKQReport's
    // layout, so this layout must exist.
    tsKQReport = new QWidget(pcClassReport);
    tsKQReport->setObjectName(QStringLiteral("tsKQReport"));
    auto* kq = new QVBoxLayout(tsKQReport);
    kq->setContentsMargins(0, 0, 0, 0);
    pcClassReport->addWidget(tsKQReport);
}

void TReportPage::buildPersonView()
{
    tsPersonReport = new QWidget(pageReport);
    tsPersonReport->setObjectName(QStringLiteral("tsPersonReport"));
    pageReport->addWidget(tsPersonReport);
    auto* row = new QHBoxLayout(tsPersonReport);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    DPPersonChart = new TReportChart(tsPersonReport);
    DPPersonChart->setObjectName(QStringLiteral("DPPersonChart"));
    row->addWidget(DPPersonChart, 1);

    pnlPersonItems = new QWidget(tsPersonReport);
    pnlPersonItems->setObjectName(QStringLiteral("pnlPersonItems"));
    pnlPersonItems->setFixedWidth(340);
    auto* middle = new QVBoxLayout(pnlPersonItems);
    middle->setContentsMargins(0, 0, 0, 0);
    // A vertical splitter puts the item list above the record list. They start at 188 and 400, and
    // stretch factor 1 gives any extra height to the record list.
    auto* splitter = new QSplitter(Qt::Vertical, pnlPersonItems);
    splitter->setObjectName(QStringLiteral("spPerson"));
    splitter->setHandleWidth(5);
    tvPersonTypeList = new QTreeWidget(splitter);
    tvPersonTypeList->setObjectName(QStringLiteral("tvPersonTypeList"));
    tvPersonTypeList->setHeaderHidden(true);
    tvPersonTypeList->setRootIsDecorated(false);
    tvPersonTypeList->setItemsExpandable(false);
    tvPersonTypeList->setIndentation(14);
    tvPersonTypeList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tvPersonTypeList->setFont(itemListFont());
    tvPersonTypeList->setStyleSheet(treeStyle());
    SBDPPersonDetail = new TRecordListBox(QStringLiteral("frameDpPerson_"), splitter);
    SBDPPersonDetail->setObjectName(QStringLiteral("SBDPPersonDetail"));
    splitter->addWidget(tvPersonTypeList);
    splitter->addWidget(SBDPPersonDetail);
    splitter->setSizes({188, 400});
    splitter->setStretchFactor(1, 1);
    middle->addWidget(splitter);
    row->addWidget(pnlPersonItems);
    connect(tvPersonTypeList, &QTreeWidget::currentItemChanged, this, &TReportPage::PersonTypeListChange);
    // As in the class view, m_personFilter is read when the button is clicked, not when it is
    // connected.
    connect(SBDPPersonDetail, &TRecordListBox::deleteClicked, this,
            [this](qint64 id) { DeleteDPRecord(id, m_personFilter); });

    pnlPersonRight = new QWidget(tsPersonReport);
    pnlPersonRight->setObjectName(QStringLiteral("pnlPersonRight"));
    pnlPersonRight->setFixedWidth(236);
    auto* right = new QVBoxLayout(pnlPersonRight);
    right->setContentsMargins(0, 4, 0, 0);
    right->setSpacing(4);
    auto* search = new QHBoxLayout;
    search->setContentsMargins(0, 0, 0, 0);
    search->setSpacing(0);
    const QString editStyle =
        QStringLiteral("border: 1px solid rgb(190, 200, 215); background: white; padding: 0 2px;");
    edtSearch = new QLineEdit(pnlPersonRight);
    edtSearch->setObjectName(QStringLiteral("edtSearch"));
    edtSearch->setPlaceholderText(QStringLiteral("请输入学生姓名"));
    edtSearch->setFixedSize(118, 26);
    edtSearch->setStyleSheet(QStringLiteral("QLineEdit { %1 color: black; }").arg(editStyle));
    QPalette searchPalette = edtSearch->palette();
    searchPalette.setColor(QPalette::PlaceholderText, QColor(192, 192, 192));
    edtSearch->setPalette(searchPalette);
    cbPersonFindItem = new QComboBox(pnlPersonRight);
    cbPersonFindItem->setObjectName(QStringLiteral("cbPersonFindItem"));
    // The item box chooses which student-list figure the highlight rule compares: praise,
    // to-improve or total.
    cbPersonFindItem->addItems({QStringLiteral("表扬"), QStringLiteral("待改进"), QStringLiteral("总分")});
    cbPersonFindItem->setFixedSize(55, 26);
    cbPersonFindComp = new QComboBox(pnlPersonRight);
    cbPersonFindComp->setObjectName(QStringLiteral("cbPersonFindComp"));
    cbPersonFindComp->addItems({QStringLiteral(">"), QStringLiteral(">="), QStringLiteral("="),
                                QStringLiteral("<"), QStringLiteral("<=")});
    // Index 1 makes ">=" the default comparison.
    cbPersonFindComp->setCurrentIndex(1);
    cbPersonFindComp->setFixedSize(38, 26);
    edtPersonFindValue = new QLineEdit(pnlPersonRight);
    edtPersonFindValue->setObjectName(QStringLiteral("edtPersonFindValue"));
    // The validator accepts only integers from -999999 to 999999, so RepaintPersonList receives a
    // number or an empty field.
    edtPersonFindValue->setValidator(new QIntValidator(-999999, 999999, edtPersonFindValue));
    edtPersonFindValue->setFixedSize(25, 26);
    edtPersonFindValue->setAlignment(Qt::AlignCenter);
    edtPersonFindValue->setStyleSheet(QStringLiteral("QLineEdit { %1 }").arg(editStyle));
    edtPersonFindValue->setToolTip(QStringLiteral("符合条件的学生高亮显示"));
    for (QComboBox* box : {cbPersonFindItem, cbPersonFindComp}) {
        box->setFont(dpstyle::songFont(12));
        box->setStyleSheet(
            QStringLiteral("QComboBox { border: 1px solid rgb(190, 200, 215); background: white;"
                           " padding: 0 0 0 3px; }"
                           "QComboBox::drop-down { width: 0; border: none; }"
                           "QComboBox:hover { border-color: %1; }")
                .arg(dpstyle::css(dpstyle::kTitleColor)));
    }
    edtSearch->setFont(dpstyle::songFont(12));
    edtPersonFindValue->setFont(dpstyle::songFont(12));
    search->addWidget(edtSearch);
    search->addWidget(cbPersonFindItem);
    search->addWidget(cbPersonFindComp);
    search->addWidget(edtPersonFindValue);
    right->addLayout(search);

    lvStudentList = new QTreeWidget(pnlPersonRight);
    lvStudentList->setObjectName(QStringLiteral("lvStudentList"));
    lvStudentList->setRootIsDecorated(false);
    lvStudentList->setUniformRowHeights(true);
    lvStudentList->setSelectionMode(QAbstractItemView::SingleSelection);
    lvStudentList->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvStudentList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvStudentList->setFont(dpstyle::songFont(12));
    // Six columns; the last, "ID", holds the student code that the selection handler reads with
    // text(5).
    lvStudentList->setHeaderLabels({QStringLiteral("姓名"), QStringLiteral("座号"), QStringLiteral("表扬"),
                                    QStringLiteral("待改进"), QStringLiteral("总分"), QStringLiteral("ID")});
    QHeaderView* header = lvStudentList->header();
    header->setSectionsClickable(true);
    header->setStretchLastSection(false);
    header->setMinimumSectionSize(1);
    header->setDefaultAlignment(Qt::AlignCenter);
    // The ID column is 1 pixel wide and cannot be resized, so it stays out of sight while its text
    // remains readable.
    const int widths[] = {60, 30, 40, 40, 40, 1};
    for (int c = 0; c < 6; ++c)
        lvStudentList->setColumnWidth(c, widths[c]);
    header->setSectionResizeMode(5, QHeaderView::Fixed);
    lvStudentList->setStyleSheet(
        QStringLiteral("QTreeWidget { border: 1px solid rgb(220, 224, 230); background: white; }"
                       "QTreeWidget::item { height: 22px; }"
                       "QTreeWidget::item:selected { background: %1; color: white; }"
                       "QHeaderView::section { background: %2; border: none; border-right: 1px solid white;"
                       " padding: 3px 0; }")
            .arg(dpstyle::css(dpstyle::kTitleColor.darker(125)), dpstyle::css(dpstyle::kThemeColor)));
    right->addWidget(lvStudentList, 1);
    row->addWidget(pnlPersonRight);

    connect(header, &QHeaderView::sectionClicked, this, &TReportPage::StudentListColumnClick);
    // m_personListBuilt stays false while the list is cleared or filled, so those changes cannot
    // open a student half way.
    connect(lvStudentList, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* current) {
        if (m_personListBuilt && current)
            showPerson(current);
    });
    // Selecting a different student opens that student. When the same student's row is selected
    // again, only the item list is refreshed.
    connect(lvStudentList, &QTreeWidget::itemSelectionChanged, this, [this] {
        if (!m_personListBuilt)
            return;
        const QList<QTreeWidgetItem*> selected = lvStudentList->selectedItems();
        if (selected.isEmpty())
            return;
        if (selected.first()->text(5) != m_personCode)
            showPerson(selected.first());
        else
            PersonTypeListChange();
    });
    // Every edit of the value re-highlights the rows, once the list has been built.
    connect(edtPersonFindValue, &QLineEdit::textChanged, this, [this] {
        if (m_personListBuilt)
            RepaintPersonList();
    });
    for (QComboBox* box : {cbPersonFindItem, cbPersonFindComp}) {
        // Changing either box moves focus to the student list and re-highlights the rows, once the
        // list has been built.
        connect(box, &QComboBox::currentIndexChanged, this, [this] {
            if (!m_personListBuilt)
                return;
            lvStudentList->setFocus();
            RepaintPersonList();
        });
    }
    // Only Enter starts the search; typing in the field alone does nothing.
    connect(edtSearch, &QLineEdit::returnPressed, this, &TReportPage::SearchStudent);
}
