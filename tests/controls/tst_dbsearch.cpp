/*
 * Qt Test cases for TSearchEdit, an edit bound to one field of a record set through a DataSource
 * that moves the record set's cursor to the first row matching the typed text. initTestCase fills
 * one table with the eight Names once. Each test then opens its own BoundSet over AllSql, builds a
 * fresh Window, and binds the edit with setDataSource followed by setDataField. Most tests then
 * give the edit the focus and compare the current row's name after keystrokes or setText calls.
 * Without the focus the edit mirrors the current field value instead. ScriptedPrompter counts the
 * message boxes shown, so a test can require none or exactly one.
 */
#include "ControlsFixture.h"
#include "ScriptedPrompter.h"

#include "controls/DBSBtn.h"
#include "controls/DBSearch.h"

#include "recordset/Field.h"

#include "db/DbError.h"

#include <QLineEdit>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>

namespace {

// In ID order. Sorted by name: abacus, abc, Abcd, ABCE, ALPHA, beta, Beta2, gamma.
const QStringList Names = { QStringLiteral("ALPHA"), QStringLiteral("abacus"),
    QStringLiteral("Abcd"), QStringLiteral("ABCE"), QStringLiteral("beta"), QStringLiteral("Beta2"),
    QStringLiteral("gamma"), QStringLiteral("abc") };

// Ordered by ID, so a locate finds the lowest ID that matches, unless a test switches the index
// with setIndexFieldName.
const QString AllSql = QStringLiteral("select ID, NAME, PRICE from NAMES order by ID");

// A window with the search edit, another edit to hold the focus elsewhere, and a
// navigation button.
struct Window
{
    // Waits until the window is active, so that later setFocus, hasFocus and key clicks reach
    // these widgets.
    Window()
    {
        auto *layout = new QVBoxLayout(&widget);
        edit = new TSearchEdit(&widget);
        // The object name prefixes the DbError message checked in dataFieldIsCheckedAndRebinds.
        edit->setObjectName(QStringLiteral("SearchEdit1"));
        other = new QLineEdit(&widget);
        next = new TDBSpeedButton(&widget);
        // Makes the button step to the next record once it has a data source, as
        // navigationButtonKeepsTypedText uses.
        next->setDataButtonType(nbNext);
        layout->addWidget(edit);
        layout->addWidget(other);
        layout->addWidget(next);
        widget.show();
        widget.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&widget));
    }

    void focus(QWidget *w)
    {
        w->setFocus();
        // Focus arrives through the event loop, so QTRY_VERIFY keeps processing events until it
        // has moved or the timeout runs out.
        QTRY_VERIFY(w->hasFocus());
    }

    // Declared first, so it exists before the constructor parents the three widgets to it; it
    // deletes them when the Window goes.
    QWidget widget;
    TSearchEdit *edit;
    QLineEdit *other;
    TDBSpeedButton *next;
};

} // namespace

class TestSearchEdit : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void typing_data();
    void typing();
    void searchFollowsSortOrder();
    void withoutFocusShowsCurrentValue();
    void textSetByCodeSearchesOnlyWithFocus();
    void navigationButtonKeepsTypedText();
    void dataFieldIsCheckedAndRebinds();
    void closedRecordSetReportsLocateError();
    void nothingToSearchWithoutRecordSet();
    void upperCase();

private:
    // One database for the whole run; each test opens its own record set on it, so cursor moves
    // never leak between tests.
    std::unique_ptr<TestDatabase> m_db;
};

void TestSearchEdit::initTestCase()
{
    m_db = std::make_unique<TestDatabase>();
    QVERIFY2(m_db->isValid(), qPrintable(m_db->error()));
    // Rows get IDs in list order, ALPHA being 1 and abc being 8, which the expected names in every
    // test rely on.
    createNames(*m_db, Names);
}

void TestSearchEdit::typing_data()
{
    QTest::addColumn<LocateOptions>("options");
    QTest::addColumn<QString>("keys"); // '<' is Backspace
    // One entry per key. For "longer, then shorter" the keys a, b, c, e and Backspace land on
    // ALPHA (ID 1), abacus (2), Abcd (3), ABCE (4) and back to Abcd.
    QTest::addColumn<QStringList>("found"); // the current name after each key
    QTest::addColumn<QString>("text");

    // The edit's default options, as checked in typing.
    const LocateOptions both = loCaseInsensitive | loPartialKey;
    QTest::newRow("case mix") << both << "abc" << QStringList { "ALPHA", "abacus", "Abcd" }
                              << "abc";
    QTest::newRow("longer, then shorter")
        << both << "abce<" << QStringList { "ALPHA", "abacus", "Abcd", "ABCE", "Abcd" } << "abc";
    // "abx" matches no name, so the cursor stays on abacus, found by "ab", while the text keeps
    // the x.
    QTest::newRow("no match keeps the last match")
        << both << "abx" << QStringList { "ALPHA", "abacus", "abacus" } << "abx";
    QTest::newRow("no match, then a match again")
        << both << "gx<" << QStringList { "gamma", "gamma", "gamma" } << "g";
    // Case-sensitive: "A" finds ALPHA, and "Ab" skips abacus to Abcd.
    QTest::newRow("case-sensitive prefix")
        << LocateOptions(loPartialKey) << "Ab" << QStringList { "ALPHA", "Abcd" } << "Ab";
    // Without loPartialKey "B", "BE" and "BET" match nothing, so the cursor stays on ALPHA until
    // "BETA" equals beta ignoring case.
    QTest::newRow("whole value, any case")
        << LocateOptions(loCaseInsensitive) << "BETA"
        << QStringList { "ALPHA", "ALPHA", "ALPHA", "beta" } << "BETA";
    // "Beta" equals neither beta nor Beta2 exactly, so the cursor never moves.
    QTest::newRow("whole value, exact case")
        << LocateOptions(0) << "Beta" << QStringList { "ALPHA", "ALPHA", "ALPHA", "ALPHA" }
        << "Beta";
}

void TestSearchEdit::typing()
{
    QFETCH(LocateOptions, options);
    QFETCH(QString, keys);
    QFETCH(QStringList, found);
    QFETCH(QString, text);

    ScriptedPrompter prompter;
    BoundSet set(m_db->connection(), AllSql);
    set.rs.open();
    Window w;
    // Checks the default before each row replaces it.
    QCOMPARE(w.edit->searchOptions(), LocateOptions(loCaseInsensitive | loPartialKey));
    w.edit->setSearchOptions(options);
    w.edit->setDataSource(&set.source);
    w.edit->setDataField(QStringLiteral("NAME"));
    w.focus(w.edit);
    w.edit->clear(); // with the focus: searches for nothing, matching the first row
    QCOMPARE(currentName(set.rs), QStringLiteral("ALPHA"));

    QStringList actual;
    for (const QChar key : keys) {
        if (key == QLatin1Char('<'))
            QTest::keyClick(w.edit, Qt::Key_Backspace);
        else
            QTest::keyClick(w.edit, key.toLatin1());
        // Records the row after every key, so a wrong intermediate match fails even when the final
        // row is right.
        actual << currentName(set.rs);
    }
    QCOMPARE(actual, found);
    QCOMPARE(w.edit->text(), text);
    QCOMPARE(set.rs.state(), DataSetState::Browse); // never writes to the field
    QCOMPARE(prompter.count(), 0);
}

void TestSearchEdit::searchFollowsSortOrder()
{
    BoundSet set(m_db->connection(), AllSql);
    set.rs.open();
    Window w;
    w.edit->setDataSource(&set.source);
    w.edit->setDataField(QStringLiteral("NAME"));
    w.focus(w.edit);
    QTest::keyClicks(w.edit, QStringLiteral("abc"));
    // In ID order "abc" first reaches Abcd (ID 3), before abc (ID 8).
    QCOMPARE(currentName(set.rs), QStringLiteral("Abcd")); // ID order
    // Sorted by name, abc comes before Abcd, so the same typed text now lands on abc.
    set.rs.setIndexFieldName(QStringLiteral("NAME"));
    w.edit->clear();
    QTest::keyClicks(w.edit, QStringLiteral("abc"));
    QCOMPARE(currentName(set.rs), QStringLiteral("abc")); // name order
    QTest::keyClicks(w.edit, QStringLiteral("e"));
    // Extending the text to "abce" continues from the new order and reaches ABCE.
    QCOMPARE(currentName(set.rs), QStringLiteral("ABCE"));
}

void TestSearchEdit::withoutFocusShowsCurrentValue()
{
    BoundSet set(m_db->connection(), AllSql);
    Window w;
    w.focus(w.other);
    w.edit->setDataSource(&set.source);
    w.edit->setDataField(QStringLiteral("NAME"));
    // The record set is not open yet, so the edit has no field to show.
    QCOMPARE(w.edit->text(), QString()); // closed: bound to no field

    set.rs.open();
    QCOMPARE(w.edit->text(), QStringLiteral("ALPHA"));
    // The whole value is selected, as well as shown.
    QCOMPARE(w.edit->selectedText(), QStringLiteral("ALPHA"));
    set.rs.next();
    QCOMPARE(w.edit->text(), QStringLiteral("abacus"));
    QCOMPARE(w.edit->selectedText(), QStringLiteral("abacus"));

    // A value changed in the record set shows at once.
    set.rs.edit();
    set.rs.fieldByName(QStringLiteral("NAME"))->setAsString(QStringLiteral("abacist"));
    QCOMPARE(w.edit->text(), QStringLiteral("abacist"));
    set.rs.cancel();
    QCOMPARE(w.edit->text(), QStringLiteral("abacus"));

    // Numbers show as text; closing empties the edit.
    w.edit->setDataField(QStringLiteral("PRICE"));
    QCOMPARE(w.edit->text(), QStringLiteral("20"));
    set.rs.close();
    QCOMPARE(w.edit->text(), QString());

    // With the focus the shown text stays while the cursor moves.
    set.rs.open();
    w.edit->setDataField(QStringLiteral("NAME"));
    w.focus(w.edit);
    // With the focus the edit keeps ALPHA even though last() moves the cursor to abc (ID 8).
    set.rs.last();
    QCOMPARE(w.edit->text(), QStringLiteral("ALPHA"));
    // Leaving the edit and moving again shows the current record.
    w.focus(w.other);
    // prior() from abc goes to gamma (ID 7); the check follows this move, not just the focus
    // change.
    set.rs.prior();
    QCOMPARE(w.edit->text(), QStringLiteral("gamma"));

    // Closed while the user types: the text goes, and emptying it searches nothing.
    ScriptedPrompter prompter;
    w.focus(w.edit);
    QTest::keyClicks(w.edit, QStringLiteral("x"));
    set.rs.close();
    QCOMPARE(w.edit->text(), QString());
    QCOMPARE(prompter.count(), 0);
}

void TestSearchEdit::textSetByCodeSearchesOnlyWithFocus()
{
    BoundSet set(m_db->connection(), AllSql);
    set.rs.open();
    Window w;
    w.edit->setDataSource(&set.source);
    w.edit->setDataField(QStringLiteral("NAME"));
    w.focus(w.other);
    // Without the focus setting text by code does not search, so the cursor stays on ALPHA.
    w.edit->setText(QStringLiteral("gam"));
    QCOMPARE(currentName(set.rs), QStringLiteral("ALPHA"));
    w.focus(w.edit);
    w.edit->setText(QStringLiteral("gam"));
    QCOMPARE(currentName(set.rs), QStringLiteral("ALPHA")); // no change, no search
    // "gamm" differs from the current "gam", so this one searches and finds gamma.
    w.edit->setText(QStringLiteral("gamm"));
    QCOMPARE(currentName(set.rs), QStringLiteral("gamma"));
    w.edit->selectAll();
    w.edit->insert(QStringLiteral("beta2")); // as a paste does
    // Case-insensitive, so "beta2" finds Beta2 (ID 6).
    QCOMPARE(currentName(set.rs), QStringLiteral("Beta2"));
}

void TestSearchEdit::navigationButtonKeepsTypedText()
{
    BoundSet set(m_db->connection(), AllSql);
    set.rs.open();
    Window w;
    w.edit->setDataSource(&set.source);
    w.edit->setDataField(QStringLiteral("NAME"));
    w.next->setDataSource(&set.source);
    w.focus(w.edit);
    QTest::keyClicks(w.edit, QStringLiteral("bet"));
    // "bet" first matches beta (ID 5); the button then steps to Beta2 (ID 6).
    QCOMPARE(currentName(set.rs), QStringLiteral("beta"));
    QTest::mouseClick(w.next, Qt::LeftButton);
    QCOMPARE(currentName(set.rs), QStringLiteral("Beta2"));
    QVERIFY(w.edit->hasFocus());
    // The edit keeps the focus, and with the focus it does not replace the typed text with the new
    // row's value.
    QCOMPARE(w.edit->text(), QStringLiteral("bet"));
}

void TestSearchEdit::dataFieldIsCheckedAndRebinds()
{
    BoundSet set(m_db->connection(), AllSql);
    set.rs.open();
    Window w;
    w.focus(w.other);
    w.edit->setDataSource(&set.source);
    w.edit->setDataField(QStringLiteral("NAME"));

    QString message;
    try {
        w.edit->setDataField(QStringLiteral("NOPE"));
    } catch (const DbError &e) {
        message = e.message();
    }
    QCOMPARE(message, QStringLiteral("SearchEdit1: Field 'NOPE' not found"));
    // The refused field leaves the old binding and its shown value untouched.
    QCOMPARE(w.edit->dataField(), QStringLiteral("NAME"));
    QCOMPARE(w.edit->text(), QStringLiteral("ALPHA"));

    // Rebinding on the open record set, as the product browser does on a title click.
    w.edit->setDataField(QStringLiteral("ID"));
    QCOMPARE(w.edit->text(), QStringLiteral("1"));
    w.focus(w.edit);
    w.edit->setText(QStringLiteral("7"));
    // As a prefix match, "7" can only match ID 7 among IDs 1 to 8, which is gamma.
    QCOMPARE(currentName(set.rs), QStringLiteral("gamma"));
    w.edit->setDataField(QStringLiteral("NAME"));
    w.edit->setText(QStringLiteral("abc"));
    QCOMPARE(currentName(set.rs), QStringLiteral("Abcd"));

    // A record set without the field is refused when the edit is attached to it.
    BoundSet narrow(m_db->connection(), QStringLiteral("select ID from NAMES"));
    narrow.rs.open();
    QVERIFY_THROWS_EXCEPTION(DbError, w.edit->setDataSource(&narrow.source));
    // The refused data source is not kept; the edit stays on the old one.
    QCOMPARE(w.edit->dataSource(), &set.source);
}

void TestSearchEdit::closedRecordSetReportsLocateError()
{
    ScriptedPrompter prompter;
    BoundSet set(m_db->connection(), AllSql);
    Window w;
    w.edit->setDataSource(&set.source);
    w.edit->setDataField(QStringLiteral("NAME"));
    w.focus(w.edit);
    // The record set was never opened, so the locate started by this key fails.
    QTest::keyClicks(w.edit, QStringLiteral("a"));
    QCOMPARE(w.edit->text(), QStringLiteral("a"));
    QCOMPARE(prompter.count(), 1);
    QCOMPARE(prompter.prompts()[0].kind, ScriptedPrompter::Prompt::Error);
    // Exactly one error box with some text, while the typed text is kept.
    QVERIFY(!prompter.lastText().isEmpty());
}

void TestSearchEdit::nothingToSearchWithoutRecordSet()
{
    ScriptedPrompter prompter;
    Window w;
    w.edit->setDataField(QStringLiteral("NAME"));
    w.focus(w.edit);
    QTest::keyClicks(w.edit, QStringLiteral("ab"));
    DataSource empty;
    // A DataSource with no record set: the text is cleared, and later typing has nothing to
    // search.
    w.edit->setDataSource(&empty);
    QCOMPARE(w.edit->text(), QString()); // bound to no field: empty
    QTest::keyClicks(w.edit, QStringLiteral("cd"));
    QCOMPARE(w.edit->text(), QStringLiteral("cd"));
    QCOMPARE(prompter.count(), 0);
}

void TestSearchEdit::upperCase()
{
    BoundSet set(m_db->connection(), AllSql);
    set.rs.open();
    Window w;
    // This text set before binding is replaced by the field value once the edit is bound.
    w.edit->setText(QStringLiteral("   0"));
    w.edit->setUpperCase(true);
    w.edit->setDataSource(&set.source);
    w.edit->setDataField(QStringLiteral("NAME"));
    w.focus(w.other);
    set.rs.next();
    // Upper case applies to the value shown from the field as well as to typed keys.
    QCOMPARE(w.edit->text(), QStringLiteral("ABACUS"));
    w.focus(w.edit);
    w.edit->clear();
    QTest::keyClicks(w.edit, QStringLiteral("gam"));
    QCOMPARE(w.edit->text(), QStringLiteral("GAM"));
    // The search is still case-insensitive, so "GAM" finds gamma.
    QCOMPARE(currentName(set.rs), QStringLiteral("gamma"));
    w.edit->setUpperCase(false);
    QTest::keyClicks(w.edit, QStringLiteral("m"));
    // Turning upper case off changes only later keys; the letters already typed stay as they are.
    QCOMPARE(w.edit->text(), QStringLiteral("GAMm"));
}

// QTEST_MAIN creates the QApplication the widgets need.
QTEST_MAIN(TestSearchEdit)
#include "tst_dbsearch.moc"
