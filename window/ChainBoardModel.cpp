/*
 * Turns a ChainBoard into a table of stores for one bill. setBoard swaps in the board and the
 * bill's id, and billAt finds that bill's line among a store's bills. The table cells, the
 * colours, the tool tip and detail all read through billAt, so a store with no line for the bill
 * shows "—" and no state colour. Colours follow the state key, except the line column of an
 * unreachable store, which is red whatever the state.
 */
#include "window/ChainBoardModel.h"

#include <QColor>

ChainBoardModel::ChainBoardModel(QObject *parent)
    : QAbstractTableModel(parent)
{ }

void ChainBoardModel::setBoard(ChainBoard board, const QString &billId)
{
    // The reset brackets the swap so attached views drop their cached rows and indexes before the
    // row count changes; without it a view could ask for a row past the new end.
    beginResetModel();
    m_board = std::move(board);
    m_billId = billId;
    endResetModel();
}

const BoardBill *ChainBoardModel::billAt(int row) const
{
    // An out-of-range row gives nullptr, and so does a store whose bills have no entry for
    // m_billId; if several entries match, the first one wins.
    if (row < 0 || row >= int(m_board.stores.size()))
        return nullptr;
    for (const BoardBill &b : m_board.stores[size_t(row)].bills)
        if (b.bill == m_billId)
            return &b;
    return nullptr;
}

QString ChainBoardModel::stateCaption(const QString &key)
{
    if (key == QLatin1String("delivered"))
        return QStringLiteral("已配送");
    if (key == QLatin1String("pending"))
        return QStringLiteral("待配送");
    if (key == QLatin1String("late"))
        return QStringLiteral("逾期");
    if (key == QLatin1String("mismatch"))
        return QStringLiteral("不符");
    if (key == QLatin1String("removed"))
        return QStringLiteral("已移除");
    // An unknown key is shown as it stands rather than left blank.
    return key;
}

QString ChainBoardModel::detail(int row) const
{
    if (row < 0 || row >= int(m_board.stores.size()))
        return {};
    const BoardStore &s = m_board.stores[size_t(row)];
    QStringList lines;
    lines << QStringLiteral("%1 %2").arg(s.store.code, s.store.name);
    // A reachable store shows whether its link is encrypted; an unreachable one shows its reason
    // instead.
    lines << (s.reachable ? (s.encrypted ? QStringLiteral("連線: 正常 (加密)")
                                         : QStringLiteral("連線: 正常 (未加密)"))
                          : QStringLiteral("無法連線: %1").arg(s.reason));
    if (const BoardBill *b = billAt(row)) {
        QString state = QStringLiteral("%1: %2").arg(b->bill, stateCaption(b->state));
        // Version 0 counts as no version and is left out, as the Version column does.
        if (b->version > 0)
            state += QStringLiteral(" 版本 %1").arg(b->version);
        if (!b->at.isEmpty())
            state += QLatin1Char(' ') + b->at;
        lines << state;
        if (!b->reason.isEmpty())
            lines << QStringLiteral("原因: %1").arg(b->reason);
        if (!b->mismatched.isEmpty())
            lines << QStringLiteral("不符: %1").arg(b->mismatched.join(QStringLiteral(", ")));
        if (!b->leftOut.isEmpty())
            lines << QStringLiteral("未經銷: %1").arg(b->leftOut.join(QStringLiteral(", ")));
        for (const BoardBill::Stop &stop : b->localStops)
            lines << QStringLiteral("門市停售: %1 (%2 %3)").arg(stop.product, stop.by, stop.at);
    } else {
        // A store with no line for the bill still gets its name and connection lines, followed by
        // this one.
        lines << QStringLiteral("%1: 不在此促銷單的門市之中").arg(m_billId);
    }
    // The shelf counts appear only when the store has a shelf; the date is the board's and is
    // shared by every store.
    if (s.shelf)
        lines << QStringLiteral("貨架 %1: 新上 %2, 變價 %3, 撤下 %4, 未列印 %5, 待上架 %6")
                     .arg(m_board.date)
                     .arg(s.shelf->added)
                     .arg(s.shelf->changed)
                     .arg(s.shelf->down)
                     .arg(s.shelf->unprinted)
                     .arg(s.shelf->unhung);
    return lines.join(QLatin1Char('\n'));
}

int ChainBoardModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_board.stores.size());
}

int ChainBoardModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant ChainBoardModel::data(const QModelIndex &index, int role) const
{
    // rowCount() with no parent is the store count, so this keeps the vector index in range;
    // isValid already rules out negative rows.
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const BoardStore &s = m_board.stores[size_t(index.row())];
    const BoardBill *b = billAt(index.row());
    const QString key = b ? b->state : QString();
    if (role == StateKeyRole && index.column() == State)
        return key;
    if (role == Qt::BackgroundRole || role == Qt::ForegroundRole) {
        QColor background;
        // The unreachable red on the line column takes precedence over the state colour; the row's
        // other columns are still coloured by state.
        if (index.column() == Line && !s.reachable)
            background = QColor(255, 170, 170);
        else if (key == QLatin1String("delivered"))
            background = QColor(190, 240, 190);
        else if (key == QLatin1String("pending"))
            background = QColor(255, 240, 150);
        else if (key == QLatin1String("late") || key == QLatin1String("mismatch"))
            background = QColor(255, 170, 170);
        else if (key == QLatin1String("removed"))
            background = QColor(220, 220, 220);
        // An empty or unknown key has no colour: both roles return empty so the view's own colours
        // apply.
        if (!background.isValid())
            return {};
        // Dark text on the light colours, whatever the desktop's own text colour.
        return role == Qt::BackgroundRole ? background : QColor(Qt::black);
    }
    if (role == Qt::ToolTipRole)
        return detail(index.row());
    if (role != Qt::DisplayRole)
        return {};
    switch (Column(index.column())) {
    case Code:
        return s.store.code;
    case Name:
        return s.store.name;
    case Groups:
        return s.store.groups.join(QLatin1Char(','));
    case State:
        // A null b means the store is not of the bill's audience, so the cell shows a dash rather
        // than an empty state.
        return b ? stateCaption(key) : QStringLiteral("—");
    case Version:
        // An empty QVariant leaves the cell blank for version 0 or a missing line.
        return b && b->version > 0 ? QVariant(b->version) : QVariant();
    case At:
        return b ? b->at : QString();
    case Line:
        return !s.reachable ? QStringLiteral("無法連線")
            : s.encrypted   ? QStringLiteral("加密")
                            : QStringLiteral("未加密");
    case ColumnCount:
        break;
    }
    return {};
}

QVariant ChainBoardModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    // The titles are indexed by the Column enum, so both must keep the same order and count.
    static const char *const titles[] = { "門市", "名稱", "群組", "狀態", "版本", "時間", "線路" };
    return section >= 0 && section < ColumnCount ? QString::fromUtf8(titles[section]) : QVariant();
}
