/*
 * Builds the morning list's chain part from the board: one entry per board store, in board order,
 * with its reason only when it was unreachable, its bills in state "late" or "mismatch", and its
 * unhung tag count.
 */
#include "service/ChainDigest.h"

#include "chain/ChainBoard.h"

DigestChain chainDigest(const ChainBoard &board)
{
    DigestChain chain;
    for (const BoardStore &s : board.stores) {
        DigestStore store;
        store.code = s.store.code;
        store.name = s.store.name;
        store.reason = s.reachable ? QString() : s.reason;
        for (const BoardBill &b : s.bills) {
            if (b.state == QLatin1String("late"))
                store.late << b.bill;
            else if (b.state == QLatin1String("mismatch"))
                store.mismatches.push_back({ b.bill, b.mismatched });
        }
        // A store the board has no shelf data for counts 0 unhung.
        store.unhung = s.shelf ? s.shelf->unhung : 0;
        chain.stores.push_back(std::move(store));
    }
    return chain;
}
