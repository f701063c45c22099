/*
 * Shows the roll-call dialog: TRollCallDraw picks an index among the open class's students or
 * groups, showCandidate shows that row's name and picture and stores its code in the dialog's
 * hint, and the send button accepts the dialog so RunRollCall returns "code,name". While it is
 * open the dimming mask is shown and the student record set carries a class filter; both are
 * undone in done() or the destructor. TRollCallMusic plays a sound file for as long as a draw
 * runs.
 */
#include "ufrmRange.h"

#include "commatext.h"
#include "filterexpression.h"
#include "quorixpub.h"
#include "uDM.h"
#include "uFrameTitle.h"
#include "ufrmAlpha.h"
#include "ufrmMessage.h"
#include "uPubType.h"
#include "uRollCallDraw.h"
#include "uWindowPieces.h"

#include <QAudioOutput>
#include <QFileInfo>
#include <QLabel>
#include <QMediaPlayer>
#include <QPushButton>
#include <QUrl>

namespace {

const QString kNoCandidates = QStringLiteral("无可选名单！");

// The two action buttons wear the highlight colour; while a draw runs they are greyed out in the
// second theme colour with black text.
QString actionButtonStyle()
{
    // Hover is 25% lighter and pressed 25% darker than the highlight colour.
    return QStringLiteral("QPushButton { color: white; background: %1; border: none; border-radius: 4px; }"
                          "QPushButton:hover { background: %2; }"
                          "QPushButton:pressed { background: %3; }"
                          "QPushButton:disabled { color: black; background: %4;"
                          " border: 1px solid rgb(210, 210, 210); }")
        .arg(dpstyle::css(dpstyle::kHighlightColor), dpstyle::css(dpstyle::kHighlightColor.lighter(125)),
             dpstyle::css(dpstyle::kHighlightColor.darker(125)), dpstyle::css(dpstyle::kSecondThemeColor));
}

QString stopButtonStyle()
{
    return QStringLiteral("QPushButton { color: %1; background: white; border: 1px solid %1;"
                          " border-radius: 4px; }"
                          "QPushButton:hover { color: white; background: %1; }"
                          "QPushButton:pressed { color: white; background: %2; }")
        .arg(dpstyle::css(dpstyle::kBadgeColor), dpstyle::css(dpstyle::kBadgeColor.darker(125)));
}

void hideDimmingMask()
{
    if (TfrmAlpha* mask = DimmingMaskWindow())
        mask->hide();
}

} // namespace

// ---- music -------------------------------------------------------------------------------------------

TRollCallMusic::TRollCallMusic() = default;

TRollCallMusic::~TRollCallMusic()
{
    stop();
}

void TRollCallMusic::play(const QString& path)
{
    // A missing file means a silent draw; the player is made only for the first file found.
    if (!QFileInfo::exists(path))
        return;
    if (!m_player) {
        m_output = std::make_unique<QAudioOutput>();
        m_player = std::make_unique<QMediaPlayer>();
        m_player->setAudioOutput(m_output.get());
    }
    // Errors arrive later as signals nobody listens to: a draw without sound is still a draw.
    m_player->setSource(QUrl::fromLocalFile(path));
    m_player->play();
    m_started = true;
}

void TRollCallMusic::stop()
{
    if (!m_player)
        return;
    m_player->stop();
    // Releases the file, so the main window can delete it at the end.
    m_player->setSource(QUrl());
    m_started = false;
}

// ---- the dialog -------------------------------------------------------------------------------------

TfrmRange::TfrmRange(Tdm& dm, const QString& classKey, bool groupMode, QWidget* parent)
    : TDPDialog("frmRange", QStringLiteral("随机抽选"), kWidth, kHeight, parent)
    , m_dm(dm)
    , m_groupMode(groupMode)
{
    // The key is "year,grade,class"; with fewer than three fields the grade stays empty and
    // candidateCount() is 0.
    const QStringList key = commatext::split(classKey);
    m_year = key.value(0);
    if (key.size() >= 3) {
        m_grade = key.value(1);
        m_classCode = key.value(2);
    }
    FrameTitle1->setTitle(QStringLiteral("随机抽选"));

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(43, 72, 200, 200);
    Image1->setScaledContents(true);
    Image1->setAlignment(Qt::AlignCenter);
    Image1->setAttribute(Qt::WA_TranslucentBackground);

    labName = new QLabel(this);
    labName->setObjectName(QStringLiteral("labName"));
    labName->setFont(dpstyle::songFont(dpstyle::pointsToPixels(16)));
    labName->setAlignment(Qt::AlignCenter);
    // Centred on the design's left 314 over the free width right of the picture.
    labName->setGeometry(263, 153, 292, 40);

    pnlBottom = new QWidget(this);
    pnlBottom->setObjectName(QStringLiteral("pnlBottom"));
    pnlBottom->setGeometry(0, kHeight - 49, kWidth, 49);
    pnlBottom->setStyleSheet(
        QStringLiteral("#pnlBottom { background: %1; border-top: 1px solid %2; }")
            .arg(dpstyle::css(dpstyle::kSecondThemeColor), dpstyle::css(QColor(220, 220, 220))));
    pnlBottom->setAttribute(Qt::WA_StyledBackground);

    const auto makeButton = [this](const char* name, const QString& caption, int left) {
        auto* button = new QPushButton(caption, pnlBottom);
        button->setObjectName(QLatin1String(name));
        button->setFont(dpstyle::songFont(dpstyle::pointsToPixels(11)));
        button->setCursor(Qt::PointingHandCursor);
        button->setFocusPolicy(Qt::NoFocus);
        button->setGeometry(left, 9, 110, 32);
        return button;
    };
    btnStop = makeButton("btnStop", QStringLiteral("停止"), 185);
    btnRange = makeButton("btnRange", QStringLiteral("再抽一次"), 315);
    btnSend = makeButton("btnSend", QStringLiteral("发送点评"), 445);
    btnStop->setStyleSheet(stopButtonStyle());
    btnRange->setStyleSheet(actionButtonStyle());
    btnSend->setStyleSheet(actionButtonStyle());
    // Shown only while a draw runs, see setDrawing.
    btnStop->hide();

    m_draw = new TRollCallDraw(this);
    // A setting of 0 or less means 5; each unit is 50 ms, so 5 gives a 250 ms step and 25 steps
    // take about six seconds.
    const int speed = m_dm.settings.rangeSpeed > 0 ? m_dm.settings.rangeSpeed : 5;
    m_draw->setStepInterval(speed * 50);
    connect(m_draw, &TRollCallDraw::picked, this, &TfrmRange::showCandidate);
    connect(m_draw, &TRollCallDraw::finished, this, &TfrmRange::drawFinished);
    connect(btnRange, &QPushButton::clicked, this, &TfrmRange::Draw);
    connect(btnStop, &QPushButton::clicked, this, &TfrmRange::StopDraw);
    connect(btnSend, &QPushButton::clicked, this, &QDialog::accept);

    ShowDimmingMask();
    // Tells the destructor whether done() has already hidden the mask.
    m_maskShown = true;
}

TfrmRange::~TfrmRange()
{
    if (m_maskShown)
        hideDimmingMask();
    // The class filter served this opening only: left on, it would hide the students of the
    // next class opened, since a record set keeps its filter over loads.
    if (m_filterSet) {
        (void)m_dm.cdsStudents.setFilter(m_previousFilter);
        m_dm.cdsStudents.setFiltered(m_previousFiltered);
    }
}

QString TfrmRange::pick() const
{
    return ElementHint(this);
}

QString TfrmRange::shownName() const
{
    return labName->text();
}

QString TfrmRange::resultText() const
{
    // Only a dialog closed by the send button with a pick yields text; any other close, or no
    // pick, gives empty.
    if (result() != QDialog::Accepted || pick().isEmpty())
        return {};
    return commatext::join({pick(), shownName()});
}

int TfrmRange::candidateCount() const
{
    // With no class open there is nothing to draw, even if a record set is active.
    if (m_grade.isEmpty())
        return 0;
    // Counts the whole set; only the students carry the class filter from FirstActivation.
    const RecordSet& rows = m_groupMode ? m_dm.cdsGroupInfo : m_dm.cdsStudents;
    return rows.isActive() ? rows.recordCount() : 0;
}

void TfrmRange::FirstActivation()
{
    dpstyle::roundWidget(this, 16);
    if (!m_grade.isEmpty() && m_dm.cdsStudents.isActive()) {
        RecordSet& students = m_dm.cdsStudents;
        m_previousFilter = students.filter();
        m_previousFiltered = students.isFiltered();
        // The year is passed through toInt(), so text that is no number becomes 0; grade and class
        // are quoted.
        const QString filter = QStringLiteral("InYear=%1 and GradeCode=%2 and ClassCode=%3")
                                   .arg(QString::number(m_year.toInt()), FilterExpression::quoted(m_grade),
                                        FilterExpression::quoted(m_classCode));
        // The previous filter is restored by the destructor only when this one was set.
        if (students.setFilter(filter)) {
            students.setFiltered(true);
            m_filterSet = true;
        }
    }
    if (candidateCount() == 0) {
        // Nothing to draw from (no class open, or a class without students or groups): no draw,
        // and nothing to hand to the evaluation either.
        labName->setText(kNoCandidates);
        // Shows the style's class picture beside the notice; without it the picture stays empty.
        if (const Result<QImage> picture = m_dm.StyleImage(QStringLiteral("Class")); picture)
            Image1->setPixmap(QPixmap::fromImage(picture.value()));
        btnRange->setEnabled(false);
        btnSend->setEnabled(false);
        return;
    }
    // With candidates, the first draw starts at once on first activation.
    Draw();
}

void TfrmRange::Draw()
{
    const int count = candidateCount();
    // A click during a running draw does nothing; the button is disabled then anyway.
    if (count == 0 || m_draw->running())
        return;
    setDrawing(true);
    // The music starts before the first pick, which start() shows at once.
    m_music.play(GetAppPath() + QStringLiteral("dm.mp3"));
    m_draw->start(count);
}

void TfrmRange::StopDraw()
{
    m_draw->stop();
}

void TfrmRange::showCandidate(int index)
{
    RecordSet& rows = m_groupMode ? m_dm.cdsGroupInfo : m_dm.cdsStudents;
    rows.first();
    // Walks from the first row to the index-th; a short move or the end of the set leaves the
    // previous candidate on show.
    if (rows.moveBy(index) != index || rows.eof())
        return;
    if (m_groupMode) {
        SetElementTag(Image1, 0);
        labName->setText(rows.asString(u"GroupName"));
        SetElementHint(this, rows.asString(u"ID"));
    } else {
        // Tag 1 for a female student, 0 otherwise; it is passed on to StudentPhoto.
        SetElementTag(Image1, rows.asString(u"sSex") == QStringLiteral("女") ? 1 : 0);
        labName->setText(rows.asString(u"sName"));
        // The dialog's hint holds the pick's code, read by pick() and resultText().
        SetElementHint(this, rows.asString(u"sCode"));
    }
    // Pictures are cached by index for the dialog's life, so later steps landing on a seen
    // candidate load nothing.
    auto cached = m_pictures.constFind(index);
    if (cached == m_pictures.constEnd()) {
        QImage picture;
        if (m_groupMode) {
            const QString name = rows.asString(u"GroupImage");
            Result<QImage> image = m_dm.StyleImage(name.isEmpty() ? QStringLiteral("group") : name);
            // A picture name the style library lacks shows the default group picture.
            if (!image)
                image = m_dm.StyleImage(QStringLiteral("group"));
            if (image)
                picture = image.value();
        } else {
            const QString file = rows.asString(u"imgfile");
            // A photo name gives the hint school\year\grade\class\file; no name gives an empty
            // hint.
            const QString hint =
                file.isEmpty()
                    ? QString()
                    : QStringList{GetSchoolId(), m_year, m_grade, m_classCode, file}.join(QLatin1Char('\\'));
            picture = m_dm.StudentPhoto(hint, ElementTag(Image1));
        }
        // A missing picture caches an empty pixmap, so the index is not looked up again.
        cached = m_pictures.insert(index, QPixmap::fromImage(picture));
    }
    Image1->setPixmap(cached.value());
}

void TfrmRange::drawFinished(int)
{
    // The music stops whether the draw ran out or was stopped.
    m_music.stop();
    setDrawing(false);
    // A close asked for during the draw is carried out now; the rejected dialog gives no result
    // text.
    if (m_closeAfterDraw) {
        m_closeAfterDraw = false;
        QDialog::reject();
    }
}

void TfrmRange::setDrawing(bool drawing)
{
    btnStop->setVisible(drawing);
    btnRange->setEnabled(!drawing);
    // Send needs a finished draw with a pick shown.
    btnSend->setEnabled(!drawing && !pick().isEmpty());
}

void TfrmRange::reject()
{
    // Closing during a draw lets the draw run out first (with its music); the window then closes
    // without a pick.
    if (m_draw->running()) {
        m_closeAfterDraw = true;
        return;
    }
    QDialog::reject();
}

void TfrmRange::done(int result)
{
    // Every close passes here, so the mask goes at once, not when the dialog object is destroyed.
    hideDimmingMask();
    m_maskShown = false;
    // Cleared before stopping the draw: stop() emits finished, and drawFinished must not reject a
    // dialog already closing.
    m_closeAfterDraw = false;
    m_draw->stop();
    QDialog::done(result);
}

QString RunRollCall(Tdm& dm, const QString& classKey, bool groupMode)
{
    // Modal over the main window; the answer is "code,name" or empty.
    TfrmRange dialog(dm, classKey, groupMode, FindMainWindow());
    dialog.exec();
    return dialog.resultText();
}
