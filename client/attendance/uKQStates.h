#pragma once

#include "uPubType.h"

#include <QPixmap>
#include <QString>

// The four attendance states as the teacher sees them: their words, their pictures in the style
// library, and the totals text of one record.
namespace kq {

inline constexpr int kStateCount = 4;

// "出勤", "迟到", "缺勤", "请假"; empty for a code outside 0 to 3.
QString stateWord(int state);
// The picture's name in the style library: "KQNormal", "KQDelay", "KQAbsent", "KQLeave".
QString stateImageName(int state);

// The picture clipped to the ellipse inscribed in its size; the surround is transparent.
QPixmap roundIcon(const QPixmap& picture);
// The state's picture from the style library, round; cached, as a class of fifty needs only four.
QPixmap roundStateIcon(int state);

// "迟到 3人 | 缺勤 1人 | 请假 1人", leaving out the states nobody is in; empty when all were present.
QString totalsText(const TKQCounts& counts);

} // namespace kq
