// F8's whole protocol without a window: the stored item compared, another workstation's
// work merged or its conflicts settled, the confirmation, the check of the texts, the
// save, and the question again when the item changed while it was open. The questions
// are answered by a script that records what it was asked.

#include "EditorTestCase.h"
#include "PromotionCatalogue.h"
#include "TestDatabase.h"

#include "editor/ItemEditor.h"
#include "editor/SaveQuestions.h"

#include "store/ItemMerge.h"
#include "store/ItemSave.h"

#include <QTest>

#include <functional>
#include <optional>

namespace {

using Outcome = ItemSaving::Outcome;
using Settled = SaveQuestions::Settled;
using Step = std::function<void(EditorSession &)>;

// Answers from a script; every question and showing recorded in order.
class ScriptedQuestions : public SaveQuestions
{
public:
    QList<bool> confirms; // the answers to the confirmations, in order (then No)
    Settled settled = Settled::Cancelled;
    bool takeTheirs = false; // how every conflict is settled before Save
    std::function<void()> whileAsking; // runs while the first confirmation is open
    QStringList asked;
    QString lastQuestion;
    bool lastDefaultNo = false;
    QString ItemPaneTexts::*refusedField = nullptr;

    void showMerged() override { asked << QStringLiteral("merged"); }
    bool confirm(const QString &question, bool defaultNo) override
    {
        asked << QStringLiteral("confirm");
        lastQuestion = question;
        lastDefaultNo = defaultNo;
        if (whileAsking)
            std::exchange(whileAsking, {})();
        return confirms.isEmpty() ? false : confirms.takeFirst();
    }
    Settled settle(ItemMerge &merge, const QString &) override
    {
        asked << QStringLiteral("settle");
        for (int i = 0; i < int(merge.conflicts().size()); ++i)
            merge.resolve(i, takeTheirs);
        return settled;
    }
    void tell(const QString &message) override { asked << QStringLiteral("told: ") + message; }
    void refuse(const ItemTextProblem &problem) override
    {
        asked << QStringLiteral("refused");
        refusedField = problem.field;
    }
};

Step limit(const char *value)
{
    return [value](EditorSession &s) {
        s.editor().typedPane().texts.limitQty = QString::fromUtf8(value);
    };
}

Step price(const char *value)
{
    return [value](
               EditorSession &s) { s.editor().typedPane().texts.price = QString::fromUtf8(value); };
}

// Another workstation changes the price of 1001 and saves it.
void theySavePrice(const char *value)
{
    EditorSession::savePriceElsewhere(QStringLiteral("1001"), QString::fromUtf8(value));
}

} // namespace

Q_DECLARE_METATYPE(Step)
Q_DECLARE_METATYPE(Outcome)
Q_DECLARE_METATYPE(Settled)

class TestItemSaving : public EditorTestCase
{
    Q_OBJECT

    void prepareDatabase(TestDatabase &db) override { storeItemOf1001(db); }

    QString stored(const char *column) { return storedColumn(*m_db, "1001", column); }

    // The item of 1001 as stored at first, the bill open on it, F7.
    void startEditing()
    {
        restoreItemOf1001(*m_db);
        session().openPeriod("2026/12/01", "2026/12/14");
        editor().showProduct("1001");
        QVERIFY(editor().edit());
    }

private slots:
    void protocol_data()
    {
        QTest::addColumn<Step>("ours"); // typed here after F7
        QTest::addColumn<QString>("meanwhile"); // another workstation before F8: a price,
                                                // "removed", or "" for nothing
        QTest::addColumn<QList<bool>>("confirms");
        QTest::addColumn<Settled>("settled");
        QTest::addColumn<bool>("takeTheirs");
        QTest::addColumn<Outcome>("outcome");
        QTest::addColumn<QStringList>("asked");
        QTest::addColumn<QString>("price"); // stored afterwards ("" when no row)
        QTest::addColumn<QString>("limitQty");
        QTest::addColumn<bool>("editing"); // still editing afterwards

        const QList<bool> yes { true };
        const QList<bool> no { false };
        QTest::newRow("unchanged, Yes: saved")
            << limit("3") << "" << yes << Settled::Cancelled << false << Outcome::Saved
            << QStringList { "confirm" } << "8"
            << "3" << false;
        QTest::newRow("unchanged, No: nothing written, still typing")
            << limit("3") << "" << no << Settled::Cancelled << false << Outcome::Declined
            << QStringList { "confirm" } << "8"
            << "0" << true;
        QTest::newRow("changed there: merged, shown, then asked")
            << limit("3") << "6" << yes << Settled::Cancelled << false << Outcome::Saved
            << QStringList { "merged", "confirm" } << "6"
            << "3" << false;
        QTest::newRow("conflict settled as ours")
            << price("7") << "6" << QList<bool>() << Settled::Save << false << Outcome::Saved
            << QStringList { "settle" } << "7"
            << "0" << false;
        QTest::newRow("conflict settled as theirs")
            << price("7") << "6" << QList<bool>() << Settled::Save << true << Outcome::Saved
            << QStringList { "settle" } << "6"
            << "0" << false;
        QTest::newRow("conflict, Escape: nothing written, the typing kept")
            << price("7") << "6" << QList<bool>() << Settled::Cancelled << false
            << Outcome::Cancelled << QStringList { "settle" } << "6"
            << "0" << true;
        QTest::newRow("removed there, left removed")
            << limit("3") << "removed" << QList<bool>() << Settled::LeaveRemoved << false
            << Outcome::LeftRemoved << QStringList { "settle" } << ""
            << "" << false;
        QTest::newRow("removed there, saved anew")
            << limit("3") << "removed" << QList<bool>() << Settled::Save << false << Outcome::Saved
            << QStringList { "settle" } << "8"
            << "3" << false;
    }

    void protocol()
    {
        QFETCH(Step, ours);
        QFETCH(QString, meanwhile);
        QFETCH(QList<bool>, confirms);
        QFETCH(Settled, settled);
        QFETCH(bool, takeTheirs);
        startEditing();
        ours(session());
        if (meanwhile == QLatin1String("removed"))
            m_db->exec(QStringLiteral("DELETE FROM PSALE_SUB WHERE PROD_ID = '1001'"));
        else if (!meanwhile.isEmpty())
            theySavePrice(qPrintable(meanwhile));

        ScriptedQuestions questions;
        questions.confirms = confirms;
        questions.settled = settled;
        questions.takeTheirs = takeTheirs;
        QTEST(editor().saveAsked(questions), "outcome");
        QTEST(questions.asked, "asked");
        QTEST(stored("PSALE_PRICE"), "price");
        QTEST(stored("PLIMIT_QTY"), "limitQty");
        QTEST(editor().editing(), "editing");
    }

    // Changed once more while the question was open: nothing written then, the new merge
    // shown and asked about again.
    void changedWhileAskedIsAskedAgain()
    {
        startEditing();
        limit("3")(session());
        ScriptedQuestions questions;
        questions.confirms = { true, true };
        questions.whileAsking = [] { theySavePrice("6"); };
        QCOMPARE(editor().saveAsked(questions), Outcome::Saved);
        QCOMPARE(questions.asked, (QStringList { "confirm", "merged", "confirm" }));
        QVERIFY2(
            questions.lastQuestion.contains("促銷售價 8 → 6"), qPrintable(questions.lastQuestion));
        QCOMPARE(stored("PSALE_PRICE"), "6");
        QCOMPARE(stored("PLIMIT_QTY"), "3");
    }

    // A text the columns cannot hold: refused after Yes, before anything is written, and
    // the field is named. The findings stand above the question, and make No the default.
    void refusedByTheTextCheck()
    {
        startEditing();
        editor().typedPane().texts.note = QString(300, QLatin1Char('x'));
        editor().typedPane().texts.price = QStringLiteral("1"); // below its cost: a finding
        ScriptedQuestions questions;
        questions.confirms = { true };
        QCOMPARE(editor().saveAsked(questions), Outcome::Refused);
        QCOMPARE(questions.asked, (QStringList { "confirm", "refused" }));
        QVERIFY(questions.refusedField == &ItemPaneTexts::note);
        QVERIFY(questions.lastDefaultNo);
        QVERIFY2(questions.lastQuestion.contains("促銷售價 1 不高於促銷進價 2.5"),
            qPrintable(questions.lastQuestion));
        QVERIFY2(
            questions.lastQuestion.endsWith("確定存檔..!"), qPrintable(questions.lastQuestion));
        QCOMPARE(stored("NOTE"), "");
        QVERIFY(editor().editing());
    }
};

QTEST_GUILESS_MAIN(TestItemSaving)
#include "tst_itemsaving.moc"
