#pragma once

#include "chain/ChainBoard.h"

#include <QAbstractTableModel>
#include <QString>

// The chain's board for one bill as the "門市配送" dialog shows it: a row per store, its
// state for the bill in colour (delivered green, pending yellow, late and 不符 red,
// removed grey), and for the store's line its reason, local stops and shelf counts.
class ChainBoardModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column { Code, Name, Groups, State, Version, At, Line, ColumnCount };
    // Qt::UserRole of the state column: the state's key (delivered, pending, late,
    // mismatch, removed; "" when the store is not of the bill's audience).
    static constexpr int StateKeyRole = Qt::UserRole;

    explicit ChainBoardModel(QObject *parent = nullptr);

    void setBoard(ChainBoard board, const QString &billId);
    const ChainBoard &board() const { return m_board; }
    // The bill's line of the store in row (nullptr: the store is not of its audience).
    const BoardBill *billAt(int row) const;
    // The store's reason, the bill's state, what it lacks or holds otherwise, its local
    // stops and the shelf's counts, one per line.
    QString detail(int row) const;

    // The state's caption ("已配送", "待配送", "逾期", "不符", "已移除").
    static QString stateCaption(const QString &key);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    ChainBoard m_board;
    QString m_billId;
};
