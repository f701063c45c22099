/*
 * Turns evaluation choices into their comma-text form and reads them back, checking every part.
 * Texts are split and joined through commatext. ParseEvaluationText and ParseGroupAnswer first
 * check the item count and that the value is an integer, then pass type, value and name to
 * MakeChoice. MakeChoice enforces a known type, a sign that fits it and a non-empty name. Every
 * format error is built by malformed, which appends the text that was refused.
 */
#include "uEvaluationText.h"

#include "commatext.h"

namespace evaluationtext {

namespace {

Error malformed(const QString& what, const QString& text)
{
    return Error{QStringLiteral("点评内容%1：%2").arg(what, text)};
}

} // namespace

QString ItemTypeText(TItemKind kind)
{
    // Any kind other than Praise maps to "-".
    return kind == TItemKind::Praise ? QStringLiteral("+") : QStringLiteral("-");
}

Result<TItemKind> ItemKindOf(const QString& itemType)
{
    if (itemType == u"+")
        return TItemKind::Praise;
    if (itemType == u"-")
        return TItemKind::Improvement;
    return malformed(QStringLiteral("类型不是“+”或“-”"), itemType);
}

QString TEvaluationChoice::text() const
{
    return ComposeEvaluationText(itemType(), value, itemName);
}

TEvaluationChoice ChoiceOf(const TDPItem& item)
{
    // Improvement items keep positive points in TDPItem, so the value is negated here. An
    // improvement item of 2 gives a choice of -2.
    return {item.kind, item.kind == TItemKind::Praise ? item.value : -item.value, item.name};
}

Result<TEvaluationChoice> MakeChoice(const QString& itemType, int value, const QString& itemName)
{
    const Result<TItemKind> kind = ItemKindOf(itemType);
    if (!kind)
        return Error{kind.error()};
    // A praise with negative points (or the reverse) would move the wrong total the wrong way.
    if ((*kind == TItemKind::Praise && value < 0) || (*kind == TItemKind::Improvement && value > 0))
        return malformed(QStringLiteral("分值的正负与类型不符"),
                         itemType + QLatin1Char(',') + QString::number(value));
    // Zero passes the sign check for either kind. Only an empty name is refused here.
    if (itemName.isEmpty())
        return malformed(QStringLiteral("缺少项目名称"),
                         itemType + QLatin1Char(',') + QString::number(value));
    return TEvaluationChoice{*kind, value, itemName};
}

QString ComposeEvaluationText(const QString& itemType, int value, const QString& itemName)
{
    return commatext::join({itemType, QString::number(value), itemName});
}

Result<TEvaluationChoice> ParseEvaluationText(const QString& evaluationText)
{
    const QStringList parts = commatext::split(evaluationText);
    if (parts.size() != 3)
        return malformed(QStringLiteral("不是类型、分值、名称三项"), evaluationText);
    bool numeric = false;
    const int value = parts.at(1).toInt(&numeric);
    if (!numeric)
        return malformed(QStringLiteral("分值不是整数"), evaluationText);
    return MakeChoice(parts.at(0), value, parts.at(2));
}

Result<TEvaluationParts> EvaluationForClass(const QString& classKey, const TEvaluationChoice& item)
{
    const QStringList key = commatext::split(classKey);
    bool numeric = false;
    // The count is checked before any item is read. With a wrong count numeric stays false and the
    // function returns, so key.at(1) and key.at(2) only run on three items.
    const int year = key.size() == 3 ? key.at(0).toInt(&numeric) : 0;
    if (!numeric)
        return Error{QStringLiteral("班级标识不正确：") + classKey};
    return TEvaluationParts{year, key.at(1), key.at(2), item};
}

Result<TEvaluationParts> SplitEvaluationParts(const QString& classKey, const QString& evaluationText)
{
    const Result<TEvaluationChoice> item = ParseEvaluationText(evaluationText);
    if (!item)
        return Error{item.error()};
    return EvaluationForClass(classKey, *item);
}

QString ComposeGroupAnswer(const TEvaluationChoice& item, const QStringList& studentCodes)
{
    // With no codes the answer is just the three-item evaluation text, which ParseGroupAnswer
    // reads back with an empty studentCodes.
    if (studentCodes.isEmpty())
        return item.text();
    // The codes are joined with ";" into one comma-text item appended as the fourth item. For
    // example, S01 and S02 give "+,2,展示,S01;S02".
    return item.text() + QLatin1Char(',') + commatext::join({studentCodes.join(QLatin1Char(';'))});
}

Result<TGroupAnswer> ParseGroupAnswer(const QString& text)
{
    const QStringList parts = commatext::split(text);
    if (parts.size() != 3 && parts.size() != 4)
        return malformed(QStringLiteral("不是类型、分值、名称三项（和学生名单）"), text);
    bool numeric = false;
    const int value = parts.at(1).toInt(&numeric);
    if (!numeric)
        return malformed(QStringLiteral("分值不是整数"), text);
    Result<TEvaluationChoice> item = MakeChoice(parts.at(0), value, parts.at(2));
    if (!item)
        return Error{item.error()};
    TGroupAnswer answer{*item, {}};
    if (parts.size() == 4)
        answer.studentCodes = parts.at(3).split(QLatin1Char(';'), Qt::SkipEmptyParts);
    return answer;
}

} // namespace evaluationtext
