/*
 * Shared look and behaviour for the client's windows: colour helpers, the Song font, pictures from
 * the style library, badge sizing, rounded masks and the menu style sheet. Picture helpers call
 * ensureStyleLibrary first, so they work whether or not the library was registered at start. Title
 * dragging keeps one static state for every handle; each handle gets its own event filter that
 * only watches its events and never consumes them. The widgets below react to the mouse
 * themselves: TClickLabel, TScoreBadge and TBitmapButton.
 */
#include "uWindowPieces.h"

#include "quorixpub.h"

#include <QBitmap>
#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QResource>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace dpstyle {

QString css(const QColor& colour)
{
    return QStringLiteral("rgb(%1, %2, %3)").arg(colour.red()).arg(colour.green()).arg(colour.blue());
}

// Each channel is linearised from sRGB, weighted into a relative luminance, and the lighter
// luminance plus 0.05 is divided by the darker plus 0.05; white on black gives 1.05 / 0.05 = 21,
// so the argument order does not matter.
double contrastRatio(const QColor& a, const QColor& b)
{
    auto luminance = [](const QColor& c) {
        auto channel = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QFont songFont(int pixelSize, bool bold)
{
    // QuorixInstallFonts runs on every call, before the font is built.
    QuorixInstallFonts();
    QFont font(QStringLiteral("宋体"));
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}

int pointsToPixels(int points)
{
    // Adding 36 (half of 72) before the integer division rounds to the nearest pixel: 11 pt gives
    // 1092 / 72 = 15 px, where the exact value is 14.67.
    return (points * 96 + 36) / 72;
}

void ensureStyleLibrary()
{
    // The presence of this picture is taken as the sign that the library is already registered, so
    // repeated calls cost only one lookup.
    if (QFile::exists(QStringLiteral(":/PNG/AppLogo")))
        return;
    // The folder from GetAppPath is tried before the executable's own folder; the first successful
    // registration ends the search, and when none succeeds the pictures simply come back null.
    const QStringList folders{GetAppPath(), QCoreApplication::applicationDirPath() + QLatin1Char('/')};
    for (const QString& folder : folders) {
        if (QResource::registerResource(folder + QStringLiteral("Styles/DPStyle.rcc")))
            return;
    }
}

QPixmap stylePixmap(const QString& resourcePath)
{
    ensureStyleLibrary();
    return QPixmap(resourcePath);
}

QPixmap buttonFace(const QString& resourcePath)
{
    ensureStyleLibrary();
    const QImage image(resourcePath);
    if (image.isNull())
        return {};
    QPixmap face = QPixmap::fromImage(image);
    // In a bitmap mask set bits are opaque; MaskInColor sets them on every pixel that is not
    // white (the documented meaning of the two modes is the other way round).
    face.setMask(QBitmap::fromImage(image.createMaskFromColor(qRgb(255, 255, 255), Qt::MaskInColor)));
    return face;
}

void fitBadge(QLabel* badge, const QRect& place, Qt::Alignment anchor)
{
    // Room for the pill's round ends beside the figures.
    const int needed = badge->fontMetrics().horizontalAdvance(badge->text()) + 8;
    // The badge never gets narrower than its place. Example: a 30-wide place whose text needs 36
    // becomes 36 wide; anchored right its left edge moves 6 to the left, centred it moves 3 to the
    // left.
    const int width = std::max(place.width(), needed);
    int left = place.x();
    if (anchor & Qt::AlignRight)
        left = place.x() + place.width() - width;
    else if (anchor & Qt::AlignHCenter)
        left = place.x() + (place.width() - width) / 2;
    badge->setGeometry(left, place.y(), width, place.height());
}

void roundWidget(QWidget* widget, int ellipse)
{
    // An empty size would give an empty mask, so nothing is done until the widget has a real size.
    if (!widget || widget->width() <= 0 || widget->height() <= 0)
        return;
    QBitmap mask(widget->size());
    // color0 bits are transparent and color1 bits opaque, so only the rounded rectangle stays
    // visible; the radius is half the ellipse on both axes.
    mask.fill(Qt::color0);
    QPainter painter(&mask);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::color1);
    painter.drawRoundedRect(QRectF(QPointF(0, 0), QSizeF(widget->size())), ellipse / 2.0, ellipse / 2.0);
    painter.end();
    widget->setMask(mask);
}

void applyMenuLook(QMenu* menu)
{
    menu->setFont(songFont(14));
    menu->setStyleSheet(
        QStringLiteral("QMenu { background: %1; border: 1px solid %2; padding: 4px 0; }"
                       "QMenu::item { padding: 6px 28px 6px 24px; color: rgb(30, 34, 40); }"
                       "QMenu::item:selected { color: white; border: 1px solid %2;"
                       " background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 %3, stop:1 %4); }"
                       "QMenu::item:disabled { color: rgb(160, 160, 160); }"
                       "QMenu::separator { height: 1px; background: %2; margin: 4px 8px; }")
            .arg(css(kPageColor), css(kThemeColor), css(kHighlightColor), css(QColor(90, 150, 230))));
}

namespace {

struct DragState
{
    bool dragging = false;
    QPoint press;
};

// A single static state shared by every handle, so only one drag can be under way in the whole
// client.
DragState& dragState()
{
    static DragState state;
    return state;
}

class DragFilter : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* handle = static_cast<QWidget*>(watched);
        DragState& state = dragState();
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::LeftButton) {
                state.dragging = true;
                // The press position is kept in the handle's own coordinates; since the handle
                // moves with its window, later move positions stay relative to the same point.
                state.press = mouse->position().toPoint();
            }
            break;
        }
        case QEvent::MouseButtonDblClick:
            state.dragging = false;
            break;
        case QEvent::MouseMove:
            if (state.dragging) {
                auto* mouse = static_cast<QMouseEvent*>(event);
                QWidget* window = handle->window();
                // Example: pressed at (40, 10), a move event at (45, 12) shifts the window by (5,
                // 2), after which the pointer is back at (40, 10) in the handle.
                window->move(window->pos() + mouse->position().toPoint() - state.press);
            }
            break;
        case QEvent::MouseButtonRelease:
            state.dragging = false;
            break;
        default:
            break;
        }
        // Returning false lets every event reach the handle as well; the filter only watches.
        return false;
    }
};

} // namespace

void TitleDrag::install(QWidget* handle)
{
    // The filter is a child of the handle and is freed with it.
    handle->installEventFilter(new DragFilter(handle));
}

bool TitleDrag::dragging()
{
    return dragState().dragging;
}

} // namespace dpstyle

TClickLabel::TClickLabel(QWidget* parent)
    : QLabel(parent)
{
}

void TClickLabel::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        m_down = true;
        emit pressed(event->position().toPoint());
    }
    // Accepting the press keeps it from reaching the parent, so a click on the title bar's close
    // image does not start a title drag.
    event->accept();
}

void TClickLabel::mouseReleaseEvent(QMouseEvent* event)
{
    const bool wasDown = m_down;
    m_down = false;
    // A click needs a left press that began on this label and a release still inside it; moving
    // off before releasing cancels it.
    if (wasDown && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
    event->accept();
}

void TClickLabel::enterEvent(QEnterEvent* event)
{
    QLabel::enterEvent(event);
    emit entered();
}

void TClickLabel::leaveEvent(QEvent* event)
{
    QLabel::leaveEvent(event);
    emit left();
}

TScoreBadge::TScoreBadge(Kind kind, QWidget* parent)
    : QLabel(parent)
    , m_kind(kind)
{
    setAlignment(Qt::AlignCenter);
}

QColor TScoreBadge::fillColor() const
{
    switch (m_kind) {
    case Kind::Praise:
        return dpstyle::kPraiseBadgeColor;
    case Kind::Improvement:
        return dpstyle::kImprovementBadgeColor;
    case Kind::Total:
        break;
    }
    // A total takes its colour from its sign: "-3" is red, "5" or "+5" blue.
    return text().startsWith(QLatin1Char('-')) ? dpstyle::kImprovementBadgeColor : dpstyle::kPraiseBadgeColor;
}

void TScoreBadge::paintEvent(QPaintEvent*)
{
    if (text().isEmpty())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A thin white frame keeps the pill apart from a photo or a background of similar colour.
    const QRectF pill = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // Half the shorter side as radius gives fully round ends; the half-pixel inset puts the
    // 1-pixel pen on pixel centres so the frame stays sharp.
    const qreal radius = std::min(pill.height(), pill.width()) / 2;
    p.setPen(QPen(QColor(255, 255, 255), 1));
    p.setBrush(fillColor());
    p.drawRoundedRect(pill, radius, radius);
    p.setPen(dpstyle::kBadgeTextColor);
    p.setFont(font());
    p.drawText(rect(), Qt::AlignCenter, text());
}

TBitmapButton::TBitmapButton(QWidget* parent)
    : QAbstractButton(parent)
{
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
}

void TBitmapButton::setFaces(const QString& up, const QString& hot, const QString& down)
{
    m_up = dpstyle::buttonFace(up);
    m_hot = dpstyle::buttonFace(hot);
    m_down = down.isEmpty() ? QPixmap() : dpstyle::buttonFace(down);
    m_disabled = down.isEmpty() ? m_up : m_down;
    update();
}

QSize TBitmapButton::sizeHint() const
{
    return m_up.isNull() ? QSize(80, 30) : m_up.size();
}

void TBitmapButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QPixmap* face = &m_up;
    // Face priority: disabled, then down (while pressed or checked, when a down face exists), then
    // hot (hover, or pressed or checked without a down face), then up; a null choice falls back to
    // the up face.
    if (!isEnabled())
        face = &m_disabled;
    else if ((isDown() || isChecked()) && !m_down.isNull())
        face = &m_down;
    else if (m_hover || isDown() || isChecked())
        face = &m_hot;
    if (face->isNull())
        face = &m_up;
    if (!face->isNull())
        painter.drawPixmap(rect(), *face);
    painter.setFont(font());
    QColor caption = m_captionColor;
    if (!isEnabled())
        caption.setAlpha(150);
    painter.setPen(caption);
    // The caption drops by one pixel while the button is held down.
    painter.drawText(rect().adjusted(0, 0, 0, isDown() ? 1 : 0), Qt::AlignCenter, text());
}

void TBitmapButton::mousePressEvent(QMouseEvent* event)
{
    // mouseDown is emitted before the base class handles the press.
    if (event->button() == Qt::LeftButton)
        emit mouseDown();
    QAbstractButton::mousePressEvent(event);
}

void TBitmapButton::enterEvent(QEnterEvent* event)
{
    m_hover = true;
    update();
    QAbstractButton::enterEvent(event);
}

void TBitmapButton::leaveEvent(QEvent* event)
{
    m_hover = false;
    update();
    QAbstractButton::leaveEvent(event);
}
