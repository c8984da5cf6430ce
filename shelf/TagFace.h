#pragma once

#include <QString>
#include <QStringList>

struct ShelfTag;

// What a promotion tag on the shelf shows, as the texts it prints: two tags are the same
// tag when every text is the same. A customer reads these: the price, the member price
// when it differs, the buy-N deals, the limit, the dates, the regular price struck
// through, and the bill they come from.
struct TagFace
{
    QString bill;
    QString price; // "29"
    QString member; // "27", "" when the tag prints none
    QString regular; // "35"
    QString deals; // "3件 79元; 6件 150元", by quantity
    QString limit; // "每人限購 2", ""
    QString dates; // "2031/08/01 ~ 2031/08/14"

    bool operator==(const TagFace &) const = default;

    // One line: "29 會員價 27 3件 79元 每人限購 2 2031/08/01 ~ 2031/08/14 原價 35 (PM...)".
    QString text() const;
    // The fields that differ from other's, by name ("price", "dates", "bill", ...).
    QStringList differences(const TagFace &other) const;
};

// The face of a tag of bill.
TagFace faceOf(const ShelfTag &tag, const QString &bill);
