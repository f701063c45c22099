/*
 * Builds the starting rows for a new database. params() copies the id and value of each
 * schoolparams default. items() turns two fixed tables into praise ("+") and needs-improvement
 * ("-") items, each with its point value and icon code.
 */
#include "defaults.h"

#include "schoolparams.h"

namespace defaults {

QList<Param> params()
{
    QList<Param> list;
    for (const schoolparams::Param& p : schoolparams::defaults())
        list.append({p.id, p.value});
    return list;
}

QList<Item> items()
{
    struct Raw
    {
        const char16_t* name;
        int value;
    };
    static const Raw praise[] = {
        {u"积极发言", 2}, {u"认真听讲", 1},   {u"作业优秀", 2}, {u"乐于助人", 2}, {u"勇于提问", 1},
        {u"思维敏捷", 2}, {u"团结合作", 1},   {u"书写工整", 1}, {u"进步明显", 3}, {u"遵守纪律", 1},
        {u"主动值日", 1}, {u"课前准备好", 1}, {u"朗读出色", 1}, {u"创意十足", 2}, {u"坚持不懈", 2},
        {u"有礼貌", 1},   {u"爱护环境", 1},   {u"阅读积极", 1}, {u"实验认真", 1}, {u"表现突出", 3},
        {u"按时完成", 1}, {u"帮助同学", 2},
    };
    static const Raw improve[] = {
        {u"上课讲话", 1}, {u"作业未交", 2}, {u"迟到", 1}, {u"不认真听讲", 1},
        {u"课堂走神", 1}, {u"未带课本", 1}, {u"打闹", 2}, {u"作业潦草", 1},
    };
    QList<Item> out;
    // Icon codes count from 1 within each table and are padded to three digits: the first praise
    // item gets BY001 and the 22nd BY022.
    int n = 0;
    for (const Raw& r : praise)
        out.append({QString::fromUtf16(r.name), QStringLiteral("+"), r.value,
                    QStringLiteral("BY%1").arg(++n, 3, 10, QLatin1Char('0'))});
    // Reset so that the needs-improvement icons start again at PP001.
    n = 0;
    for (const Raw& r : improve)
        out.append({QString::fromUtf16(r.name), QStringLiteral("-"), r.value,
                    QStringLiteral("PP%1").arg(++n, 3, 10, QLatin1Char('0'))});
    return out;
}

} // namespace defaults
