#pragma once

#include "result.h"

#include <QString>
#include <QStringList>

// The chosen evaluation item as a value, and the evaluation text it travels as between the
// send-evaluation dialog and its callers: item type, signed value and item name joined by ","
// ("+,2,认真听讲", "-,-2,上课讲话"). The name is written as a comma-text item, so a name holding a
// space, a comma or a quote is enclosed in double quotes and travels whole; every other name is
// written as it is. The text is read once, here; callers work with the value.
namespace evaluationtext {

enum class TItemKind
{
    Praise,     // "+": positive points
    Improvement // "-": needs improvement, negative points
};

// "+" or "-", as records and items store the kind.
QString ItemTypeText(TItemKind kind);
// The kind of a stored item type; an error for anything but "+" and "-".
Result<TItemKind> ItemKindOf(const QString& itemType);

// One evaluation item as the item lists show it (a row of the user's items).
struct TDPItem
{
    QString name;
    TItemKind kind = TItemKind::Praise;
    int value = 0; // the item's points, always positive
    QString image; // picture name in the style library
};

// What one evaluation gives: the item's kind, its signed points and its name.
struct TEvaluationChoice
{
    TItemKind kind = TItemKind::Praise;
    int value = 0; // signed: zero or more for praise, zero or less for needs improvement
    QString itemName;

    QString itemType() const { return ItemTypeText(kind); }
    // The evaluation text of this choice.
    QString text() const;
    friend bool operator==(const TEvaluationChoice&, const TEvaluationChoice&) = default;
};

// The choice an item gives: its points with the sign of its kind.
TEvaluationChoice ChoiceOf(const TDPItem& item);

// Checks the pieces of a choice: a known item type, a value whose sign fits the kind and a name.
Result<TEvaluationChoice> MakeChoice(const QString& itemType, int value, const QString& itemName);

// value is already signed: positive for a praise item, negative for a needs-improvement item.
QString ComposeEvaluationText(const QString& itemType, int value, const QString& itemName);

// Reads an evaluation text: exactly three comma-text items, a known type, an integer value whose
// sign fits the type and a name. Anything else is an error naming the fault; nothing is recorded
// from such a text.
Result<TEvaluationChoice> ParseEvaluationText(const QString& evaluationText);

// An evaluation for the open class: the class key's year, grade and class, and the choice.
struct TEvaluationParts
{
    int year = 0;
    QString grade;
    QString classCode;
    TEvaluationChoice item;
};

// The chosen item for the class named by the class key ("year,grade,class"); an error for a key
// that is not three items with a numeric year.
Result<TEvaluationParts> EvaluationForClass(const QString& classKey, const TEvaluationChoice& item);

// Reads the class key ("year,grade,class") and the evaluation text together: the six parts of
// "class key,evaluation text". A key that is not three items with a numeric year, or a text that
// ParseEvaluationText refuses, is an error.
Result<TEvaluationParts> SplitEvaluationParts(const QString& classKey, const QString& evaluationText);

// What the group-members dialog sent: the evaluation text, followed, when it went to chosen members
// rather than to the group, by their student codes joined with ";" ("+,2,展示,S01;S02").
struct TGroupAnswer
{
    TEvaluationChoice item;
    QStringList studentCodes; // empty when the group as a whole got it
};
QString ComposeGroupAnswer(const TEvaluationChoice& item, const QStringList& studentCodes);
// Reads the dialog's answer back; a text that is not three or four items, or whose evaluation
// ParseEvaluationText would refuse, is an error.
Result<TGroupAnswer> ParseGroupAnswer(const QString& text);

} // namespace evaluationtext
