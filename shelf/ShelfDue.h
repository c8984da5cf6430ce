#pragma once

#include "shelf/ShelfRecord.h"
#include "shelf/TagFace.h"

#include <QString>

#include <optional>
#include <vector>

// What a product's shelf needs on a day: the one rule, from what the shelf must show
// that day and the product's tags on record (ShelfRecord).
//
// - The shelf shows the newest tag that was hung and not taken down; a tag printed later
//   and not hung yet waits (待上架).
// - Must show a tag: 新上 when the shelf shows no tag, 變價 when it shows another face
//   (compared as printed texts, the bill included); 未列印 until a tag of that face is
//   printed, then 待上架 until it is hung. The shelf showing that face: nothing due,
//   unless its tag was printed for that day's list and hung (the line stays, 已上架).
// - Must show none: 撤下 while a tag is up or waiting; once taken down for that day's
//   list, the line stays, 已撤下.
// - A tag printed for a later day's list plays no part in an earlier day's.

enum class ShelfAction { None, New, Change, Down };
enum class ShelfState { None, Unprinted, Unhung, Hung, ToTakeDown, TakenDown };

struct ShelfDue
{
    ShelfAction action = ShelfAction::None;
    ShelfState state = ShelfState::None;
    std::optional<ShelfRecord> shelf; // the tag up (hung, not taken down)
    std::optional<ShelfRecord> waiting; // the newest tag printed after it and not hung

    bool due() const { return action != ShelfAction::None; }
    // The work is done (hung, taken down).
    bool done() const { return state == ShelfState::Hung || state == ShelfState::TakenDown; }
};

// must: what the shelf must show on day (nullopt: no promotion tag); records: every
// record of the product that is not taken down, and those taken down for day (more do
// no harm).
ShelfDue shelfDue(const std::optional<TagFace> &must, const std::vector<ShelfRecord> &records,
    const QString &day);

// "新上", "變價", "撤下"; "" for None.
QString actionCaption(ShelfAction action);
// "new", "change", "down"; "" for None.
QString actionKey(ShelfAction action);
// "未列印", "待上架", "已上架", "待撤下", "已撤下".
QString stateCaption(ShelfState state);
// "unprinted", "unhung", "hung", "to-take-down", "taken-down".
QString stateKey(ShelfState state);
