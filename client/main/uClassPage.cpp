/*
 * Builds and runs the class page: a scroll area whose inner widget holds grade headings and class
 * cards, laid out again on every resize. BuildClassList reads grades from cdsGradeList and loads
 * each grade's classes into cdsClassList, and a card's click calls OpenClass. OpenClass loads the
 * students, their name keys, evaluation details, scores and groups, then builds the board and
 * shows the student page. The scroll area's tag holds the open card's number, which
 * BackToClassList uses to refresh that card's week totals. m_opening refuses a second opening
 * while pending events run.
 */
#include "uClassPage.h"

#include "commatext.h"
#include "data/uDM.h"
#include "data/uPubType.h"
#include "quorixpub.h"
#include "uFrameClassPanel.h"
#include "uFrameGradePanel.h"
#include "ufrmMessage.h"
#include "uLayoutRules.h"
#include "uMainHost.h"
#include "uStudentBoard.h"
#include "uWindowPieces.h"

#include <QCoreApplication>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

TClassPage::TClassPage(Tdm& dm, TMainHost& host, QWidget* parent)
    : QWidget(parent)
    , m_dm(dm)
    , m_host(host)
{
    setObjectName(QStringLiteral("ClassPage"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    ScrollBoxClasses = new QScrollArea(this);
    ScrollBoxClasses->setObjectName(QStringLiteral("ScrollBoxClasses"));
    ScrollBoxClasses->setFrameShape(QFrame::NoFrame);
    ScrollBoxClasses->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The container is not sized by the scroll area; LayoutClassList sizes it to fit the controls.
    ScrollBoxClasses->setWidgetResizable(false);
    m_container = new QWidget;
    m_container->setObjectName(QStringLiteral("ClassList"));
    ScrollBoxClasses->setWidget(m_container);
    ScrollBoxClasses->setStyleSheet(QStringLiteral("QScrollArea, QWidget#ClassList { background: %1; }")
                                        .arg(dpstyle::css(dpstyle::kPageColor)));
    layout->addWidget(ScrollBoxClasses);
    ScrollBoxClasses->installEventFilter(this);
    // -1 means no class is open.
    SetElementTag(ScrollBoxClasses, -1);
}

int TClassPage::openClassIndex() const
{
    return ElementTag(ScrollBoxClasses);
}

void TClassPage::setOpenClassIndex(int index)
{
    SetElementTag(ScrollBoxClasses, index);
}

QList<TFrameClassPanel*> TClassPage::cards() const
{
    QList<TFrameClassPanel*> result;
    for (QWidget* w : m_controls) {
        if (auto* card = qobject_cast<TFrameClassPanel*>(w))
            result.append(card);
    }
    return result;
}

QList<TFrameGradePanel*> TClassPage::headings() const
{
    QList<TFrameGradePanel*> result;
    for (QWidget* w : m_controls) {
        if (auto* heading = qobject_cast<TFrameGradePanel*>(w))
            result.append(heading);
    }
    return result;
}

TFrameClassPanel* TClassPage::cardByKey(const QString& classKey) const
{
    for (TFrameClassPanel* card : cards()) {
        if (card->classKey() == classKey)
            return card;
    }
    return nullptr;
}

Status TClassPage::BuildClassList()
{
    // The guard closes the student query on every return, the early error returns included.
    auto release = qScopeGuard([] { RemoteStudentQryClose(); });
    // A first activation that failed half-way runs again: start from an empty page, not beside
    // the cards of the failed attempt.
    for (QWidget* control : std::as_const(m_controls))
        control->deleteLater();
    m_controls.clear();
    int gradeCounter = 0;
    int classCounter = 0;
    RecordSet& grades = m_dm.cdsGradeList;
    // An inactive grade list gives an empty page and still counts as success.
    if (!grades.isActive())
        return Status::success();
    for (grades.first(); !grades.eof(); grades.next()) {
        const QString year = grades.asString(u"InYear");
        const QString gradeCode = grades.asString(u"GradeCode");
        QString gradeName = m_dm.GradeName(gradeCode);
        if (gradeName.isEmpty())
            gradeName = QStringLiteral("***");
        const QString headingText = year + QStringLiteral("级") + gradeName;

        auto* heading = new TFrameGradePanel(m_container);
        heading->setObjectName(QStringLiteral("frameGrade_") + QString::number(gradeCounter));
        heading->setGradeText(headingText);
        heading->show();
        m_controls.append(heading);

        // A failure stops the build and is returned; headings and cards made so far stay on the
        // page.
        if (const Status loaded = m_dm.LoadGradeClasses(); !loaded)
            return loaded;
        RecordSet& classes = m_dm.cdsClassList;
        for (classes.first(); !classes.eof(); classes.next()) {
            const QString classCode = classes.asString(u"ClassCode");
            const QString className = m_dm.ClassName(classCode, classes.asString(u"AliasName"));
            const QString teacherCode = classes.asString(u"TeacherCode");

            auto* card = new TFrameClassPanel(m_container);
            card->setObjectName(QStringLiteral("frameClass_") + QString::number(classCounter));
            // The counter runs across all grades, so each card's tag and its "frameClass_" name
            // are unique on the page; BackToClassList finds the card by that name.
            SetElementTag(card, classCounter);
            // The class key joins year, grade and class with commas; OpenClass and BackToClassList
            // split it back into those three parts.
            card->setClass(QStringLiteral("%1,%2,%3").arg(year, gradeCode, classCode), className, classCode,
                           headingText + className);
            card->setTeacher(teacherCode.isEmpty() ? QString() : m_dm.TeacherName(teacherCode), teacherCode);
            // The count is set only when cdsTemp is active and has a row for this class code.
            if (m_dm.cdsTemp.isActive() && m_dm.cdsTemp.locate(QStringLiteral("ClassCode"), {classCode}))
                card->setStudentCount(int(m_dm.cdsTemp.asInteger(u"ncount")));
            connect(card, &TFrameClassPanel::cardClicked, this, [this](TFrameClassPanel* c) {
                if (const Status opened = OpenClass(c); !opened)
                    ShowApplicationError(opened.error());
            });
            card->show();
            m_controls.append(card);
            ++classCounter;
            // Clicks may arrive while the list is built.
            QCoreApplication::processEvents();
            // Events run just above may have closed the class list; the loop stops then rather
            // than reading a closed set.
            if (!classes.isActive())
                break;
        }
        ++gradeCounter;
    }
    return Status::success();
}

void TClassPage::LayoutClassList(int w, int h)
{
    QList<bool> isHeading;
    isHeading.reserve(m_controls.size());
    for (QWidget* control : std::as_const(m_controls))
        isHeading.append(qobject_cast<TFrameGradePanel*>(control) != nullptr);
    // One position comes back for each control, in the same order as m_controls.
    const QList<QPoint> positions =
        layoutrules::classListPositions(isHeading, ScrollBoxClasses->width(), w, h);
    int bottom = 0;
    for (int i = 0; i < m_controls.size(); ++i) {
        m_controls[i]->move(positions[i]);
        // bottom tracks the lowest control edge, so the container grows just far enough to scroll
        // to the last card.
        bottom = std::max(bottom, positions[i].y() + m_controls[i]->height());
    }
    // The scroll box has no frame; the part under a vertical bar is simply not seen.
    m_container->resize(ScrollBoxClasses->width(), bottom + 20);
}

bool TClassPage::eventFilter(QObject* watched, QEvent* event)
{
    // Every resize of the scroll box lays the list out again, from the top.
    if (watched == ScrollBoxClasses && event->type() == QEvent::Resize) {
        if (ScrollBoxClasses->verticalScrollBar()->isVisible())
            ScrollBoxClasses->verticalScrollBar()->setValue(0);
        // Cards are laid out as 260 x 120.
        LayoutClassList(260, 120);
    }
    return QWidget::eventFilter(watched, event);
}

void TClassPage::scrollByWheel(int delta)
{
    QScrollBar* bar = ScrollBoxClasses->verticalScrollBar();
    // The bar moves one single step per call, whatever the size of delta.
    bar->setValue(bar->value() + (delta < 0 ? bar->singleStep() : -bar->singleStep()));
}

void TClassPage::resetNavigation()
{
    m_host.setNavTitle(QStringLiteral("我的班级"));
    m_host.setClassKey(QString());
}

void TClassPage::writeNameKeys()
{
    RecordSet& students = m_dm.cdsStudents;
    for (students.first(); !students.eof(); students.next()) {
        QString key;
        // toUcs4 keeps a character outside the basic plane whole, so each character of the name
        // gives exactly one initial to the key.
        const QList<uint> characters = students.asString(u"sName").toUcs4();
        for (const uint character : characters) {
            const char32_t one = character;
            key += m_dm.PinyinInitial(QString::fromUcs4(&one, 1)).toUpper();
        }
        // A row whose edit or set fails is cancelled, so it is not left half edited.
        if (students.edit() && students.setValue(u"sNo", key))
            (void)students.post();
        else
            students.cancel();
    }
    // The keys serve this run's board only; nothing is sent back.
    students.mergeChangeLog();
    // The set is left on its first record for the readers that follow.
    students.first();
}

Status TClassPage::OpenClass(QWidget* control)
{
    // A click that arrives while a class is being opened (pending events run during the build)
    // would rebuild the board under the running build: it is ignored.
    if (m_opening || !control)
        return Status::success();
    m_opening = true;
    // The guard clears the flag on every exit, including the early returns below.
    auto notOpening = qScopeGuard([this] { m_opening = false; });

    ShowWaiting(window(), QString());
    TFrameClassPanel* card = nullptr;
    // A click on a control inside a card is traced up through its parents to the card itself.
    for (QWidget* w = control; w && !card; w = w->parentWidget())
        card = qobject_cast<TFrameClassPanel*>(w);
    if (!card) {
        HideWait();
        return Status::success();
    }
    // The index stays -1 until every read has succeeded, so a failed opening leaves no class
    // marked as open.
    setOpenClassIndex(-1);
    const QString name = card->displayName();
    m_host.setNavTitle(name);
    ShowWaiting(window(), QStringLiteral("正在读取 ") + name + QStringLiteral(" 数据......"));

    Status result;
    {
        // Runs on every exit from this block: it closes the student query and calls HideWait once
        // for each of the two ShowWaiting calls. If the class turned out to have no students, it
        // shows a tip, closes the set and resets the title and class key.
        auto finalStep = qScopeGuard([this] {
            RemoteStudentQryClose();
            HideWait();
            HideWait();
            RecordSet& students = m_dm.cdsStudents;
            if (students.isActive() && students.isEmpty()) {
                ShowMessageTip(QStringLiteral("此班级还没有学生名单！"), 2000);
                students.close();
                resetNavigation();
            }
        });
        const QString key = card->classKey();
        m_host.setClassKey(key);
        const QStringList parts = commatext::split(key);
        // A key with fewer than three parts returns success and builds no board; the final step
        // still runs.
        if (parts.size() < 3)
            return result;
        const QString& year = parts[0];
        const QString& grade = parts[1];
        const QString& classCode = parts[2];
        // Evaluations still waiting go first, so that the totals read below include them; they
        // stay in the outbox when the server cannot take them now.
        (void)m_dm.SendPendingRecords(true);
        if (const Status loaded = m_dm.LoadClassStudents(key); !loaded) {
            result = loaded;
            return result;
        }
        // An empty class leaves the final step to show the tip and reset the navigation.
        if (m_dm.cdsStudents.isEmpty())
            return result;
        writeNameKeys();
        // A read that fails has shown its error box; the board is not built on what is left of
        // the class opened before.
        if (!m_dm.LoadWeekDPDetails(grade, classCode, year.toInt()) ||
            !m_dm.LoadDPScores(grade, classCode, year.toInt()) || !m_dm.LoadGroups(grade, classCode, year)) {
            m_dm.cdsStudents.close();
            resetNavigation();
            m_host.showClassPage();
            return result;
        }

        TStudentBoard* board = m_host.board();
        // The order is set back to name initials before the view is switched, so every newly
        // opened class starts in that order.
        board->setOrderCaption(QStringLiteral("按拼音首字母"));
        board->btnStudent->setChecked(true);
        board->SwitchBoardView(board->btnStudent);

        // Only after all reads succeeded does the page record which card is open and show the
        // board.
        setOpenClassIndex(ElementTag(card));
        m_host.showStudentPage();
        m_host.showToolsStrip(true);
        m_host.setDownPictureVisible(true);
        // Remembering is a convenience for the next start: its failure (a read-only folder, a
        // server that went away) is logged, not put between the teacher and the class.
        if (const Status remembered = m_dm.RememberClass(grade, classCode, year); !remembered)
            WriteLogs(QStringLiteral("无法记住最后打开的班级：") + remembered.error());
    }
    return result;
}

Status TClassPage::OpenLastClass()
{
    const QString key = m_dm.LastClass();
    // No remembered class, or a key that no card on the page has, opens nothing and is still
    // success.
    if (key.isEmpty())
        return Status::success();
    TFrameClassPanel* card = cardByKey(key);
    return card ? OpenClass(card) : Status::success();
}

void TClassPage::BackToClassList()
{
    // Totals are refreshed only when a class is open on the student page; a failed read leaves the
    // card's old totals.
    if (m_host.studentPageShown() && openClassIndex() >= 0) {
        auto* card = m_container->findChild<TFrameClassPanel*>(QStringLiteral("frameClass_") +
                                                               QString::number(openClassIndex()));
        const QStringList parts = commatext::split(m_host.classKey());
        if (card && parts.size() >= 3) {
            const Result<TScorePair> totals =
                m_dm.ClassDPTotals(parts[1], parts[2], parts[0], card->studentCount());
            if (totals)
                card->showWeekTotals(totals->by, totals->pp);
        }
    }
    m_host.showClassPage();
    m_host.showToolsStrip(false);
    // Leaving the board always puts the mode back to Normal, so the next class opens in normal
    // mode.
    m_host.setBoardMode(TBoardMode::Normal);
    resetNavigation();
    m_host.setDownPictureVisible(false);
}
