#pragma once

#include <QDialog>

class TFrameTitle;

// The frameless shell the evaluation and options dialogs share: fixed size, Song font, white
// window and the title frame across the top. On the first show it is centred over the main
// window (over the screen when there is none) and FirstActivation() runs.
class TDPDialog : public QDialog
{
    Q_OBJECT
public:
    TFrameTitle* FrameTitle1 = nullptr;

protected:
    TDPDialog(const char* name, const QString& caption, int width, int height, QWidget* parent);

    void showEvent(QShowEvent* event) override;
    // The work left for the first show, once the dialog has its place.
    virtual void FirstActivation() {}

private:
    bool m_activated = false;
};
