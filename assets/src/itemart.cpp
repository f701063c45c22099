// Evaluation item icons: a pastel disc with a colour emoji. Praise icons cycle through cheerful
// tints; needs-improvement icons share warm ones, so the two kinds read apart at a glance.
#include "artkit.h"
#include "artwork.h"

#include <QPainter>

using namespace art;

namespace {

struct ItemIcon
{
    const char* name;
    const char16_t* emoji;
    int tint;
};

const QColor kPraiseTints[] = {QColor(212, 232, 255), QColor(206, 243, 224), QColor(255, 240, 190),
                               QColor(231, 222, 255), QColor(204, 240, 246), QColor(255, 226, 237)};
const QColor kImproveTints[] = {QColor(255, 224, 212), QColor(255, 236, 206)};

// The demo school's default items use these in this order (see docs/assets.md).
const ItemIcon kPraise[] = {
    {"BY001", u"\U0001F64B", 0},       // 积极发言: raised hand
    {"BY002", u"\U0001F442", 1},       // 认真听讲: ear
    {"BY003", u"\U0001F91D", 2},       // 乐于助人: handshake
    {"BY004", u"\U0001F4AF", 3},       // 作业优秀: hundred points
    {"BY005", u"\u270D\uFE0F", 4},     // 字迹工整: writing hand
    {"BY006", u"\U0001F9E9", 5},       // 团结合作: puzzle piece
    {"BY007", u"\U0001F4A1", 2},       // 思维敏捷: light bulb
    {"BY008", u"\U0001F914", 0},       // 勇于提问: thinking face
    {"BY009", u"\U0001FA91", 1},       // 坐姿端正: chair
    {"BY010", u"\U0001F4E4", 4},       // 按时交作业: out tray
    {"BY011", u"\U0001F4C8", 3},       // 进步很大: rising chart
    {"BY012", u"\U0001F9F9", 5},       // 热爱劳动: broom
    {"BY013", u"\U0001F6E1\uFE0F", 0}, // 遵守纪律: shield
    {"BY014", u"\U0001F4D6", 1},       // 朗读流利: open book
    {"BY015", u"\U0001F3A8", 3},       // 有创意: palette
    {"BY016", u"\U0001F50D", 4},       // 主动预习: magnifier
    {"BY017", u"\U0001F60A", 2},       // 文明礼貌: smiling face
    {"BY018", u"\U0001F3C3", 5},       // 积极锻炼: runner
    {"BY019", u"\U0001F331", 1},       // 爱护环境: seedling
    {"BY020", u"\u2764\uFE0F", 5},     // 诚实守信: heart
    {"BY021", u"\U0001F3C6", 3},       // 表现突出: trophy
    {"BY022", u"\U0001F9FD", 4},       // 值日认真: sponge
};

const ItemIcon kImprove[] = {
    {"PP001", u"\U0001F5E3\uFE0F", 0}, // 上课讲话: speaking head
    {"PP002", u"\U0001F4ED", 1},       // 作业未交: empty mailbox
    {"PP003", u"\u23F0", 0},           // 迟到: alarm clock
    {"PP004", u"\U0001F634", 1},       // 注意力不集中: sleepy face
    {"PP005", u"\u26A0\uFE0F", 0},     // 违反纪律: warning sign
    {"PP006", u"\u270F\uFE0F", 1},     // 作业潦草: pencil, with a scribble drawn under it
    {"PP007", u"\U0001F93C", 0},       // 课间打闹: wrestlers
    {"PP008", u"\U0001F392", 1},       // 忘带学具: school bag
};

void disc(QPainter& p, const QColor& tint)
{
    const QPointF c(32, 32);
    QLinearGradient fill(QPointF(32, 2), QPointF(32, 62));
    fill.setColorAt(0, lighter(tint, 0.45));
    fill.setColorAt(1, tint);
    p.setPen(QPen(darker(tint, 0.08), 1.6));
    p.setBrush(fill);
    p.drawEllipse(c, 30, 30);
}

void scribble(QPainter& p)
{
    QPainterPath wave;
    wave.moveTo(14, 48);
    for (int i = 0; i < 6; ++i) {
        const qreal x = 14 + i * 6;
        wave.cubicTo(x + 1.5, 42.5, x + 4.5, 53.5, x + 6, 48);
    }
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(229, 57, 53), 2.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(wave);
}

} // namespace

void addItemArt(ArtRegistry& reg)
{
    for (const ItemIcon& icon : kPraise) {
        const QString emoji = QString::fromUtf16(icon.emoji);
        const QColor tint = kPraiseTints[icon.tint];
        reg.add(QString::fromLatin1(icon.name), {64, 64}, [emoji, tint](QPainter& p) {
            disc(p, tint);
            drawEmoji(p, emoji, QRectF(13, 13, 38, 38));
        });
    }
    for (const ItemIcon& icon : kImprove) {
        const QString emoji = QString::fromUtf16(icon.emoji);
        const QColor tint = kImproveTints[icon.tint];
        const bool scribbled = qstrcmp(icon.name, "PP006") == 0;
        reg.add(QString::fromLatin1(icon.name), {64, 64}, [emoji, tint, scribbled](QPainter& p) {
            disc(p, tint);
            if (scribbled) {
                drawEmoji(p, emoji, QRectF(16, 9, 32, 32));
                scribble(p);
            } else {
                drawEmoji(p, emoji, QRectF(13, 13, 38, 38));
            }
        });
    }
}
