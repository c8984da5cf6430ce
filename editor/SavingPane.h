#pragma once

#include "store/ItemSave.h"
#include "store/ItemStore.h"
#include "item/Finding.h"

#include <QString>

#include <optional>
#include <vector>

class DatabaseCapabilities;
class PromotionData;
class PromotionSession;
class StoredItem;
struct ItemPane;

// What F8's save (ItemSaving) needs of the editor whose pane it writes: the open bill and
// the pane, the connection's statements and session, and the few moves of the list a
// save makes. ItemEditor is the one that has them; the save reaches nothing else of it.
class SavingPane
{
public:
    virtual ~SavingPane() = default;

    virtual PromotionData &data() const = 0;
    virtual PromotionSession &session() = 0;
    virtual const DatabaseCapabilities &can() const = 0;
    virtual bool recordsHistory() const = 0;

    // The open bill and the pane's item.
    virtual bool listOpen() const = 0;
    virtual const QString &billId() const = 0;
    virtual const ItemPane &pane() const = 0;
    // The pane and both grids as the rows a save writes.
    virtual std::vector<ItemRow> paneRows() const = 0;
    virtual const std::vector<Finding> &findings() = 0;
    virtual std::optional<ItemTextProblem> textProblem() const = 0;

    // The pane's item values and both grids show a stored item (a merge).
    virtual void showStored(const StoredItem &stored) = 0;
    // The bill's list reopened on the product (after a save), browsing.
    virtual void reopenList(const QString &product) = 0;
    // Back to the item as stored; the bill's list and the pane read again.
    virtual bool cancel() = 0;
    virtual void reloadBill() = 0;
};
