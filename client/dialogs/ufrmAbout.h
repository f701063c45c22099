#pragma once

#include <QDialog>

class QLabel;
class TFrameTitle;

// The about box "关于...": the logo and the client's file version.
class TfrmAbout : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kWidth = 411;
    static constexpr int kHeight = 272;

    // The version is read from the client's executable in the application folder.
    explicit TfrmAbout(QWidget* parent = nullptr);
    ~TfrmAbout() override;

    // "FileVersion" of the version block of the program file at path, or "Value Not Available".
    static QString FileVersionOf(const QString& path);
    // The client's executable in the application folder.
    static QString ClientExecutablePath();

    TFrameTitle* FrameTitle1 = nullptr;
    QLabel* imgLogo = nullptr;
    QLabel* labelVersion = nullptr;
    QLabel* labelCopyright = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;
};

// Shows the about box modally over the main window.
void ShowAbout();
