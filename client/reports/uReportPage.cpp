#include "uReportPage.h"

#include "quorixpub.h"
#include "uConstDP.h"
#include "uDM.h"
#include "uFrameKQRecord.h"
#include "ufrmMessage.h"
#include "uReportChart.h"
#include "uReportQuery.h"
#include "uWindowPieces.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStackedWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <ctime>

namespace {

const QString kNoDPRecords = QStringLiteral("您还没有点评记录！");
const QString kNoKQRecords = QStringLiteral("没有考勤记录！");
constexpr int kItemLineWidth = 24;
constexpr int kItemNameRole = Qt::UserRole + 1;

// A monospaced face whose Chinese characters are two Latin characters wide, so that the item
// lines padded to a width of GBK bytes line their points up.
QFont itemListFont()
{
    QFont font(QStringLiteral("Noto Sans Mono CJK SC"));
    font.setStyleHint(QFont::TypeWriter);
    font.setPixelSize(dpstyle::pointsToPixels(12));
    return font;
}

QString stripButtonStyle()
{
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
    QStringList chars;
    for (QChar c : text)
        chars.append(c);
    return chars.join(QLatin1Char('\n'));
}

QTreeWidgetItem* itemLine(const TReportItem& item)
{
    auto* line = new QTreeWidgetItem(
        QStringList{Tdm::PadJoin(item.name, Tdm::ScoreText(item.sum, true), kItemLineWidth)});
    line->setData(0, kItemNameRole, item.name);
    line->setForeground(0, item.sum == 0
                               ? QColor(90, 90, 90)
                               : TReportChart::sliceColour(item.sum > 0, 0).darker(item.sum > 0 ? 100 : 110));
    return line;
}

QStringList titleLines(const QString& who, const TReportTotals& totals)
{
    return {who + QStringLiteral("-累计得分： ") + Tdm::ScoreText(totals.total(), true),
            QStringLiteral("    表扬： ") + Tdm::ScoreText(totals.praise, true),
            QStringLiteral("  待改进： ") + Tdm::ScoreText(totals.improve, true)};
}

} // namespace

TReportPage::TReportPage(Tdm& dm, std::function<QString()> classKey, QWidget* parent)
    : QWidget(parent)
    , m_dm(dm)
    , m_classKey(std::move(classKey))
{
    setObjectName(QStringLiteral("ReportPage"));
    today = [] { return QDate::currentDate(); };
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, dpstyle::kPageColor);
    setPalette(palette);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    buildStrip();
    layout->addWidget(pnlStrip);

    auto* body = new QHBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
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
    auto* tabs = new QButtonGroup(this);
    const QString tabStyle =
        QStringLiteral(
            "QPushButton { background: %1; color: rgb(30, 34, 40); border: none; border-radius: 4px;"
            " padding: 8px 0; }"
            "QPushButton:hover { background: %2; }"
            "QPushButton:checked { background: %3; color: white; }")
            .arg(dpstyle::css(dpstyle::kSecondThemeColor), dpstyle::css(dpstyle::kThemeColor),
                 dpstyle::css(dpstyle::kTitleColor));
    int index = 0;
    for (const QString& caption : {QStringLiteral("班级表现"), QStringLiteral("个人表现")}) {
        auto* tab = new QPushButton(verticalText(caption), rail);
        tab->setObjectName(index == 0 ? QStringLiteral("tabClass") : QStringLiteral("tabPerson"));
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
    tabClass = tabs->button(0);
    tabPerson = tabs->button(1);
    tabClass->setChecked(true);
    connect(tabs, &QButtonGroup::idClicked, this, &TReportPage::ShowView);
    body->addWidget(rail);

    pageReport = new QStackedWidget(this);
    pageReport->setObjectName(QStringLiteral("pageReport"));
    body->addWidget(pageReport, 1);
    buildClassView();
    buildPersonView();
    for (QWidget* sheet : {tsDPReport, tsKQReport, tsPersonReport})
        sheet->installEventFilter(this);
    ChooseRecordKind(0);
}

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
    for (TReportPeriodKind kind :
         {TReportPeriodKind::ThisWeek, TReportPeriodKind::LastWeek, TReportPeriodKind::ThisMonth,
          TReportPeriodKind::LastMonth, TReportPeriodKind::All}) {
        QAction* action = pmDateMenu->addAction(ReportPeriodWord(kind));
        connect(action, &QAction::triggered, this, [this, kind] { RunPeriod(kind); });
    }
    mbDate->setMenu(pmDateMenu);
    setPeriodWord(ReportPeriodWord(TReportPeriodKind::ThisWeek));
    strip->addWidget(mbDate);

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
    auto* kinds = new QButtonGroup(this);
    kinds->setExclusive(true);
    kinds->addButton(btnReportDP, 0);
    kinds->addButton(btnReportKQ, 1);
    strip->addWidget(btnReportDP);
    strip->addWidget(btnReportKQ);

    connect(btnQuery, &QPushButton::clicked, this, &TReportPage::Query);
    connect(kinds, &QButtonGroup::idClicked, this, [this](int kind) {
        ChooseRecordKind(kind);
        Query();
    });
    connect(btnPrint, &QPushButton::clicked, this, &TReportPage::Print);
    connect(btnExport, &QPushButton::clicked, this, [this] {
        const QString name = QStringLiteral("班级报表-%1-%2.xlsx")
                                 .arg(dFrom->date().toString(QStringLiteral("yyyyMMdd")),
                                      dTo->date().toString(QStringLiteral("yyyyMMdd")));
        QString filter = QStringLiteral("Excel 工作簿 (*.xlsx)");
        QString path =
            QFileDialog::getSaveFileName(this, QStringLiteral("导出报表"), name,
                                         QStringLiteral("Excel 工作簿 (*.xlsx);;CSV 文件 (*.csv)"), &filter);
        if (!path.isEmpty() && QFileInfo(path).suffix().isEmpty())
            path += filter.contains(QLatin1String("csv")) ? QStringLiteral(".csv") : QStringLiteral(".xlsx");
        if (path.isEmpty())
            return;
        const QString error = exportTo(path);
        if (!error.isEmpty())
            QuorixMsgBoxError(QStringLiteral("导出报表发生错误：") + error, window());
        else
            ShowMessageTip(QStringLiteral("报表导出成功！"), 2000);
    });
}

void TReportPage::buildClassView()
{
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
    connect(tvDPTypeList, &QTreeWidget::currentItemChanged, this, &TReportPage::DPTypeListChange);
    connect(SBDPClassDetail, &TRecordListBox::deleteClicked, this, &TReportPage::DeleteDPRecord);
    pcClassReport->addWidget(tsDPReport);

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
    connect(SBDPPersonDetail, &TRecordListBox::deleteClicked, this, &TReportPage::DeleteDPRecord);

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
    cbPersonFindItem->addItems({QStringLiteral("表扬"), QStringLiteral("待改进"), QStringLiteral("总分")});
    cbPersonFindItem->setFixedSize(55, 26);
    cbPersonFindComp = new QComboBox(pnlPersonRight);
    cbPersonFindComp->setObjectName(QStringLiteral("cbPersonFindComp"));
    cbPersonFindComp->addItems({QStringLiteral(">"), QStringLiteral(">="), QStringLiteral("="),
                                QStringLiteral("<"), QStringLiteral("<=")});
    cbPersonFindComp->setCurrentIndex(1);
    cbPersonFindComp->setFixedSize(38, 26);
    edtPersonFindValue = new QLineEdit(pnlPersonRight);
    edtPersonFindValue->setObjectName(QStringLiteral("edtPersonFindValue"));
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
    lvStudentList->setHeaderLabels({QStringLiteral("姓名"), QStringLiteral("座号"), QStringLiteral("表扬"),
                                    QStringLiteral("待改进"), QStringLiteral("总分"), QStringLiteral("ID")});
    QHeaderView* header = lvStudentList->header();
    header->setSectionsClickable(true);
    header->setStretchLastSection(false);
    header->setMinimumSectionSize(1);
    header->setDefaultAlignment(Qt::AlignCenter);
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
    connect(lvStudentList, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* current) {
        if (m_personListBuilt && current)
            showPerson(current);
    });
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
    connect(edtPersonFindValue, &QLineEdit::textChanged, this, [this] {
        if (m_personListBuilt)
            RepaintPersonList();
    });
    for (QComboBox* box : {cbPersonFindItem, cbPersonFindComp}) {
        connect(box, &QComboBox::currentIndexChanged, this, [this] {
            if (!m_personListBuilt)
                return;
            lvStudentList->setFocus();
            RepaintPersonList();
        });
    }
    connect(edtSearch, &QLineEdit::returnPressed, this, &TReportPage::SearchStudent);
}

// ---- the attendance hook -------------------------------------------------------------------------

void TReportPage::setAttendanceSheet(QWidget* sheet)
{
    if (m_attendanceSheet == sheet)
        return;
    if (m_attendanceSheet)
        m_attendanceSheet->deleteLater();
    m_attendanceSheet = sheet;
    if (!sheet)
        return;
    removeNoDataNotice(tsKQReport);
    sheet->setParent(tsKQReport);
    tsKQReport->layout()->addWidget(sheet);
    // With an attendance sheet the page starts on it, as the main window has it at start.
    ChooseRecordKind(1);
}

void TReportPage::setAttendanceExport(std::function<QList<QVariantList>()> rows)
{
    m_attendanceExport = std::move(rows);
}

TReportPeriod TReportPage::shownPeriod() const
{
    return TReportPeriod{m_periodWord, dFrom->date(), dTo->date()};
}

// ---- page, period and query ----------------------------------------------------------------------

void TReportPage::setPeriodWord(const QString& word)
{
    m_periodWord = word;
    mbDate->setText(word);
}

void TReportPage::OpenPage()
{
    ShowView(0);
    btnReportDP->setVisible(true);
    btnReportKQ->setVisible(true);
    RunPeriod(TReportPeriodKind::ThisWeek);
}

void TReportPage::RunPeriod(TReportPeriodKind kind)
{
    const TReportPeriod period = ReportPeriodOn(kind, today ? today() : QDate::currentDate());
    dFrom->setDate(period.from);
    dTo->setDate(period.to);
    setPeriodWord(period.word);
    Query();
}

void TReportPage::ShowView(int index)
{
    tabClass->setChecked(index == 0);
    tabPerson->setChecked(index == 1);
    if (index == 1) {
        pageReport->setCurrentWidget(tsPersonReport);
        btnReportDP->setVisible(false);
        btnReportKQ->setVisible(false);
        if (recordKind() == 1) {
            ChooseRecordKind(0);
            Query();
        }
    } else {
        pageReport->setCurrentWidget(pcClassReport);
        btnReportDP->setVisible(true);
        btnReportKQ->setVisible(true);
    }
}

int TReportPage::shownView() const
{
    return pageReport->currentWidget() == tsPersonReport ? 1 : 0;
}

void TReportPage::ChooseRecordKind(int kind)
{
    btnReportDP->setChecked(kind == 0);
    btnReportKQ->setChecked(kind == 1);
    pcClassReport->setCurrentIndex(kind == 1 ? 1 : 0);
}

int TReportPage::recordKind() const
{
    return btnReportKQ->isChecked() ? 1 : 0;
}

void TReportPage::Query()
{
    QString failure;
    {
        ShowWaiting(window(), QStringLiteral("正在初始化数据"));
        const auto hide = qScopeGuard([] { HideWait(); });
        runQuery(&failure);
    }
    // The box comes once the waiting indicator is gone; the views keep what they showed.
    if (!failure.isEmpty())
        QuorixMsgBoxError(dpconst::kReadError + failure, window());
}

void TReportPage::runQuery(QString* failure)
{
    const TReportPeriod period = shownPeriod();
    emit periodChanged(period);
    if (recordKind() == 1) {
        if (m_attendanceSheet)
            emit attendanceQueryRequested(period);
        else
            showNoDataNotice(tsKQReport, kNoKQRecords);
        return;
    }
    QElapsedTimer clock;
    clock.start();
    const Status loaded =
        LoadPeriodDPRecords(m_dm, m_classKey ? m_classKey() : QString(), dFrom->date(), dTo->date());
    m_timings.readMs = clock.nsecsElapsed() / 1e6;
    if (!loaded) {
        *failure = loaded.error();
        return;
    }
    const std::clock_t cpuStart = std::clock();
    const auto timed = qScopeGuard([&] {
        m_timings.buildMs = clock.nsecsElapsed() / 1e6 - m_timings.readMs;
        m_timings.buildCpuMs = double(std::clock() - cpuStart) * 1000.0 / CLOCKS_PER_SEC;
    });
    m_records = ReadReportRecords(m_dm.cdsDPTemp);
    if (!m_records.isEmpty()) {
        showEvaluationViews(true);
        BuildClassDPReport();
        BuildPersonList();
    } else {
        showEvaluationViews(false);
        m_classReport = {};
        m_personRows.clear();
        m_personReport = {};
        m_personCode.clear();
        m_personListBuilt = false;
        lvStudentList->clear();
        SBDPClassDetail->clearLines();
        SBDPPersonDetail->clearLines();
        showNoDataNotice(tsDPReport, kNoDPRecords);
        showNoDataNotice(tsPersonReport, kNoDPRecords);
    }
}

void TReportPage::showEvaluationViews(bool withData)
{
    m_hasData = withData;
    for (QWidget* part : {static_cast<QWidget*>(DPClassChart), static_cast<QWidget*>(tvDPTypeList),
                          static_cast<QWidget*>(SBDPClassDetail), static_cast<QWidget*>(DPPersonChart),
                          pnlPersonItems, pnlPersonRight})
        part->setVisible(withData);
}

// ---- the class evaluation report -----------------------------------------------------------------

void TReportPage::BuildClassDPReport()
{
    removeNoDataNotice(tsDPReport);
    TReportWeighting weighting;
    weighting.studentCount = m_dm.cdsStudents.isActive() ? m_dm.cdsStudents.recordCount() : 0;
    weighting.groupRule = m_dm.settings.groupRule;
    RecordSet& members = m_dm.cdsGroupItems;
    if (members.isActive()) {
        members.setFiltered(false);
        for (members.first(); !members.eof(); members.next())
            ++weighting.groupSizes[members.asString(u"GroupID")];
    }
    m_classReport = BuildDPReport(m_records, nullptr, [&weighting](const TDPReportRecord& record) {
        return weighting.weightOf(record);
    });

    m_classListBuilding = true;
    tvDPTypeList->clear();
    auto* root = new QTreeWidgetItem(QStringList{m_periodWord + QStringLiteral("点评(全班)")});
    tvDPTypeList->addTopLevelItem(root);
    for (const TReportItem& item : m_classReport.items)
        root->addChild(itemLine(item));
    m_classListBuilding = false;
    root->setExpanded(true);
    DPClassChart->showReport(m_classReport, titleLines(QStringLiteral("全班"), m_classReport.totals));
    {
        // One item selection, whether or not the current line changes.
        const QSignalBlocker quiet(tvDPTypeList);
        tvDPTypeList->setCurrentItem(root->childCount() > 0 ? root->child(0) : root);
    }
    DPTypeListChange();
}

void TReportPage::DPTypeListChange()
{
    QTreeWidgetItem* line = tvDPTypeList->currentItem();
    if (recordKind() != 0 || m_classListBuilding || !line || !m_dm.cdsDPTemp.isActive())
        return;
    QList<int> indexes;
    const bool child = line->parent() != nullptr;
    const QString name = line->data(0, kItemNameRole).toString();
    // The records are in item order: an item's records lie together.
    const auto first = child ? std::find_if(m_records.cbegin(), m_records.cend(),
                                            [&](const TDPReportRecord& r) { return r.itemName == name; })
                             : m_records.cbegin();
    const int item = first == m_records.cend() ? -1 : first->item;
    for (auto it = first; it != m_records.cend() && (!child || it->item == item); ++it)
        indexes.append(int(it - m_records.cbegin()));
    QList<qint64> ids;
    ids.reserve(indexes.size());
    for (int i : indexes)
        ids.append(m_records.at(i).id);
    SBDPClassDetail->setLines(ids, dpLineText(indexes));
    SBDPClassDetail->addDeleteButton();
}

std::function<TRecordLineText(int)> TReportPage::dpLineText(QList<int> indexes) const
{
    // Names are looked up only for the lines that come into view.
    return [this, indexes = std::move(indexes)](int line) {
        const TDPReportRecord& record = m_records.at(indexes.at(line));
        return TRecordLineText{
            DPRecordTopText(record, m_dm.DPObjectName(record.objectCode, record.objectType)),
            DPRecordBottomText(record, m_dm.TeacherDisplayName(record.teacherCode))};
    };
}

// ---- the personal report -------------------------------------------------------------------------

TReportStudent TReportPage::studentOf(const QString& code) const
{
    for (const TReportStudent& student : m_students) {
        if (student.code == code)
            return student;
    }
    return TReportStudent{code, code, 0, QString()};
}

void TReportPage::BuildPersonList()
{
    removeNoDataNotice(tsPersonReport);
    m_personListBuilt = false;
    edtPersonFindValue->clear();
    SBDPPersonDetail->clearLines();

    QHash<QString, QString> groupOf;
    RecordSet& members = m_dm.cdsGroupItems;
    if (members.isActive()) {
        members.setFiltered(false);
        for (members.first(); !members.eof(); members.next())
            groupOf.insert(members.asString(u"StudentCode"), members.asString(u"GroupID"));
    }
    m_students.clear();
    RecordSet& students = m_dm.cdsStudents;
    if (students.isActive()) {
        for (students.first(); !students.eof(); students.next()) {
            const QString code = students.asString(u"sCode");
            m_students.append(TReportStudent{code, students.asString(u"sName"),
                                             int(students.asInteger(u"iClassNo")), groupOf.value(code)});
        }
    }
    m_personRows = BuildPersonRows(m_records, m_students);
    m_personCode.clear();
    fillPersonList();
    m_personListBuilt = true;
    if (QTreeWidgetItem* top = lvStudentList->topLevelItem(0)) {
        // The top row takes the focus without being selected: its chart and items show, its
        // records only once a row is chosen.
        lvStudentList->setCurrentItem(top, 0, QItemSelectionModel::NoUpdate);
        if (m_personCode != top->text(5))
            showPerson(top);
    }
}

void TReportPage::fillPersonList()
{
    const bool built = m_personListBuilt;
    m_personListBuilt = false;
    const QList<QTreeWidgetItem*> selected = lvStudentList->selectedItems();
    const QString selectedCode = selected.isEmpty() ? QString() : selected.first()->text(5);
    const QString currentCode =
        lvStudentList->currentItem() ? lvStudentList->currentItem()->text(5) : QString();
    lvStudentList->setUpdatesEnabled(false);
    lvStudentList->clear();
    QList<QTreeWidgetItem*> items;
    items.reserve(m_personRows.size());
    for (const TPersonRow& row : m_personRows) {
        auto* item = new QTreeWidgetItem(
            QStringList{row.name, QString::number(row.classNo), Tdm::ScoreText(row.praise, false),
                        Tdm::ScoreText(row.improve, false), Tdm::ScoreText(row.total(), false), row.code});
        for (int c = 1; c < 5; ++c)
            item->setTextAlignment(c, Qt::AlignCenter);
        items.append(item);
    }
    lvStudentList->addTopLevelItems(items);
    for (QTreeWidgetItem* item : items) {
        if (built && item->text(5) == currentCode)
            lvStudentList->setCurrentItem(item, 0, QItemSelectionModel::NoUpdate);
        if (built && item->text(5) == selectedCode)
            item->setSelected(true);
    }
    lvStudentList->setUpdatesEnabled(true);
    m_personListBuilt = built;
    RepaintPersonList();
}

void TReportPage::showPerson(QTreeWidgetItem* row)
{
    if (!m_personListBuilt || !row || !m_dm.cdsDPTemp.isActive())
        return;
    const TReportStudent student = studentOf(row->text(5));
    m_personCode = student.code;
    m_personGroup = student.groupId;
    tvPersonTypeList->setToolTip(QString());
    tvPersonTypeList->setProperty("hint", student.groupId);
    const QList<int> indexes = RecordsOfStudent(m_records, student);
    m_personReport =
        BuildDPReport(m_records, &indexes, [](const TDPReportRecord& record) { return record.value; });

    m_personItemsBuilding = true;
    tvPersonTypeList->clear();
    auto* root = new QTreeWidgetItem(
        QStringList{m_periodWord + QStringLiteral("点评(") + student.name + QLatin1Char(')')});
    tvPersonTypeList->addTopLevelItem(root);
    for (const TReportItem& item : m_personReport.items)
        root->addChild(itemLine(item));
    m_personItemsBuilding = false;
    root->setExpanded(true);
    DPPersonChart->showReport(m_personReport, titleLines(student.name, m_personReport.totals));
    {
        const QSignalBlocker quiet(tvPersonTypeList);
        tvPersonTypeList->setCurrentItem(root);
    }
    PersonTypeListChange();
}

void TReportPage::PersonTypeListChange()
{
    QTreeWidgetItem* line = tvPersonTypeList->currentItem();
    if (recordKind() != 0 || m_personItemsBuilding || !line || !m_dm.cdsDPTemp.isActive() ||
        lvStudentList->selectedItems().isEmpty())
        return;
    const TReportStudent student{m_personCode, QString(), 0, tvPersonTypeList->property("hint").toString()};
    const bool child = line->parent() != nullptr;
    const QString name = line->data(0, kItemNameRole).toString();
    QList<int> indexes;
    QList<qint64> ids;
    for (int i = 0; i < m_records.size(); ++i) {
        const TDPReportRecord& record = m_records.at(i);
        if (RecordCountsFor(record, student) && (!child || record.itemName == name)) {
            indexes.append(i);
            ids.append(record.id);
        }
    }
    SBDPPersonDetail->setLines(ids, dpLineText(indexes));
    SBDPPersonDetail->addDeleteButton();
}

void TReportPage::StudentListColumnClick(int column)
{
    if (!m_personListBuilt)
        return;
    m_sortColumn = column;
    m_sortDescending = !m_sortDescending;
    SortPersonRows(m_personRows, column, m_sortDescending);
    fillPersonList();
}

bool TReportPage::personRowHighlighted(int row) const
{
    QTreeWidgetItem* item = lvStudentList->topLevelItem(row);
    return item && item->data(0, Qt::UserRole).toBool();
}

void TReportPage::RepaintPersonList()
{
    const QString text = edtPersonFindValue->text().trimmed();
    bool ok = false;
    const int value = text.toInt(&ok);
    const auto item = TPersonRuleItem(std::clamp(cbPersonFindItem->currentIndex(), 0, 2));
    const QString comparison = cbPersonFindComp->currentText();
    QHash<QString, const TPersonRow*> rows;
    for (const TPersonRow& row : m_personRows)
        rows.insert(row.code, &row);
    for (int i = 0; i < lvStudentList->topLevelItemCount(); ++i) {
        QTreeWidgetItem* line = lvStudentList->topLevelItem(i);
        const TPersonRow* row = rows.value(line->text(5));
        const bool lit = ok && row && PersonRowMatches(*row, item, comparison, value);
        line->setData(0, Qt::UserRole, lit);
        for (int c = 0; c < 6; ++c) {
            line->setBackground(c, lit ? QBrush(GetTitleBackColor()) : QBrush());
            line->setForeground(c, lit ? QBrush(Qt::white) : QBrush(Qt::black));
        }
    }
}

void TReportPage::SearchStudent()
{
    const QString text = edtSearch->text();
    if (text.isEmpty() || !m_personListBuilt)
        return;
    for (int i = 0; i < lvStudentList->topLevelItemCount(); ++i) {
        QTreeWidgetItem* row = lvStudentList->topLevelItem(i);
        if (row->text(0).contains(text, Qt::CaseSensitive)) {
            lvStudentList->setCurrentItem(row);
            lvStudentList->scrollToItem(row);
            return;
        }
    }
    ShowMessageTip(QStringLiteral("未找到姓名含 [") + text + QStringLiteral("] 的学生！"), 2000);
}

// ---- deleting a record ---------------------------------------------------------------------------

void TReportPage::DeleteDPRecord(qint64 recordId)
{
    if (QuorixMsgBox(QStringLiteral("您确定要删除此点评记录吗？删除后不可恢复！"), 1, 0, window()) != 1)
        return;
    bool deleted = false;
    {
        ShowWaiting(window(), QStringLiteral("正在删除点评数据......"));
        const auto hide = qScopeGuard([] { HideWait(); });
        deleted = m_dm.DeleteDPRecord(int(recordId));
        if (deleted)
            Query();
    }
    ShowMessageTip(deleted ? QStringLiteral("点评记录删除成功！") : QStringLiteral("点评记录删除 失败！！！"),
                   2000);
}

// ---- no-data notices -----------------------------------------------------------------------------

bool TReportPage::eventFilter(QObject* watched, QEvent* event)
{
    // The notice stays centred on its sheet whatever the window's size.
    if (event->type() == QEvent::Resize) {
        auto* sheet = qobject_cast<QWidget*>(watched);
        if (QLabel* notice = noDataNotice(sheet))
            notice->move(std::max(0, (sheet->width() - notice->width()) / 2), 40);
    }
    return QWidget::eventFilter(watched, event);
}

QLabel* TReportPage::noDataNotice(QWidget* sheet)
{
    return sheet ? sheet->findChild<QLabel*>(QStringLiteral("Label_Msg"), Qt::FindDirectChildrenOnly)
                 : nullptr;
}

void TReportPage::showNoDataNotice(QWidget* sheet, const QString& text)
{
    QLabel* notice = noDataNotice(sheet);
    if (!notice) {
        notice = new QLabel(sheet);
        notice->setObjectName(QStringLiteral("Label_Msg"));
        notice->setFont(dpstyle::songFont(dpstyle::pointsToPixels(16), true));
        notice->setStyleSheet(QStringLiteral("color: red; background: transparent;"));
    }
    notice->setText(text);
    notice->adjustSize();
    notice->move(std::max(0, (sheet->width() - notice->width()) / 2), 40);
    notice->show();
    notice->raise();
}

void TReportPage::removeNoDataNotice(QWidget* sheet)
{
    if (QLabel* notice = noDataNotice(sheet)) {
        notice->hide();
        notice->setObjectName(QString());
        notice->deleteLater();
    }
}
