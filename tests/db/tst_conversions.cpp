/*
 * Checks the hand-written conversions from db/Conversions.h against Qt's own: formatNumber must
 * match QString::number with 'g' and 15 significant digits, and isDayText, dayOf and dayText must
 * agree with QDate::fromString using kDayFormat. Numbers are checked first over fixed edge values
 * and then over 200000 seeded random values. Days are checked row by row from a data table, where
 * each row pairs a text with whether it is a complete day. storedStampText is checked on a null
 * value, on stored texts and on a QDateTime.
 */
#include "db/Conversions.h"

#include <QRandomGenerator>
#include <QTest>

#include <cmath>
#include <limits>

// The number and day texts are read and written by hand for speed; Qt's general
// conversions are the rule they must agree with.
class TestConversions : public QObject
{
    Q_OBJECT

private slots:
    void numbersAsQtWritesThem()
    {
        // These edges cover inexact decimals, values on both sides of the 15-digit point where 'g'
        // turns to exponent form (1e14 against 1e15), the smallest denormal, the largest double,
        // both infinities and NaN.
        const double edges[] = { 1, -1, 0.5, -0.5, 0.01, -0.01, 0.1, 0.3, 0.05, 0.07, 1.1, 12.5,
            12.34, 99.99, 100, 1234567.89, 999999999999.99, 1e11, 1e12, 1e14, 1e15, 1e20, -1e12,
            0.1 + 0.2, 12.345, 1.005, 0.001, 1e-5, 123456789012.34, std::nextafter(0.3, 1.0),
            std::numeric_limits<double>::denorm_min(), std::numeric_limits<double>::max(),
            std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
            std::nan("") };
        for (const double v : edges)
            QCOMPARE(formatNumber(v), QString::number(v, 'g', 15));
        // Zero and negative zero are checked against a fixed "0" rather than against Qt's text.
        QCOMPARE(formatNumber(0.0), QStringLiteral("0"));
        QCOMPARE(formatNumber(-0.0), QStringLiteral("0"));

        // The fixed seed makes any failing value recur on every run.
        QRandomGenerator random(20261213);
        for (int i = 0; i < 200000; ++i) {
            // Whole cents of every size, and doubles that are not.
            const qint64 cents
                = qint64(random.generate64() % 2000000000000000ULL) - 1000000000000000LL;
            // The modulo and the offset give cents in [-1e15, 1e15), and dividing by 100 gives
            // amounts such as 1234 → 12.34 that a double usually cannot hold exactly.
            const double ofCents = double(cents) / 100.0;
            QCOMPARE(formatNumber(ofCents), QString::number(ofCents, 'g', 15));
            // A fraction in [-0.5, 0.5) is scaled by 10^k with k from -6 to 15, since bounded
            // excludes its upper end, so magnitudes reach about 5e14.
            const double any
                = (random.generateDouble() - 0.5) * std::pow(10.0, random.bounded(-6, 16));
            // generateDouble can return exactly 0.5, which makes the value zero; that case expects
            // the same "0" as above.
            QCOMPARE(formatNumber(any),
                any == 0.0 ? QStringLiteral("0") : QString::number(any, 'g', 15));
        }
    }

    // Rows cover a valid and an invalid leap day, month and day out of range, year zero, an
    // unpadded month, a wrong separator, blanks or a newline around the text, a letter, empty text
    // and the blank mask.
    void daysAsQtReadsThem_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("complete");
        const std::pair<const char *, bool> cases[] = {
            { "2026/12/14", true },
            { "2024/02/29", true },
            { "2026/02/29", false },
            { "2026/13/01", false },
            { "2026/00/10", false },
            { "2026/12/00", false },
            { "0000/01/01", false },
            { "9999/12/31", true },
            { "2026/1/05", false },
            { "2026-12-14", false },
            { "2026/12/14 ", false },
            { "2026/12/14\n", false },
            { " 2026/12/14", false },
            { "2026/12/1a", false },
            { "", false },
            { "    /  /  ", false },
        };
        for (const auto &[text, complete] : cases)
            QTest::newRow(text) << QString::fromUtf8(text) << complete;
        // Full-width digits: not a day the tool writes.
        QTest::newRow("full-width") << QStringLiteral("２０２６/１２/１４") << false;
    }

    // A complete text must also survive writing back: dayText(dayOf(text)) returns it character
    // for character.
    void daysAsQtReadsThem()
    {
        QFETCH(QString, text);
        QFETCH(bool, complete);
        QCOMPARE(isDayText(text), complete);
        QCOMPARE(dayOf(text), QDate::fromString(text, kDayFormat));
        if (complete)
            QCOMPARE(dayText(dayOf(text)), text);
    }

    // A null value gives an empty text; a stored text only has its dashes turned into slashes; a
    // QDateTime gives the same shown form.
    void storedStamps()
    {
        QCOMPARE(storedStampText(QVariant()), QString());
        QCOMPARE(storedStampText(QStringLiteral("2026-12-14 07:05:09")),
            QStringLiteral("2026/12/14 07:05:09"));
        // A stored moment is shown as stored, even one the local clock skips.
        QCOMPARE(storedStampText(QStringLiteral("2026-03-29 02:30:00")),
            QStringLiteral("2026/03/29 02:30:00"));
        QCOMPARE(storedStampText(QDateTime(QDate(2026, 12, 14), QTime(7, 5, 9))),
            QStringLiteral("2026/12/14 07:05:09"));
    }
};

QTEST_GUILESS_MAIN(TestConversions)
#include "tst_conversions.moc"
