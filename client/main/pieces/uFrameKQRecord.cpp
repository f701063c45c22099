/*
 * Shows a long list of records in a scroll area that builds only as many line frames as the
 * viewport needs and reuses them as the list scrolls. TFrameKQRecord is one line with two texts
 * and reports clicks and hovers. TRecordDeleteButton is shared by all lines and reports the id of
 * the line it sits on. TRecordListBox keeps the ids and a text callback, and layoutLines fits pool
 * frames to the visible index range, naming each frame by prefix plus index. Hovering a line moves
 * the delete button there only after addDeleteButton; each setLines turns that off again.
 */
#include "uFrameKQRecord.h"

#include "quorixpub.h"
#include "uWindowPieces.h"

#include <QEnterEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollBar>

#include <algorithm>

TFrameKQRecord::TFrameKQRecord(QWidget* parent)
    : QFrame(parent)
{
    setFixedSize(kWidth, kHeight);
    setCursor(Qt::PointingHandCursor);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, GetContentColor());
    setPalette(palette);

    // The designs give the top text 12 pixels of height at 9 pt; a little more keeps the
    // descenders of the Chinese font whole.
    LabelTotalInfo = new QLabel(this);
    LabelTotalInfo->setObjectName(QStringLiteral("LabelTotalInfo"));
    LabelTotalInfo->setGeometry(1, 4, 237, 17);
    LabelTotalInfo->setFont(dpstyle::songFont(dpstyle::pointsToPixels(9)));
    LabelTotalInfo->setStyleSheet(QStringLiteral("color: rgb(30, 34, 40); background: transparent;"));

    txtCreater = new QLabel(this);
    txtCreater->setObjectName(QStringLiteral("txtCreater"));
    txtCreater->setGeometry(1, 24, 264, 18);
    txtCreater->setFont(dpstyle::songFont(dpstyle::pointsToPixels(9)));
    txtCreater->setStyleSheet(QStringLiteral("color: rgb(128, 128, 128); background: transparent;"
                                             " border: none; border-bottom: 1px solid rgb(210, 214, 220);"));
    // Both texts are filtered so that entering either one also counts as hovering the line.
    for (QLabel* label : {LabelTotalInfo, txtCreater}) {
        label->setCursor(Qt::PointingHandCursor);
        label->installEventFilter(this);
    }
}

void TFrameKQRecord::setRecord(qint64 recordId, const QString& top, const QString& bottom)
{
    m_recordId = recordId;
    // The id is also kept as the "tag" property.
    setProperty("tag", recordId);
    LabelTotalInfo->setText(top);
    // The tooltip shows the full top text when the label cuts it off.
    LabelTotalInfo->setToolTip(top);
    txtCreater->setText(bottom);
}

void TFrameKQRecord::setSelected(bool selected)
{
    m_selected = selected;
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, selected ? dpstyle::kSelectionColor : GetContentColor());
    setPalette(palette);
}

void TFrameKQRecord::mousePressEvent(QMouseEvent* event)
{
    // Accepting only left presses keeps the release on this frame for the left button, while other
    // presses go on to the parent.
    event->setAccepted(event->button() == Qt::LeftButton);
}

void TFrameKQRecord::mouseReleaseEvent(QMouseEvent* event)
{
    // Releasing after dragging off the frame emits nothing.
    if (event->button() == Qt::LeftButton &&
        rect().contains(mapFromGlobal(event->globalPosition().toPoint())))
        emit clicked(this);
}

void TFrameKQRecord::enterEvent(QEnterEvent* event)
{
    QFrame::enterEvent(event);
    emit hovered(this);
}

bool TFrameKQRecord::eventFilter(QObject* watched, QEvent* event)
{
    // The texts take no clicks of their own: their presses and releases reach the line.
    if (event->type() == QEvent::Enter && (watched == LabelTotalInfo || watched == txtCreater))
        emit hovered(this);
    // The filter only watches; it passes every event on.
    return QFrame::eventFilter(watched, event);
}

// ---- TRecordDeleteButton ------------------------------------------------------------------------

TRecordDeleteButton::TRecordDeleteButton(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("frameDelete"));
    setFixedSize(kSize, kSize);
    setAutoFillBackground(true);
    setCursor(Qt::PointingHandCursor);
    setToolTip(QStringLiteral("删除"));
    auto* image = new TClickLabel(this);
    image->setObjectName(QStringLiteral("imgDelete"));
    image->setGeometry(0, 0, kSize, kSize);
    image->setAlignment(Qt::AlignCenter);
    image->setPixmap(dpstyle::stylePixmap(QStringLiteral(":/PNG/CloseOn24")));
    image->setStyleSheet(QStringLiteral("background: transparent;"));
    imgDelete = image;
    // The button stays hidden until showOn places it on a line.
    hide();
    connect(image, &TClickLabel::clicked, this, [this] {
        // Clicks count only while the button is shown.
        if (isVisible())
            emit deleteClicked(m_recordId);
    });
}

void TRecordDeleteButton::showOn(TFrameKQRecord* line)
{
    m_recordId = line->recordId();
    setProperty("tag", m_recordId);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, GetMenuSelectColor());
    setPalette(palette);
    // The button goes at the line's right edge, one pixel below its top.
    move(line->x() + line->width() - kSize, line->y() + 1);
    show();
    raise();
}

// ---- TRecordListBox -----------------------------------------------------------------------------

TRecordListBox::TRecordListBox(const QString& linePrefix, QWidget* parent)
    : QScrollArea(parent)
    , m_prefix(linePrefix)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The content keeps the size setLines gives it, which is the height of the whole list, so the
    // scroll bar spans every record even though few frames exist.
    setWidgetResizable(false);
    m_content = new QWidget;
    m_content->setObjectName(linePrefix + QStringLiteral("content"));
    m_content->setAutoFillBackground(true);
    QPalette palette = m_content->palette();
    palette.setColor(QPalette::Window, dpstyle::kPageColor);
    m_content->setPalette(palette);
    m_content->installEventFilter(this);
    setWidget(m_content);

    // The button is a child of the content, so it scrolls along with the lines.
    m_deleteFrame = new TRecordDeleteButton(m_content);
    connect(m_deleteFrame, &TRecordDeleteButton::deleteClicked, this, &TRecordListBox::deleteClicked);
    // Scrolling hides the button and rebuilds the frames for the new range.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        // The line under the button is another one now.
        m_deleteFrame->hide();
        layoutLines();
    });
    clearLines();
}

void TRecordListBox::setLines(QList<qint64> recordIds, std::function<TRecordLineText(int)> text)
{
    m_ids = std::move(recordIds);
    m_text = std::move(text);
    // Delete is turned off on every call, so addDeleteButton must follow setLines.
    m_deleteEnabled = false;
    m_deleteFrame->hide();
    // The height is a top margin, one pitch per id, and the margin again.
    m_content->resize(kLeft + TFrameKQRecord::kWidth + 8, kTop + kPitch * int(m_ids.size()) + kTop);
    verticalScrollBar()->setValue(0);
    // Every frame is hidden, so layoutLines rewrites each one, even where a name still matches an
    // index whose id has changed.
    for (TFrameKQRecord* line : m_pool)
        line->hide();
    layoutLines();
}

void TRecordListBox::clearLines()
{
    // Empty ids and an empty callback leave a list with no lines; lineText then returns empty
    // texts.
    setLines({}, {});
}

void TRecordListBox::addDeleteButton()
{
    m_deleteEnabled = true;
    m_deleteFrame->raise();
}

TRecordLineText TRecordListBox::lineText(int index) const
{
    // Out-of-range indexes and a missing callback both give empty texts.
    if (index < 0 || index >= m_ids.size() || !m_text)
        return {};
    return m_text(index);
}

TFrameKQRecord* TRecordListBox::showLine(int index)
{
    if (index < 0 || index >= m_ids.size())
        return nullptr;
    // The scroll moves so the line's middle is in view. The explicit layout also covers the case
    // where no scroll was needed.
    ensureVisible(kLeft, kTop + kPitch * index + kPitch / 2, 0, kPitch);
    layoutLines();
    const QString name = m_prefix + QString::number(index);
    for (TFrameKQRecord* line : m_pool) {
        // nullptr comes back when no shown frame carries that index's name.
        if (line->isVisibleTo(m_content) && line->objectName() == name)
            return line;
    }
    return nullptr;
}

QList<TFrameKQRecord*> TRecordListBox::builtLines() const
{
    QList<TFrameKQRecord*> lines;
    for (TFrameKQRecord* line : m_pool) {
        if (!line->isHidden())
            lines.append(line);
    }
    // Pool order is not index order after reuse, so the lines are sorted by their y.
    std::sort(lines.begin(), lines.end(), [](auto* a, auto* b) { return a->y() < b->y(); });
    return lines;
}

void TRecordListBox::resizeEvent(QResizeEvent* event)
{
    QScrollArea::resizeEvent(event);
    // A taller viewport needs more frames.
    layoutLines();
}

bool TRecordListBox::eventFilter(QObject* watched, QEvent* event)
{
    // The pointer on the list's background, off every line: the button goes.
    if (watched == m_content && event->type() == QEvent::Enter)
        m_deleteFrame->hide();
    return QScrollArea::eventFilter(watched, event);
}

void TRecordListBox::layoutLines()
{
    const int count = int(m_ids.size());
    const int top = verticalScrollBar()->value();
    // The height is at least one pitch, so a tiny or empty viewport still builds a line.
    const int height = std::max(viewport()->height(), kPitch);
    // With kPitch 50 and kTop 10, a scroll of 120 over a 200 px viewport gives first (120 - 10) /
    // 50 = 2 and last (120 + 200 - 10) / 50 = 6, so 5 frames. An empty list gives last -1 and 0
    // frames.
    const int first = count == 0 ? 0 : std::clamp((top - kTop) / kPitch, 0, count - 1);
    const int last = count == 0 ? -1 : std::clamp((top + height - kTop) / kPitch, 0, count - 1);
    const int needed = last - first + 1;
    // The pool only grows, and each new frame is wired to showDeleteOn once.
    while (m_pool.size() < needed) {
        auto* line = new TFrameKQRecord(m_content);
        connect(line, &TFrameKQRecord::hovered, this, &TRecordListBox::showDeleteOn);
        m_pool.append(line);
    }
    for (int k = 0; k < m_pool.size(); ++k) {
        TFrameKQRecord* line = m_pool.at(k);
        const int index = first + k;
        // Extra frames lose their names, so showLine cannot match a stale one.
        if (k >= needed) {
            line->hide();
            line->setObjectName(QString());
            continue;
        }
        const QString name = m_prefix + QString::number(index);
        // Frame k always shows index first + k, so scrolling by one line rewrites every frame,
        // while a smaller scroll rewrites none.
        if (line->objectName() != name || line->isHidden()) {
            const TRecordLineText text = m_text ? m_text(index) : TRecordLineText{};
            line->setObjectName(name);
            line->setRecord(m_ids.at(index), text.top, text.bottom);
            line->move(kLeft, kTop + kPitch * index);
            line->show();
        }
    }
    // The button is kept above frames that were just shown.
    m_deleteFrame->raise();
}

void TRecordListBox::showDeleteOn(TFrameKQRecord* line)
{
    // Hovering moves the button only after addDeleteButton.
    if (m_deleteEnabled)
        m_deleteFrame->showOn(line);
}
