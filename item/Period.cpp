#include "item/Period.h"

#include "item/ItemChecks.h"

QString badDateMessage()
{
    return QStringLiteral("日期格式輸入錯誤..!");
}

std::optional<QString> periodProblem(const QString &start, const QString &end)
{
    if (!isCompleteDate(start) || !isCompleteDate(end))
        return badDateMessage();
    // Complete dates of one form: their texts sort as the days do.
    if (start > end)
        return badDateMessage() + QStringLiteral(" (開始日期晚於終止日期)");
    return std::nullopt;
}
