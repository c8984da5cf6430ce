/*
 * Decides what one product's shelf needs on a day, from the face it must show and the product's
 * tag records. shelfDue picks out the tag up, the tag waiting and the tag taken down for the day.
 * It then compares the wanted face with them to choose an action and a state. The caption and key
 * functions turn those enums into display text and stored text; actionKey also matches the
 * TAG_ACTION recorded on a tag.
 */
#include "shelf/ShelfDue.h"

namespace {

// A higher TAG_ID counts as newer; a null than makes any record newer.
bool newer(const ShelfRecord &r, const ShelfRecord *than)
{
    return !than || r.id > than->id;
}

} // namespace

ShelfDue shelfDue(
    const std::optional<TagFace> &must, const std::vector<ShelfRecord> &records, const QString &day)
{
    ShelfDue d;
    const ShelfRecord *shelf = nullptr, *waiting = nullptr, *takenDown = nullptr;
    // A tag printed for a later day's list is not part of an earlier day's.
    const auto kept
        = [&day](const ShelfRecord &r) { return r.forDate.isEmpty() || r.forDate <= day; };
    // forDate and day are compared as text; an empty forDate is kept for every day.
    for (const ShelfRecord &r : records) {
        if (!kept(r))
            continue;
        if (!r.down() && r.hung() && newer(r, shelf))
            shelf = &r;
        if (r.down() && r.downFor == day && newer(r, takenDown))
            takenDown = &r;
    }
    // A second pass is needed because a waiting tag must be newer than the tag up, which is known
    // only after the first pass.
    for (const ShelfRecord &r : records)
        if (kept(r) && !r.down() && !r.hung() && newer(r, shelf) && newer(r, waiting))
            waiting = &r;
    if (shelf)
        d.shelf = *shelf;
    if (waiting)
        d.waiting = *waiting;

    if (must) {
        // The face is cut to the column widths, as recordPrintedTags stores it, so a long text
        // still equals its stored copy.
        const TagFace wanted = ShelfRecordTable::stored(*must);
        if (d.shelf && d.shelf->face == wanted) {
            // The face is already up: the line stays only when that tag was printed for this day
            // as new or change; otherwise the action stays None and the product leaves the list.
            if (d.shelf->forDate == day && d.shelf->action == actionKey(ShelfAction::New)) {
                d.action = ShelfAction::New;
                d.state = ShelfState::Hung;
            } else if (d.shelf->forDate == day
                && d.shelf->action == actionKey(ShelfAction::Change)) {
                d.action = ShelfAction::Change;
                d.state = ShelfState::Hung;
            }
            return d;
        }
        // Example: tag 5 with face A is hung, tag 8 with face B is printed and not hung, and B is
        // wanted. That gives shelf 5 and waiting 8, so Change and Unhung; had tag 8 shown face C,
        // the state would be Unprinted.
        d.action = d.shelf ? ShelfAction::Change : ShelfAction::New;
        d.state
            = d.waiting && d.waiting->face == wanted ? ShelfState::Unhung : ShelfState::Unprinted;
        return d;
    }
    // No face is wanted: a tag up or waiting must come down; with neither, a tag taken down for
    // this day keeps the line as done.
    if (d.shelf || d.waiting) {
        d.action = ShelfAction::Down;
        d.state = ShelfState::ToTakeDown;
    } else if (takenDown) {
        d.action = ShelfAction::Down;
        d.state = ShelfState::TakenDown;
    }
    return d;
}

QString actionCaption(ShelfAction action)
{
    switch (action) {
    case ShelfAction::New:
        return QStringLiteral("新上");
    case ShelfAction::Change:
        return QStringLiteral("變價");
    case ShelfAction::Down:
        return QStringLiteral("撤下");
    case ShelfAction::None:
        break;
    }
    return {};
}

QString actionKey(ShelfAction action)
{
    switch (action) {
    case ShelfAction::New:
        return QStringLiteral("new");
    case ShelfAction::Change:
        return QStringLiteral("change");
    case ShelfAction::Down:
        return QStringLiteral("down");
    case ShelfAction::None:
        break;
    }
    return {};
}

QString stateCaption(ShelfState state)
{
    switch (state) {
    case ShelfState::Unprinted:
        return QStringLiteral("未列印");
    case ShelfState::Unhung:
        return QStringLiteral("待上架");
    case ShelfState::Hung:
        return QStringLiteral("已上架");
    case ShelfState::ToTakeDown:
        return QStringLiteral("待撤下");
    case ShelfState::TakenDown:
        return QStringLiteral("已撤下");
    case ShelfState::None:
        break;
    }
    return {};
}

QString stateKey(ShelfState state)
{
    switch (state) {
    case ShelfState::Unprinted:
        return QStringLiteral("unprinted");
    case ShelfState::Unhung:
        return QStringLiteral("unhung");
    case ShelfState::Hung:
        return QStringLiteral("hung");
    case ShelfState::ToTakeDown:
        return QStringLiteral("to-take-down");
    case ShelfState::TakenDown:
        return QStringLiteral("taken-down");
    case ShelfState::None:
        break;
    }
    return {};
}
