/*
 * Fills the group board's dialog slots with calls into the group dialogs, and ties the
 * create-group button to random grouping. The lambdas hold dm, host and board by reference, so
 * these must outlive the board's dialogs and the connection.
 */
#include "uGroupsWiring.h"

#include "evaluation/ufrmSendDP.h"
#include "groups/uGroupDialogs.h"
#include "uGroupBoard.h"
#include "uMainHost.h"
#include "uStudentBoard.h"
#include "uWindowPieces.h"

void WireGroupDialogs(Tdm& dm, TMainHost& host, TStudentBoard* board)
{
    TGroupBoardDialogs& dialogs = board->groupBoard()->dialogs;
    // A new group runs the same editor as editing one, with an empty id and name.
    dialogs.newGroup = [&dm](const QString& classKey, const QString& picture) {
        return RunGroupEditor(dm, QString(), QString(), classKey, picture);
    };
    dialogs.editor = [&dm](const QString& id, const QString& name, const QString& classKey,
                           const QString& picture) {
        return RunGroupEditor(dm, id, name, classKey, picture);
    };
    dialogs.members = [&dm](const QString& id, const QString& nameText) {
        // The shared selection text goes in by reference, along with a callback that asks for an
        // evaluation item.
        return RunGroupMembers(dm, id, nameText, GroupSelectionText(),
                               [&dm](const QString& title) { return AskEvaluationItem(dm, title); });
    };
    // The board is the connection's context, so the connection ends when the board is destroyed.
    QObject::connect(board->btnCreateGroup, &QAbstractButton::clicked, board, [&dm, &host, board] {
        // The board switches to the group view only when the random grouping reports success.
        if (RunRandomGrouping(dm, host.classKey()))
            board->SwitchBoardView(board->btnGroup);
    });
}
