#pragma once

#include <QWidget>

class QLabel;
class TClickLabel;

// The main window's own title bar: logo, caption, the signed-in user, and from the right the
// close, maximise, minimise and system-menu pictures. Dragging it moves the window.
class TMainTitleBar : public QWidget
{
    Q_OBJECT
public:
    explicit TMainTitleBar(QWidget* parent = nullptr);

    void setCaption(const QString& caption);
    // The user's name (and greeting) left of the system-menu picture.
    void setUserText(const QString& text);
    // Places the pictures and the user from the right edge; run on every resize.
    void placeImages();

    TClickLabel* imgLogo = nullptr;
    QLabel* labTitle = nullptr;
    TClickLabel* imgClose = nullptr;
    TClickLabel* ImgMax = nullptr;
    TClickLabel* imgMin = nullptr;
    TClickLabel* imgSystemMenu = nullptr;
    QLabel* LabelUserInfo = nullptr;
    TClickLabel* ImgUser = nullptr;
};
