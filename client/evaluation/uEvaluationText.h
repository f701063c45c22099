#pragma once

#include <QString>

#include <optional>

// The evaluation text that the send-evaluation dialog returns: item type, signed value and item
// name joined by "," ("+,2,认真听讲", "-,-2,上课讲话"). The name is written as a comma-text item,
// so a name holding a space, a comma or a quote is enclosed in double quotes and travels whole;
// every other name is written as it is.
namespace evaluationtext {

// value is already signed: positive for a praise item, negative for a needs-improvement item.
QString ComposeEvaluationText(const QString& itemType, int value, const QString& itemName);

// The six evaluation parts of "class key,evaluation text".
struct TEvaluationParts
{
    QString year;
    QString grade;
    QString classCode;
    QString itemType;
    int value = 0;
    QString itemName;
};

// Splits the class key ("year,grade,class") and the evaluation text as one comma text. Anything
// but exactly six parts with an integer value gives nothing: the caller records nothing then.
std::optional<TEvaluationParts> SplitEvaluationParts(const QString& classKey, const QString& evaluationText);

} // namespace evaluationtext
