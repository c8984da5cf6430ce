#pragma once

#include <QString>

#include <optional>

// A promotion period: two complete calendar days "YYYY/MM/DD", the start not after the
// end. One rule for every place that takes one (the period bar, the import, the roll,
// the tags, tarn-promo's --period and --to), with one message.

// Why start..end is no period, else nothing: "日期格式輸入錯誤..!" when a date is not
// a complete calendar day (isCompleteDate), the same followed by " (開始日期晚於終止日期)"
// when the start is after the end.
std::optional<QString> periodProblem(const QString &start, const QString &end);
// The message of a date that is not a complete calendar day: "日期格式輸入錯誤..!".
QString badDateMessage();
