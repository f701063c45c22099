/*
 * Maps the attendance state codes 0 to 3 to their words and their picture names in the style
 * library, cuts pictures to round ones, and builds a record's totals text. A code outside 0 to 3
 * gives empty strings. roundStateIcon keeps each state's round picture once it has been loaded.
 */
#include "uKQStates.h"

#include "uWindowPieces.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>

#include <array>

namespace kq {

QString stateWord(int state)
{
    static const std::array<QString, kStateCount> words{QStringLiteral("出勤"), QStringLiteral("迟到"),
                                                        QStringLiteral("缺勤"), QStringLiteral("请假")};
    return state >= 0 && state < kStateCount ? words[size_t(state)] : QString();
}

QString stateImageName(int state)
{
    static const std::array<QString, kStateCount> names{QStringLiteral("KQNormal"), QStringLiteral("KQDelay"),
                                                        QStringLiteral("KQAbsent"),
                                                        QStringLiteral("KQLeave")};
    return state >= 0 && state < kStateCount ? names[size_t(state)] : QString();
}

QPixmap roundIcon(const QPixmap& picture)
{
    if (picture.isNull())
        return picture;
    QPixmap round(picture.size());
    // The pixel ratio is copied so that the ellipse, given in device-independent size, covers the
    // whole picture.
    round.setDevicePixelRatio(picture.devicePixelRatio());
    round.fill(Qt::transparent);
    QPainter painter(&round);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath ellipse;
    ellipse.addEllipse(QRectF(QPointF(0, 0), picture.deviceIndependentSize()));
    painter.setClipPath(ellipse);
    painter.drawPixmap(0, 0, picture);
    return round;
}

QPixmap roundStateIcon(int state)
{
    static QHash<int, QPixmap> cache;
    auto it = cache.constFind(state);
    if (it != cache.constEnd())
        return *it;
    const QPixmap icon = roundIcon(dpstyle::stylePixmap(QStringLiteral(":/PNG/") + stateImageName(state)));
    // A missing picture is not remembered: the style library may be registered later.
    if (!icon.isNull())
        cache.insert(state, icon);
    return icon;
}

QString totalsText(const TKQCounts& counts)
{
    QString text;
    // Each part ends with " | ", and chop(3) removes the last separator; with no counts the text
    // is empty and stays empty. Late 2 and leave 1 give "迟到 2人 | 请假 1人".
    auto add = [&text](int count, const QString& word) {
        if (count > 0)
            text += word + QLatin1Char(' ') + QString::number(count) + QStringLiteral("人 | ");
    };
    add(counts.late, stateWord(1));
    add(counts.absent, stateWord(2));
    add(counts.leave, stateWord(3));
    text.chop(3);
    return text;
}

} // namespace kq
