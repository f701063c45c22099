/*
 * Three helpers that run the group dialogs modally, owned by the main window, and return their
 * outcome to the caller.
 */
#include "uGroupDialogs.h"

#include "commatext.h"
#include "uDM.h"
#include "ufrmAlpha.h"
#include "ufrmDragGroup.h"
#include "ufrmGroupEdit.h"
#include "ufrmGroupItem.h"
#include "ufrmMessage.h"
#include "ufrmRangeGroup.h"

#include <QScopeGuard>

bool RunRandomGrouping(Tdm& dm, const QString& classKey)
{
    const QStringList key = commatext::split(classKey);
    // classKey must split into at least three comma-separated fields; fewer returns false without
    // showing anything.
    if (key.size() < 3)
        return false;
    ShowDimmingMask();
    // The guard frees the dimming mask on every return path.
    const auto unmask = qScopeGuard([] { FreeDimmingMask(); });
    QWidget* owner = FindMainWindow();
    {
        TfrmRangeGroup range(dm, key[0], key[1], key[2], owner);
        if (range.exec() != 1)
            return false;
    }
    TfrmDragGroup drag(dm, owner);
    if (drag.exec() == 1)
        return true;
    // Leaving the drag dialog without result 1 discards the pending group changes.
    dm.CancelGroupChanges();
    return false;
}

int RunGroupMembers(Tdm& dm, const QString& groupId, const QString& titleText, QString& selection,
                    const TfrmGroupItem::AskEvaluationFn& askEvaluation)
{
    TfrmGroupItem dialog(dm, groupId, titleText, selection, askEvaluation, FindMainWindow());
    return dialog.exec();
}

int RunGroupEditor(Tdm& dm, const QString& groupId, const QString& groupName, const QString& classKey,
                   const QString& pictureName)
{
    TfrmGroupEdit dialog(dm, groupId, groupName, classKey, pictureName, FindMainWindow());
    return dialog.exec();
}
