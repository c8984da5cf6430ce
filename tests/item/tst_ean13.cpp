// EAN-13 check digits: which barcodes a shelf tag prints as EAN-13.

#include "item/Ean13.h"

#include <QTest>

class TestEan13 : public QObject
{
    Q_OBJECT

private slots:
    // Weights 1 and 3 alternate from the left over the first twelve digits, and the check digit
    // brings the sum to a multiple of ten: 471008843001 sums to 76, so its check digit is 4.
    void validity_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("valid");
        QTest::newRow("check digit 4") << "4710088430014" << true;
        QTest::newRow("check digit 0") << "4712345678900" << true;
        QTest::newRow("all zeros") << "0000000000000" << true;
        QTest::newRow("weights 1 and 3 from the left") << "4901234567894" << true;
        QTest::newRow("wrong check digit") << "4710088430015" << false;
        QTest::newRow("two digits swapped") << "4701088430014" << false;
        // Exactly thirteen ASCII digits are accepted: wrong length, letters, blanks and full-width
        // digits are all refused.
        QTest::newRow("twelve digits") << "471008843001" << false;
        QTest::newRow("fourteen digits") << "47100884300140" << false;
        QTest::newRow("a letter") << "471008843001A" << false;
        QTest::newRow("a blank") << "4710088430014 " << false;
        QTest::newRow("full-width digits")
            << QString::fromUtf8("４７１００８８４３００１４") << false;
        QTest::newRow("empty") << "" << false;
    }
    void validity()
    {
        QFETCH(QString, code);
        QFETCH(bool, valid);
        QCOMPARE(isValidEan13(code), valid);
    }

    void checkDigit_data()
    {
        QTest::addColumn<QString>("twelve");
        QTest::addColumn<int>("digit");
        QTest::newRow("4") << "471008843001" << 4;
        QTest::newRow("0") << "471234567890" << 0;
        // A sum of 0 gives check digit 0, not 10.
        QTest::newRow("sum already a multiple of ten") << "000000000000" << 0;
        // -1 marks input that is not exactly twelve digits.
        QTest::newRow("not twelve") << "47100884300" << -1;
        QTest::newRow("not digits") << "47100884300x" << -1;
    }
    void checkDigit()
    {
        QFETCH(QString, twelve);
        QFETCH(int, digit);
        QCOMPARE(ean13CheckDigit(twelve), digit);
    }
};

QTEST_GUILESS_MAIN(TestEan13)
#include "tst_ean13.moc"
