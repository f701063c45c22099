#pragma once

#include "ufrmGroupItem.h"

#include <QString>

#include <functional>

class Tdm;

// The group dialogs as the main window opens them.

// "快速随机分组": the count dialog, then the drag dialog. True when the new groups were saved;
// otherwise every unsaved group change is thrown away and the old groups are back.
bool RunRandomGrouping(Tdm& dm, const QString& classKey);

// A click on a group tile. selection holds the class key going in and what was sent coming out;
// askEvaluation opens the send-evaluation dialog with a title. Results as TfrmGroupItem.
int RunGroupMembers(Tdm& dm, const QString& groupId, const QString& titleText, QString& selection,
                    const TfrmGroupItem::AskEvaluationFn& askEvaluation);

// The group editor: groupId empty for a new group. Results as TfrmGroupEdit.
int RunGroupEditor(Tdm& dm, const QString& groupId, const QString& groupName, const QString& classKey,
                   const QString& pictureName);
