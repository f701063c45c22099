/*
 * Builds and parses the comma text of one evaluation; both directions go through commatext, so a
 * name quoted on joining comes back whole on splitting.
 */
#include "uEvaluationText.h"

#include "commatext.h"

namespace evaluationtext {

QString ComposeEvaluationText(const QString& itemType, int value, const QString& itemName)
{
    return commatext::join({itemType, QString::number(value), itemName});
}

std::optional<TEvaluationParts> SplitEvaluationParts(const QString& classKey, const QString& evaluationText)
{
    // The class key's three parts come first, so the value is part 4 and the item name part 5.
    const QStringList parts = commatext::split(classKey + QLatin1Char(',') + evaluationText);
    if (parts.size() != 6)
        return std::nullopt;
    bool ok = false;
    const int value = parts.at(4).toInt(&ok);
    if (!ok)
        return std::nullopt;
    return TEvaluationParts{parts.at(0), parts.at(1), parts.at(2), parts.at(3), value, parts.at(5)};
}

} // namespace evaluationtext
