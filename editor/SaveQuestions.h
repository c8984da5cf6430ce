#pragma once

#include <QString>

class ItemMerge;
struct ItemTextProblem;

// What F8 asks the user, and what it shows, as the item editor's save runs
// (ItemSaving::run): the window answers with its dialogs, a test with a script.
class SaveQuestions
{
public:
    enum class Settled {
        Cancelled, // nothing is written; the pane keeps the typing
        Save, // the merge as settled is written
        LeaveRemoved, // another workstation removed the item, and that stands
    };

    virtual ~SaveQuestions() = default;

    // The pane now holds both sides' work (another workstation's merged with the
    // typing): shown before the question.
    virtual void showMerged() = 0;
    // "確定存檔..!" with what stands above it (another workstation's changes, the
    // findings); No is the default where findings are listed. True saves.
    virtual bool confirm(const QString &question, bool defaultNo) = 0;
    // Fields changed on both sides to different values, or an item removed meanwhile:
    // settled line by line on the merge (ItemMerge::resolve), or not at all.
    virtual Settled settle(ItemMerge &merge, const QString &theirAuthor) = 0;
    // A text the save cannot store: the user is told, and taken back to it.
    virtual void refuse(const ItemTextProblem &problem) = 0;
    // Why the save may not run (the person's rights): the user is told.
    virtual void tell(const QString &message) = 0;
};
