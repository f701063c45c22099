#include "uGroupsWiring.h"

#include "evaluation/ufrmSendDP.h"
#include "groups/uGroupDialogs.h"
#include "uMainHost.h"
#include "uStudentBoard.h"
#include "uWindowPieces.h"

void WireGroupDialogs(Tdm& dm, TMainHost& host, TStudentBoard* board)
{
    board->newGroupDialog = [&dm](const QString& classKey, const QString& picture) {
        return RunGroupEditor(dm, QString(), QString(), classKey, picture);
    };
    board->groupEditorDialog = [&dm](const QString& id, const QString& name, const QString& classKey,
                                     const QString& picture) {
        return RunGroupEditor(dm, id, name, classKey, picture);
    };
    board->groupMembersDialog = [&dm](const QString& id, const QString& nameText) {
        return RunGroupMembers(dm, id, nameText, GroupSelectionText(),
                               [&dm](const QString& title) { return AskEvaluationItem(dm, title); });
    };
    QObject::connect(board->btnCreateGroup, &QAbstractButton::clicked, board, [&dm, &host, board] {
        if (RunRandomGrouping(dm, host.classKey()))
            board->SwitchBoardView(board->btnGroup);
    });
}
