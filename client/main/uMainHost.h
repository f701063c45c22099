#pragma once

#include "uBoardTypes.h"

#include <QString>

class TStudentBoard;

// What the pages of the main window reach in the window around them: the navigation title with
// the open class's key, the pages and the tools strip, the board mode and the honour-roll window.
class TMainHost
{
public:
    virtual ~TMainHost() = default;

    // Sets the navigation title and centres it.
    virtual void setNavTitle(const QString& text) = 0;
    virtual QString navTitle() const = 0;
    // The open class's key "year,grade,class" (the navigation title's hint); empty when none.
    virtual QString classKey() const = 0;
    virtual void setClassKey(const QString& key) = 0;

    virtual void showClassPage() = 0;
    virtual void showStudentPage() = 0;
    virtual bool classPageShown() const = 0;
    virtual bool studentPageShown() const = 0;
    // Shows the tools strip with its tool page selected, or hides it.
    virtual void showToolsStrip(bool show) = 0;
    // Kept as the tools strip's tag.
    virtual TBoardMode boardMode() const = 0;
    virtual void setBoardMode(TBoardMode mode) = 0;
    // "下载学生照片" in the system menu, only while a class is open.
    virtual void setDownPictureVisible(bool visible) = 0;
    // The tool button "考勤", hidden in the group view.
    virtual void setAttendanceButtonVisible(bool visible) = 0;

    // Tells the honour-roll window which view the board shows (message 5203).
    virtual void SyncHonourRollView() = 0;
    // Tells the honour-roll window that a student, the class ("ALL") or a group was evaluated.
    virtual void NotifyHonourRoll(const QString& code) = 0;

    virtual TStudentBoard* board() = 0;
};
