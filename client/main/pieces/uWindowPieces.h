#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QLabel>
#include <QPixmap>
#include <QPoint>
#include <QString>

class QLabel;
class QMenu;
class QWidget;

// What every window of the client shares: the palette, the button faces built from style
// pictures, the title-dragging rule, and two small widgets (a clickable picture or label and a
// bitmap button with up/hot/down faces).
namespace dpstyle {

inline const QColor kTitleColor{13, 95, 207};
inline const QColor kTitleTextColor{255, 255, 255};
inline const QColor kThemeColor{198, 219, 255};
inline const QColor kHighlightColor{13, 95, 207};
inline const QColor kPageColor{255, 255, 255};
inline const QColor kSecondThemeColor{247, 247, 247};
inline const QColor kSelectionColor{198, 219, 255};
// Markers and the dialog title frames.
inline const QColor kBadgeColor{0, 128, 255};
// Score badges: white figures on the title blue for praise and on red for needs-improvement.
// Both reach 4.5:1 against white (WCAG AA for text), and blue and red differ at a glance from
// the back of a classroom, also for the commonest colour blindness.
inline const QColor kPraiseBadgeColor{13, 95, 207};
inline const QColor kImprovementBadgeColor{200, 36, 36};
inline const QColor kBadgeTextColor{255, 255, 255};

// The contrast ratio of two colours as WCAG 2 defines it: 1 (same) to 21 (black on white).
double contrastRatio(const QColor& a, const QColor& b);

// "rgb(r, g, b)" for style sheets.
QString css(const QColor& colour);

// The client's Song-style font ("宋体") at a pixel size.
QFont songFont(int pixelSize, bool bold = false);
// Point sizes as the window designs give them, turned into pixels (96 dpi), so that a tile looks
// the same on every screen.
int pointsToPixels(int points);

// A picture from the style library by resource path (":/PNG/Boy"); null when missing.
QPixmap stylePixmap(const QString& resourcePath);
// A button face (":/BMP/Button"): the faces have no alpha channel, their pure white is
// transparent.
QPixmap buttonFace(const QString& resourcePath);

// Registers the style library beside the program (Styles/DPStyle.rcc) when no one has yet; the
// data module does this at start, the window pieces call it so they also work on their own.
void ensureStyleLibrary();

// Widens a score badge beyond its place when its text needs more room: a badge anchored right
// grows to the left, one anchored left grows to the right, a centred one both ways.
void fitBadge(QLabel* badge, const QRect& place, Qt::Alignment anchor);

// Gives a widget a rounded region with the given corner ellipse; call again after resizing.
void roundWidget(QWidget* widget, int ellipse);

// The look of the client's pop-up menus (the menu controller): page-colour background, a
// highlight gradient for the selected item with a frame in the theme colour.
void applyMenuLook(QMenu* menu);

// Title dragging: one state for the whole client. A left press (not a double click) on the handle
// starts it, moves drag the handle's window by the distance from the press position, any release
// ends it.
class TitleDrag
{
public:
    static void install(QWidget* handle);
    static bool dragging();
};

} // namespace dpstyle

// A picture or text that reacts to the mouse like a control of its own: clicks, presses,
// entering and leaving. Images of the title bar, tiles and cards are these.
class TClickLabel : public QLabel
{
    Q_OBJECT
public:
    explicit TClickLabel(QWidget* parent = nullptr);

signals:
    void clicked();
    void pressed(QPoint localPos);
    void entered();
    void left();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    bool m_down = false;
};

// A score badge of a tile: a rounded pill with the points in white. A praise badge is blue, a
// needs-improvement badge red, a total takes the colour of its sign. A badge without text (0
// points) draws nothing at all, not an empty pill.
class TScoreBadge : public QLabel
{
    Q_OBJECT
public:
    enum class Kind
    {
        Praise,
        Improvement,
        Total
    };
    explicit TScoreBadge(Kind kind, QWidget* parent = nullptr);

    Kind kind() const { return m_kind; }
    // The pill's colour for the text shown now.
    QColor fillColor() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Kind m_kind;
};

// A bitmap button: up, hot and (optionally) down faces from the style library, a caption drawn
// over them, white of the faces transparent, no focus rectangle. A checkable one shows its down
// face while checked.
class TBitmapButton : public QAbstractButton
{
    Q_OBJECT
public:
    explicit TBitmapButton(QWidget* parent = nullptr);

    // The face set rule: up; hot; down when given (it then also serves as the disabled face,
    // otherwise the up face does).
    void setFaces(const QString& up, const QString& hot, const QString& down = QString());
    void setCaptionColor(const QColor& colour) { m_captionColor = colour; }
    // Emitted on the press itself (menus open on mouse down).
    QSize sizeHint() const override;

signals:
    void mouseDown();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QPixmap m_up;
    QPixmap m_hot;
    QPixmap m_down;
    QPixmap m_disabled;
    QColor m_captionColor{40, 44, 52};
    bool m_hover = false;
};
