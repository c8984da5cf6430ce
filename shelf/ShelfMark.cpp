/*
 * Confirms shelf work for one scanned or typed code. markShelf resolves the code to a product
 * number, falling back to the code itself. Inside a transaction, mark rebuilds that product's line
 * of the day with readShelfDay. By its state, mark then sets HUNG_AT on the waiting tag or DOWN_AT
 * on the tags still up. Lock conflicts retry the whole transaction, and ShelfMark::text and
 * markOutcomeKey render the outcome.
 */
#include "shelf/ShelfMark.h"

#include "item/DatabaseCapabilities.h"
#include "store/ChangeAuthor.h"
#include "item/ProductSearch.h"
#include "shelf/ShelfDay.h"

#include "db/DbConflict.h"
#include "db/DbError.h"
#include "db/SqlConnection.h"
#include "db/SqlQuery.h"
#include "db/SqlText.h"
#include "db/Transactions.h"

namespace {

// Attempts per mark before a lock conflict is rethrown.
constexpr int kMarkAttempts = 50;
// The widest code PRODUCT's columns hold.
constexpr int kCodeWidth = 20;

QString productOf(SqlConnection &connection, const QString &code)
{
    // Empty codes and codes too long for the column are not looked up.
    if (code.isEmpty() || code.size() > kCodeWidth)
        return {};
    SqlQuery q(&connection);
    // The code is quoted into the lookup lines; the first row's PROD_ID is taken.
    for (const QString &line : productByCodeLines(QStringLiteral("PROD_ID"), sqlQuote(code)))
        q.addLine(line);
    q.open();
    const QString product = q.eof() ? QString() : q.asString(0).trimmed();
    q.close();
    return product;
}

ShelfMarkOutcome mark(SqlConnection &connection, const DatabaseCapabilities &can,
    const QString &day, const QString &product, ShelfAction &action)
{
    // The list is read in the same transaction as the update, so the state acted on is the one
    // just read.
    const ShelfDay list = readShelfDay(connection, can, day, product);
    const ShelfLine *line = list.line(product);
    if (!line)
        return ShelfMarkOutcome::NotOnList;
    // Set before the early returns, so text() can name the action for each outcome found on the
    // list.
    action = line->due.action;
    if (line->due.done())
        return ShelfMarkOutcome::AlreadyDone;
    if (line->due.state == ShelfState::Unprinted)
        return ShelfMarkOutcome::NotPrinted;
    const ChangeAuthor &who = ChangeAuthor::ofProcess();
    SqlQuery q(&connection);
    // due.waiting is set here, as shelfDue gives Unhung only with a waiting tag.
    if (line->due.state == ShelfState::Unhung) {
        q.setText(
            QStringLiteral("UPDATE TP_SHELF_TAG SET HUNG_AT = CURRENT_TIMESTAMP, HUNG_BY = "
                           ":WHO WHERE TAG_ID = :ID AND HUNG_AT IS NULL AND DOWN_AT IS NULL"));
        // Cut to 64, the width of HUNG_BY and DOWN_BY.
        q.setParamText(QStringLiteral("WHO"), who.osUser.left(64));
        q.setParamInteger(QStringLiteral("ID"), line->due.waiting->id);
        // Zero rows means the tag was hung or taken down after the read, possibly on another
        // workstation; that is reported as done, not as an error.
        if (q.execute() == 0)
            return ShelfMarkOutcome::AlreadyDone;
        // The tags it replaces come off the shelf.
        q.clear();
        // DOWN_FOR stays empty here, so replaced tags do not count as a take-down for the day.
        q.setText(
            QStringLiteral("UPDATE TP_SHELF_TAG SET DOWN_AT = CURRENT_TIMESTAMP, DOWN_BY = "
                           ":WHO WHERE PROD_ID = :PROD AND TAG_ID < :ID AND DOWN_AT IS NULL"));
        q.setParamText(QStringLiteral("WHO"), who.osUser.left(64));
        q.setParamText(QStringLiteral("PROD"), product);
        q.setParamInteger(QStringLiteral("ID"), line->due.waiting->id);
        q.execute();
        return ShelfMarkOutcome::Hung;
    }
    // ToTakeDown is the only state left: every tag of the product not yet down is taken down for
    // the day; zero rows means it was done meanwhile.
    q.setText(QStringLiteral("UPDATE TP_SHELF_TAG SET DOWN_AT = CURRENT_TIMESTAMP, DOWN_BY = :WHO, "
                             "DOWN_FOR = :DAY WHERE PROD_ID = :PROD AND DOWN_AT IS NULL"));
    q.setParamText(QStringLiteral("WHO"), who.osUser.left(64));
    q.setParamText(QStringLiteral("DAY"), day);
    q.setParamText(QStringLiteral("PROD"), product);
    return q.execute() == 0 ? ShelfMarkOutcome::AlreadyDone : ShelfMarkOutcome::TakenDown;
}

} // namespace

QString ShelfMark::text() const
{
    switch (outcome) {
    case ShelfMarkOutcome::Hung:
        return QStringLiteral("%1 %2 已上架 (hung)").arg(product, actionCaption(action));
    case ShelfMarkOutcome::TakenDown:
        return QStringLiteral("%1 撤下 已撤下 (taken down)").arg(product);
    case ShelfMarkOutcome::AlreadyDone:
        return QStringLiteral("%1 %2 已完成 (already done)").arg(product, actionCaption(action));
    case ShelfMarkOutcome::NotPrinted:
        return QStringLiteral("%1 %2 標籤尚未列印 (the tag is not printed yet)")
            .arg(product, actionCaption(action));
    case ShelfMarkOutcome::NotOnList:
        return QStringLiteral("不在本日清單 (not on the day's list): %1").arg(code);
    case ShelfMarkOutcome::NoSuchProduct:
        break;
    }
    // NoSuchProduct falls through to here.
    return QStringLiteral("查無此商品 (no such product): %1").arg(code);
}

bool ShelfMark::done() const
{
    return outcome == ShelfMarkOutcome::Hung || outcome == ShelfMarkOutcome::TakenDown
        || outcome == ShelfMarkOutcome::AlreadyDone;
}

QString markOutcomeKey(ShelfMarkOutcome outcome)
{
    switch (outcome) {
    case ShelfMarkOutcome::Hung:
        return QStringLiteral("hung");
    case ShelfMarkOutcome::TakenDown:
        return QStringLiteral("taken-down");
    case ShelfMarkOutcome::AlreadyDone:
        return QStringLiteral("already");
    case ShelfMarkOutcome::NotPrinted:
        return QStringLiteral("not-printed");
    case ShelfMarkOutcome::NotOnList:
        return QStringLiteral("not-on-list");
    case ShelfMarkOutcome::NoSuchProduct:
        break;
    }
    return QStringLiteral("no-such-product");
}

ShelfMark markShelf(SqlConnection &connection, const QString &day, const QString &code)
{
    return markShelf(connection, DatabaseCapabilities::of(connection), day, code);
}

ShelfMark markShelf(SqlConnection &connection, const DatabaseCapabilities &can, const QString &day,
    const QString &code)
{
    ShelfMark m;
    m.code = code.trimmed();
    m.product = productOf(connection, m.code);
    // A product gone from the catalogue is still taken down by its number.
    const bool known = !m.product.isEmpty();
    if (!known) {
        if (m.code.isEmpty() || m.code.size() > kCodeWidth)
            return m;
        m.product = m.code;
    }
    // Each attempt reruns the whole mark, reading the list again, in a new transaction.
    for (int attempt = 1;; ++attempt) {
        try {
            inTransaction(
                connection, [&] { m.outcome = mark(connection, can, day, m.product, m.action); });
            // An unknown code that also has no line is reported as no product, and product is
            // cleared.
            if (!known && m.outcome == ShelfMarkOutcome::NotOnList) {
                m.product.clear();
                m.outcome = ShelfMarkOutcome::NoSuchProduct;
            }
            return m;
        } catch (const DbError &e) {
            // Other errors, and a conflict on the last attempt, propagate; conflictBackOff is
            // called with the attempt number before the next try.
            if (!isLockConflict(e) || attempt >= kMarkAttempts)
                throw;
            conflictBackOff(attempt);
        }
    }
}
