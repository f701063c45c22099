#pragma once

#include <QColor>
#include <QFont>
#include <QString>

class QWidget;

// The look the account library's windows share with the client: its palette, its fonts and the
// rounded window shape. The values match the client's own palette so that the sign-in dialog and
// the boxes sit naturally beside its windows.
namespace pubstyle {

inline const QColor kTitleColor{13, 95, 207}; // title strips, primary buttons
inline const QColor kTitleTextColor{255, 255, 255};
inline const QColor kThemeColor{198, 219, 255};
inline const QColor kPageColor{255, 255, 255};
inline const QColor kSecondThemeColor{247, 247, 247}; // bottom bars
inline const QColor kSelectionColor{198, 219, 255};
inline const QColor kContentColor{238, 244, 253}; // filled list lines
inline const QColor kTextColor{40, 44, 52};
inline const QColor kMutedTextColor{110, 118, 130};
inline const QColor kBorderColor{176, 190, 212};
inline const QColor kErrorColor{206, 52, 52};
inline const QColor kPlaceholderColor{192, 192, 192};

// Corner ellipse of the windows: 8 x 8, as the client's dialogs use.
inline constexpr int kCornerEllipse = 8;
inline constexpr int kTitleHeight = 36;

// Makes "宋体" and the usual Windows Chinese UI fonts resolve to installed CJK fonts. Safe to call
// more than once.
void installFontSubstitutions();

// The library's UI font: a sans-serif CJK face at the given pixel size.
QFont uiFont(int pixelSize, bool bold = false);

// Gives a top-level widget its rounded window region; call again whenever its size changes.
void roundWindow(QWidget* window, int ellipse = kCornerEllipse);

// Style sheets for the library's buttons and edit boxes (hover, pressed, focus and disabled states).
QString primaryButtonStyle();
QString secondaryButtonStyle();
QString lineEditStyle();

} // namespace pubstyle
