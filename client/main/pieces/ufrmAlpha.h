#pragma once

#include <QWidget>

// The dimming mask that lies over the main window while a modal dialog is open.
class TfrmAlpha : public QWidget
{
    Q_OBJECT
public:
    TfrmAlpha();

protected:
    void mousePressEvent(QMouseEvent* event) override;
};

// Creates the mask on first use, gives it the main window's place and size and shows it.
void ShowDimmingMask();
// Frees the mask when it exists.
void FreeDimmingMask();
// The mask once created; null before the first showing or after FreeDimmingMask.
TfrmAlpha* DimmingMaskWindow();
