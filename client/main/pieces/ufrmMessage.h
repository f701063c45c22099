#pragma once

#include <QWidget>

class QLabel;

// The message tip: a short confirmation shown centred on the main window for a fixed time.
class TfrmMessage : public QWidget
{
    Q_OBJECT
public:
    TfrmMessage();

    QLabel* labMessage = nullptr;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// Shows the text, lets pending events run once, blocks the user-interface thread for the given
// time and hides the tip again. The tip is created on first use and kept for the run.
void ShowMessageTip(const QString& text, int milliseconds);
// The tip window once created (tests look at it); null before the first tip.
TfrmMessage* MessageTipWindow();

// The client's main window, found by its caption; null when there is none.
QWidget* FindMainWindow();
// A top-level window by its exact caption; null when there is none.
QWidget* FindWindowByCaption(const QString& caption);

// The application's general error handling: a failure that no operation showed itself is shown
// with its own text in the account library's error box over the main window.
void ShowApplicationError(const QString& text);
