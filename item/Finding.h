#pragma once

#include <QString>

#include <limits>
#include <vector>

// What a check found about a promotion item: one result type for every check, used by
// the window's notice and F8 confirmation, the bill's list, tarn-promo check and the
// bulk operations alike.
// Note: something said about how a value was read (an import's "1,234"), not a fault.
enum class FindingSeverity { Error, Warning, Note };

struct Finding
{
    FindingSeverity severity = FindingSeverity::Warning;
    // Stable codes: the checks' "overlap", "below-cost", "above-regular",
    // "member-above-price", "bad-date", "outside-period" (ItemChecks.h), and the bulk
    // operations' (BatchVocabulary.h).
    QString code;
    QString billId;
    QString product;
    // The pack row it concerns: a selling unit's selling code, a buy-N pack's quantity;
    // empty for the single-item row and the item as a whole.
    QString pack;
    // An overlap: the other bill, its effective dates and its promotion price.
    QString otherBill;
    QString otherStart;
    QString otherEnd;
    double otherPrice = std::numeric_limits<double>::quiet_NaN();
    // The value checked and what it was compared with (prices), NaN when none.
    double value = std::numeric_limits<double>::quiet_NaN();
    double limit = std::numeric_limits<double>::quiet_NaN();
    QString text; // for the user, Traditional Chinese
};

// A finding of a code about a product, with its text.
Finding finding(const QString &code, const QString &product, const QString &text,
    FindingSeverity severity = FindingSeverity::Error);

QString severityName(FindingSeverity severity); // "error", "warning", "note"
QString severityCaption(FindingSeverity severity); // "錯誤", "注意", "說明"

// The findings as lines for a message or a notice: "[錯誤] text" each.
QString findingLines(const std::vector<Finding> &findings, int maxLines = 0);
// The findings as CSV (RFC 4180, UTF-8 with a byte-order mark so that a spreadsheet
// reads the Chinese): a header, then one row per finding.
QByteArray findingsCsv(const std::vector<Finding> &findings);
