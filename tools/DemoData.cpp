/*
 * Builds demo databases by splitting the embedded schema script into statements, running them on a
 * new database and, for the latest schema, running the schema upgrade as well. It then fills
 * providers, products, selling units and promotion bills from a seeded random generator, and can
 * append weeks of promotion history. Product numbers start at 1000, and both the bill items and
 * the history choose products by arithmetic on that numbering, so addHistory needs the product
 * count that fillCatalogue was given. Writes go through one connection in transactions that are
 * committed in batches and rolled back when an exception escapes. The connection settings file is
 * written here too.
 */
#include "tools/DemoData.h"

#include "SchemaSql.h"

#include "item/BillKind.h"
#include "schema/SchemaUpgrade.h"

#include "db/DbError.h"
#include "db/IniFile.h"
#include "db/SqlConnection.h"
#include "db/SqlQuery.h"
#include "db/Conversions.h"

#include <QDate>
#include <QFile>
#include <QRandomGenerator>

#include <algorithm>
#include <cmath>

namespace DemoData {

// A statement ends at any line whose trimmed text ends in ';'. Blank lines and lines starting with
// "--" are dropped, and text after the last ';' is never returned.
QStringList schemaStatements()
{
    QStringList out;
    QString current;
    const QStringList lines = QString::fromUtf8(kSchemaSql).split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        const QString t = line.trimmed();
        if (t.isEmpty() || t.startsWith(QLatin1String("--")))
            continue;
        // The untrimmed line is appended, so a statement keeps its indentation and inner line
        // breaks.
        current += line + QLatin1Char('\n');
        if (t.endsWith(QLatin1Char(';'))) {
            // Trimming first makes chop(1) remove exactly the final ';': "CREATE TABLE T (A INT);"
            // becomes "CREATE TABLE T (A INT)".
            current = current.trimmed();
            current.chop(1);
            out.append(current);
            current.clear();
        }
    }
    return out;
}

// Statements run one by one in the order the script lists them.
void applySchema(SqlConnection &connection)
{
    for (const QString &statement : schemaStatements())
        connection.executeImmediate(statement);
}

// The file is created first, then opened on a separate connection for the schema. With
// Schema::Latest the upgrade steps run on top of the base schema; with SuiteOnly they are skipped.
void createDatabase(const ConnectionParams &params, Schema schema)
{
    SqlConnection::createDatabase(params);
    SqlConnection c;
    c.setParams(params);
    c.open();
    applySchema(c);
    if (schema == Schema::Latest)
        upgradeSchema(c);
    c.close();
}

namespace {

// The history's staples: this many items of every weekly bill come from a small set of
// products (this many weeks' worth), so that each of them is promoted every few weeks.
constexpr int kStaplesPerBill = 10;
// Staples are drawn from the first kStaplesPerBill * kStapleWeeks products (60 at most), so each
// staple returns on average one week in six.
constexpr int kStapleWeeks = 6;

// pick combines these word lists into names and other texts. kKinds must keep its order, because
// shelfPlace derives the aisle and bays from a kind's index in it.
const char *const kBrands[] = { "統一", "味全", "光泉", "義美", "黑松", "泰山", "愛之味", "桂格",
    "金車", "維力", "聯華", "老協珍", "台糖", "新東陽", "掬水軒", "乖乖", "可果美", "舒潔", "白蘭",
    "花王", "獅王", "好來" };
const char *const kKinds[] = { "鮮乳", "豆漿", "綠茶", "烏龍茶", "麥茶", "咖啡", "果汁", "礦泉水",
    "汽水", "泡麵", "餅乾", "蘇打餅", "洋芋片", "米果", "肉鬆", "罐頭", "醬油", "沙拉油", "衛生紙",
    "洗衣精", "洗髮精", "牙膏", "沐浴乳", "燕麥片", "麥片", "優酪乳", "布丁", "蜜餞" };
const char *const kFlavours[]
    = { "原味", "低糖", "無糖", "草莓", "巧克力", "香草", "蜂蜜", "檸檬", "海苔", "辣味", "牛肉",
          "香蒜", "芒果", "紅豆", "抹茶", "花生", "經典", "特濃", "清爽", "家庭號" };
const char *const kUnits[] = { "瓶", "罐", "包", "盒", "袋", "條", "組" };
const char *const kSpecs[] = { "330ml", "600ml", "1000ml", "1.5L", "2000ml", "85g", "150g", "300g",
    "500g", "1kg", "12入", "6入", "3入", "24捲" };
const char *const kCompanyWords[] = { "台灣", "大同", "永豐", "新竹", "高雄", "中華", "福記",
    "振興", "全聯", "恆春", "嘉義", "宜蘭" };
const char *const kCompanyKinds[] = { "食品", "飲料", "實業", "貿易", "生技", "日用品", "企業" };

// Each call takes one draw from rng. The order of pick and bounded calls therefore fixes every
// later value for a given seed, and adding or reordering a call changes the whole catalogue.
template<typename T, size_t N> QString pick(QRandomGenerator &rng, const T (&items)[N])
{
    return QString::fromUtf8(items[rng.bounded(int(N))]);
}

// Appends the EAN-13 check digit to twelve digits: digits at even positions weigh 1 and at odd
// positions 3, and the check digit is (10 - sum % 10) % 10. For "471001000000" the sum is 4+21+1+3
// = 29, which gives a check digit of 1.
QString ean13(const QString &twelve)
{
    int sum = 0;
    for (int i = 0; i < 12; ++i)
        sum += (twelve.at(i).unicode() - '0') * (i % 2 ? 3 : 1);
    return twelve + QChar(u'0' + (10 - sum % 10) % 10);
}

// Rounds to the nearest whole amount and never returns less than 1.
double roundPrice(double v)
{
    return std::max(1.0, std::round(v));
}

// The shelf place (PUT_IT) of a product named "... kind": the kinds stand four to an
// aisle (A to G) in the order of kKinds, each kind on five bays of its own, and the
// products of a kind are spread over its bays and four shelves: "C07-2" is aisle C,
// bay 7, shelf 2. Taken from the name, so the catalogue's random values stay as they were.
QString shelfPlace(const QString &name, int product)
{
    // The longest matching suffix wins, because one kind can end with another: "燕麥片" ends with
    // "麥片". A name that matches no kind falls back to index 0, aisle A.
    int kind = 0;
    qsizetype longest = 0;
    for (int k = 0; k < int(std::size(kKinds)); ++k) {
        const QString word = QString::fromUtf8(kKinds[k]);
        if (word.size() > longest && name.endsWith(word)) {
            kind = k;
            longest = word.size();
        }
    }
    // For kind index 5 and product 12, the bay is 1 + 1*5 + 2 = 8, the shelf is 1 + (12/5) % 4 = 3
    // and the aisle is 'A' + 5/4 = 'B', giving "B08-3". The 28 kinds fill aisles A to G.
    const int bay = 1 + (kind % 4) * 5 + product % 5;
    const int shelf = 1 + (product / 5) % 4;
    return QStringLiteral("%1%2-%3")
        .arg(QChar(u'A' + kind / 4))
        .arg(bay, 2, 10, QLatin1Char('0'))
        .arg(shelf);
}

} // namespace

// The seed alone decides every random value, so the same options rebuild the same catalogue. With
// no provider count given, there is one provider per 40 products and at least 10: 2000 products
// give 50 providers, 100 products give 10.
void fillCatalogue(SqlConnection &connection, const CatalogueOptions &options)
{
    QRandomGenerator rng(options.seed);
    const int providers
        = options.providers > 0 ? options.providers : std::max(10, options.products / 40);
    // A fixed change day is used, so the output does not depend on the day the tool runs.
    const QString today = dayText(QDate(2026, 12, 1));
    constexpr int kBatch = 20000;

    // The transaction is opened before any insert. The catch below rolls back only what has not
    // been committed yet, so product batches committed earlier stay in the database.
    connection.startTransaction();
    try {
        SqlQuery prov(&connection);
        prov.setText(QStringLiteral(
            "INSERT INTO PROVIDER (PROVIDER_ID, PROVIDER_NAME, PROVIDER_SNAME, INVO_HEAD, "
            "BUSINESS_NUM, PROVIDER_BOSS, CON_PHONE, CON_ADD, PROVIDER_PHONE, PROVIDER_FAX, "
            "PROVIDER_ID2, PROVIDER_IDAC) VALUES (:ID, :NAME, :SNAME, :HEAD, :NUM, :BOSS, "
            ":PHONE, :ADDR, :PHONE2, :FAX, :ID2, :AC)"));
        // Names are kept by provider index, so each product can copy its provider's name without a
        // query.
        QStringList providerNames;
        for (int i = 0; i < providers; ++i) {
            // IDs run "F0001", "F0002", and so on. Beyond 9999 providers the number simply grows
            // wider.
            const QString id = QStringLiteral("F%1").arg(i + 1, 4, 10, QLatin1Char('0'));
            const QString sname = pick(rng, kCompanyWords) + pick(rng, kCompanyKinds);
            const QString name = sname + QStringLiteral("股份有限公司");
            providerNames << name;
            prov.setParamText(QStringLiteral("ID"), id);
            prov.setParamText(QStringLiteral("NAME"), name);
            prov.setParamText(QStringLiteral("SNAME"), sname);
            prov.setParamText(QStringLiteral("HEAD"), name);
            // bounded(79999999) yields 0 to 79999998, so the number always has eight digits.
            prov.setParamText(
                QStringLiteral("NUM"), QString::number(20000000 + rng.bounded(79999999)));
            prov.setParamText(
                QStringLiteral("BOSS"), QStringLiteral("陳") + pick(rng, kCompanyWords));
            // bounded(low, high) excludes high, so exactly seven digits follow "02-2".
            prov.setParamText(QStringLiteral("PHONE"),
                QStringLiteral("02-2%1").arg(rng.bounded(1000000, 9999999)));
            prov.setParamText(QStringLiteral("ADDR"),
                pick(rng, kCompanyWords) + QStringLiteral("市中正路%1號").arg(rng.bounded(1, 500)));
            prov.setParamText(QStringLiteral("PHONE2"),
                QStringLiteral("02-2%1").arg(rng.bounded(1000000, 9999999)));
            prov.setParamText(
                QStringLiteral("FAX"), QStringLiteral("02-2%1").arg(rng.bounded(1000000, 9999999)));
            prov.setParamText(QStringLiteral("ID2"), QStringLiteral("V%1").arg(i + 1));
            prov.setParamText(QStringLiteral("AC"), id);
            prov.execute();
        }

        SqlQuery prod(&connection);
        prod.setText(QStringLiteral(
            "INSERT INTO PRODUCT (PROD_ID, PROD_ID2, PROD_BARCODE, PROD_NAME, PROD_SCALE, "
            "PROD_SNAME, UNITNAME, PACK1_QTY, PACK1, PACK2_QTY, PACK2, PROVIDER_ID, "
            "PROVIDER_NAME, SALE_PRICE, PSALE_PRICE, VIP_PRICE, STD_COST, AVG_COST, CR_DATE, "
            "DEL_FLAG, CHG_DATE, CHG_USER, TAX_KIND, P_PRICE, CR_PRICE, PUT_IT) VALUES (:ID, :ID2, "
            ":BARCODE, :NAME, :SCALE, :SNAME, :UNIT, :P1Q, :P1, :P2Q, :P2, :PROV, :PROVNAME, "
            ":SALE, :PSALE, :VIP, :COST, :AVG, :CR, 'N', :CHG, 'SA', '應稅', :PP, :CRP, :PUT)"));
        SqlQuery sale(&connection);
        sale.setText(QStringLiteral(
            "INSERT INTO PROD_SALE (PROD_ID, SAL_BARCODE, SAL_NAME, PACK_QTY, SAL_UNITNAME, "
            "SAL_PRICE, STD_COST, VIP_PRICE, CHG_DATE, P_PRICE, P_PRICE2) VALUES (:ID, :CODE, "
            ":NAME, :QTY, :UNIT, :PRICE, :COST, :VIP, :CHG, :PP, :PP2)"));
        // Binds every parameter of a selling unit and inserts it. The two extra price levels are
        // 90% and 95% of the price, each rounded.
        auto addSale = [&](const QString &id, const QString &code, const QString &name, int qty,
                           const QString &unit, double price, double cost, double vip) {
            sale.setParamText(QStringLiteral("ID"), id);
            sale.setParamText(QStringLiteral("CODE"), code);
            sale.setParamText(QStringLiteral("NAME"), name);
            sale.setParamInteger(QStringLiteral("QTY"), qty);
            sale.setParamText(QStringLiteral("UNIT"), unit);
            sale.setParamNumber(QStringLiteral("PRICE"), price);
            sale.setParamNumber(QStringLiteral("COST"), cost);
            sale.setParamNumber(QStringLiteral("VIP"), vip);
            sale.setParamText(QStringLiteral("CHG"), today);
            sale.setParamNumber(QStringLiteral("PP"), roundPrice(price * 0.9));
            sale.setParamNumber(QStringLiteral("PP2"), roundPrice(price * 0.95));
            sale.execute();
        };

        for (int i = 0; i < options.products; ++i) {
            // Product IDs are 1000 + i. The bill items below and addHistory rebuild IDs from this
            // formula.
            const QString id = QString::number(1000 + i);
            // The barcode is "471", the nine-digit 1000000 + i and a check digit, so each product
            // index gets its own code.
            const QString barcode
                = ean13(QStringLiteral("471%1").arg(1000000 + i, 9, 10, QLatin1Char('0')));
            const QString name = pick(rng, kBrands) + pick(rng, kFlavours) + pick(rng, kKinds);
            const QString unit = pick(rng, kUnits);
            // bounded(490) yields 0 to 489, so prices run from 10 to 499.
            const double price = roundPrice(10 + rng.bounded(490));
            const double vip = roundPrice(price * 0.95);
            // Cost is 55% to 79% of the price, rounded to one decimal: a price of 100 with a draw
            // of 10 gives 65.0.
            const double cost = std::round(price * (0.55 + rng.bounded(25) / 100.0) * 10) / 10;
            const int provIndex = rng.bounded(providers);
            // About 40% of products get a case pack. packQty is drawn for every product, packed or
            // not, which keeps the random sequence the same either way.
            const bool pack = rng.bounded(100) < 40;
            const int packQty = rng.bounded(2) ? 6 : 12;
            prod.setParamText(QStringLiteral("ID"), id);
            prod.setParamText(
                QStringLiteral("ID2"), QStringLiteral("S%1").arg(i + 1, 6, 10, QLatin1Char('0')));
            prod.setParamText(QStringLiteral("BARCODE"), barcode);
            prod.setParamText(QStringLiteral("NAME"), name);
            // The pack size is drawn here, after the pack draws, and the random sequence depends
            // on that position.
            prod.setParamText(QStringLiteral("SCALE"), pick(rng, kSpecs));
            prod.setParamText(QStringLiteral("SNAME"), name.left(10));
            prod.setParamText(QStringLiteral("UNIT"), unit);
            if (pack) {
                prod.setParamNumber(QStringLiteral("P1Q"), packQty);
                prod.setParamText(QStringLiteral("P1"), QStringLiteral("箱"));
            } else {
                prod.setParamNull(QStringLiteral("P1Q"));
                prod.setParamNull(QStringLiteral("P1"));
            }
            prod.setParamNull(QStringLiteral("P2Q"));
            prod.setParamNull(QStringLiteral("P2"));
            prod.setParamText(QStringLiteral("PROV"),
                QStringLiteral("F%1").arg(provIndex + 1, 4, 10, QLatin1Char('0')));
            prod.setParamText(QStringLiteral("PROVNAME"), providerNames[provIndex]);
            // The product's price levels are 110%, 100%, 95%, 90% and 105% of the drawn price, and
            // its cost also serves as its average cost.
            prod.setParamNumber(QStringLiteral("SALE"), roundPrice(price * 1.1));
            prod.setParamNumber(QStringLiteral("PSALE"), price);
            prod.setParamNumber(QStringLiteral("VIP"), vip);
            prod.setParamNumber(QStringLiteral("COST"), cost);
            prod.setParamNumber(QStringLiteral("AVG"), cost);
            // The creation day cycles through months 1 to 12 and days 1 to 28 by index, so every
            // generated day exists.
            prod.setParamText(QStringLiteral("CR"),
                QStringLiteral("2025/%1/%2")
                    .arg(1 + i % 12, 2, 10, QLatin1Char('0'))
                    .arg(1 + i % 28, 2, 10, QLatin1Char('0')));
            prod.setParamText(QStringLiteral("CHG"), today);
            prod.setParamNumber(QStringLiteral("PP"), roundPrice(price * 0.9));
            prod.setParamNumber(QStringLiteral("CRP"), roundPrice(price * 1.05));
            // The shelf place comes from the name and the index and takes no random draw.
            prod.setParamText(QStringLiteral("PUT"), shelfPlace(name, i));
            prod.execute();

            // Every product gets a single-unit selling row that shares the product's barcode.
            addSale(id, barcode, name, 1, unit, price, cost, vip);
            if (pack) {
                // The case code uses prefix "472" with the same tail, so it never equals a unit
                // barcode.
                const QString packCode
                    = ean13(QStringLiteral("472%1").arg(1000000 + i, 9, 10, QLatin1Char('0')));
                // A case sells at 95% of qty times the unit price. Its cost is the unit cost times
                // qty, unrounded.
                addSale(id, packCode, name + QStringLiteral("(箱)"), packQty, QStringLiteral("箱"),
                    roundPrice(price * packQty * 0.95), cost * packQty,
                    roundPrice(vip * packQty * 0.95));
            }
            // About 3% of products get a buy-n row with n of 2 or 3. Its code is "M", the ID and n
            // padded to four digits: ID 1005 with n 3 gives "M10050003". addHistory skips these by
            // their leading "M".
            if (rng.bounded(100) < 3) {
                const int n = 2 + rng.bounded(2);
                addSale(id, QStringLiteral("M%1%2").arg(id).arg(n, 4, 10, QLatin1Char('0')),
                    name + QStringLiteral("買%1優惠").arg(n), n, QStringLiteral("M"),
                    roundPrice(price * n * 0.9), cost * n, roundPrice(vip * n * 0.9));
            }
            // Committing every kBatch products keeps each transaction bounded in size. A new
            // transaction opens at once, so the writes that follow stay covered.
            if ((i + 1) % kBatch == 0) {
                connection.commit();
                connection.startTransaction();
            }
            // The callback runs every progressEvery products (at least every product) and once
            // after the last product.
            if (options.progress
                && ((i + 1) % std::max(1, options.progressEvery) == 0 || i + 1 == options.products))
                options.progress(i + 1);
        }

        // Promotion bills of kind "B" with single-item rows, and one of another kind.
        SqlQuery bill(&connection);
        // :BD is bound once and fills both BILL_DATE and CHG_DATE. :INI and :END likewise fill two
        // columns each.
        bill.setText(QStringLiteral(
            "INSERT INTO PSALE_MASTER (MASTERBILLID, BILL_DATE, INI_DATE, END_DATE, REASON, "
            "CHG_DATE, OVER_AMT, PINI_DATE, PEND_DATE, BILL_TYPE, BILL_KIND) VALUES (:ID, :BD, "
            ":INI, :END, :REASON, :BD, 0, :INI, :END, '0', :KIND)"));
        SqlQuery item(&connection);
        // INSERT ... SELECT copies names, barcodes, costs and providers from the product row and
        // prices the item at 85% of PSALE_PRICE. A :PROD that matches no product inserts nothing.
        item.setText(QStringLiteral(
            "INSERT INTO PSALE_SUB (MASTERBILLID, PROD_ID, PROD_NAME, PROD_BARCODE, PSALE_FLAG, "
            "PSALE_PRICE, OLD_PRICE, N_QTY, G_QTY, TEMPPRODID, CHG_DATE, CHG_USER, VIP_PRICE, "
            "INI_DATE, END_DATE, TIME_SALE, INI_TIME, END_TIME, NEW_COST, KEYINTIME, SEC_DIS, "
            "PINI_DATE, PEND_DATE, VNEW_COST, PACK_QTY, V_NAME, PLIMIT_QTY, NOTE, STOP_SALE, "
            "BILL_KIND, PROVIDER_ID, PROVIDER_NAME) SELECT :BILL, PROD_ID, PROD_NAME, "
            "PROD_BARCODE, '0,單品促銷', ROUND(PSALE_PRICE * 0.85, 0), PSALE_PRICE, 0, 0, "
            "PROD_BARCODE, :CHG, 'SA', ROUND(VIP_PRICE * 0.85, 0), :INI, :END, 'N', '00:00:00', "
            "'24:00:00', STD_COST, '261201-090000 00', 'N', :INI, :END, STD_COST, 1, PROD_NAME, "
            "0, '', 'N', 'B', PROVIDER_ID, PROVIDER_NAME FROM PRODUCT WHERE PROD_ID = :PROD"));
        // With no products, no bills are written, which keeps the modulo over options.products
        // below from dividing by zero.
        const int bills = options.products > 0 ? options.bills : 0;
        for (int b = 0; b < bills; ++b) {
            // Bill b starts 14*b days after the reference day and runs 14 days, counting its start
            // day.
            const QDate start = QDate(2026, 12, 1).addDays(14 * b);
            const QString id = QStringLiteral("PM20261201%1").arg(b + 1, 4, 10, QLatin1Char('0'));
            const QString ini = dayText(start);
            const QString end = dayText(start.addDays(13));
            bill.setParamText(QStringLiteral("ID"), id);
            bill.setParamText(QStringLiteral("BD"), today);
            bill.setParamText(QStringLiteral("INI"), ini);
            bill.setParamText(QStringLiteral("END"), end);
            bill.setParamText(QStringLiteral("REASON"), QStringLiteral("群組促銷"));
            bill.setParamText(QStringLiteral("KIND"), QLatin1String(kPromotionBillKind));
            bill.execute();
            // Bill b gets 5 + 3b items, capped at the number of products: 5, 8 and 11 for the
            // default three bills.
            const int items = std::min(options.products, 5 + b * 3);
            for (int k = 0; k < items; ++k) {
                item.setParamText(QStringLiteral("BILL"), id);
                item.setParamText(QStringLiteral("CHG"), today);
                item.setParamText(QStringLiteral("INI"), ini);
                item.setParamText(QStringLiteral("END"), end);
                // With 2000 products, bill 1, item 2 picks (74 + 11) % 2000 = 85, which is product
                // "1085".
                item.setParamText(QStringLiteral("PROD"),
                    QString::number(1000 + (k * 37 + b * 11) % options.products));
                item.execute();
            }
        }
        // One extra bill of kind "A" with no items follows whenever any kind-"B" bill was written.
        if (bills > 0) {
            bill.setParamText(QStringLiteral("ID"), QStringLiteral("PA202612010001"));
            bill.setParamText(QStringLiteral("BD"), today);
            bill.setParamText(QStringLiteral("INI"), QStringLiteral("2026/12/01"));
            bill.setParamText(QStringLiteral("END"), QStringLiteral("2026/12/14"));
            bill.setParamText(QStringLiteral("REASON"), QStringLiteral("其他單別"));
            bill.setParamText(QStringLiteral("KIND"), QStringLiteral("A"));
            bill.execute();
        }
        connection.commit();
    } catch (...) {
        connection.rollback();
        throw;
    }
}

// Returns 0 without touching the database if any count is zero or negative. Week w starts 7*w days
// before the reference day, so the bills run back in time. For each chosen product, one
// single-item row and one row per regular selling unit are written, and the returned count sums
// the rows each execute reports.
qint64 addHistory(SqlConnection &connection, int weeks, int itemsPerBill, int products,
    const std::function<void(int weeks)> &progress)
{
    if (weeks <= 0 || itemsPerBill <= 0 || products <= 0)
        return 0;
    // When the schema has the row-mark column, TP_ITEM_ROW is written: 0 for the single-item row,
    // and 1, 2, ... for the unit rows.
    const bool marked = readSchemaStatus(connection).itemRowColumn;
    const QString mark = marked ? QStringLiteral(", TP_ITEM_ROW") : QString();
    const QString single = marked ? QStringLiteral(", 0") : QString();
    qint64 rows = 0;
    connection.startTransaction();
    try {
        SqlQuery bill(&connection);
        bill.setText(QStringLiteral(
            "INSERT INTO PSALE_MASTER (MASTERBILLID, BILL_DATE, INI_DATE, END_DATE, REASON, "
            "CHG_DATE, OVER_AMT, PINI_DATE, PEND_DATE, BILL_TYPE, BILL_KIND) VALUES (:ID, :INI, "
            ":INI, :END, '每週促銷', :INI, 0, :INI, :END, '0', 'B')"));
        // Both inserts share this column list. The mark column comes last, so each SELECT must end
        // with the matching value.
        const QString columns = QStringLiteral(
            "INSERT INTO PSALE_SUB (MASTERBILLID, PROD_ID, PROD_NAME, PROD_BARCODE, PSALE_FLAG, "
            "PSALE_PRICE, OLD_PRICE, N_QTY, G_QTY, TEMPPRODID, CHG_DATE, CHG_USER, VIP_PRICE, "
            "INI_DATE, END_DATE, TIME_SALE, INI_TIME, END_TIME, NEW_COST, KEYINTIME, SEC_DIS, "
            "PINI_DATE, PEND_DATE, VNEW_COST, PACK_QTY, V_NAME, PLIMIT_QTY, NOTE, STOP_SALE, "
            "BILL_KIND, PROVIDER_ID, PROVIDER_NAME");
        SqlQuery item(&connection);
        // History items sell at 90% of the product's prices. The blank-date text fills PINI_DATE
        // and PEND_DATE.
        item.setText(columns + mark
            + QStringLiteral(
                ") SELECT :BILL, PROD_ID, PROD_NAME, PROD_BARCODE, '0,單品促銷', "
                "ROUND(PSALE_PRICE * 0.9, 0), PSALE_PRICE, 0, 0, PROD_BARCODE, :INI, 'SA', "
                "ROUND(VIP_PRICE * 0.9, 0), :INI, :END, 'N', '00:00:00', '24:00:00', STD_COST, "
                "'261201-090000 00', 'N', '    /  /  ', '    /  /  ', STD_COST, 1, PROD_NAME, 0, "
                "'', "
                "'N', 'B', PROVIDER_ID, PROVIDER_NAME")
            + single + QStringLiteral(" FROM PRODUCT WHERE PROD_ID = :PROD"));
        // Selling units numbered after the single-item row, as the tool numbers them.
        const QString unitMark = marked
            ? QStringLiteral(", ROW_NUMBER() OVER (ORDER BY S.PACK_QTY, S.SAL_BARCODE)")
            : QString();
        // Unit rows come from PROD_SALE joined to the product, with their own prices, pack sizes
        // and names. ROW_NUMBER, ordered by pack size and then barcode, numbers the single unit 1
        // and a case 2.
        SqlQuery units(&connection);
        units.setText(columns + mark
            + QStringLiteral(
                ") SELECT :BILL, P.PROD_ID, P.PROD_NAME, P.PROD_BARCODE, '0,單品促銷', "
                "ROUND(S.SAL_PRICE * 0.9, 0), S.SAL_PRICE, 0, 0, P.PROD_BARCODE, :INI, 'SA', "
                "ROUND(S.VIP_PRICE * 0.9, 0), :INI, :END, 'N', '00:00:00', '24:00:00', P.STD_COST, "
                "'261201-090000 01', 'N', '    /  /  ', '    /  /  ', S.STD_COST, S.PACK_QTY, "
                "S.SAL_NAME, 0, '', 'N', 'B', P.PROVIDER_ID, P.PROVIDER_NAME")
            + unitMark
            + QStringLiteral(" FROM PROD_SALE S "
                             "JOIN PRODUCT P ON P.PROD_ID = S.PROD_ID WHERE S.PROD_ID = :PROD "
                             "AND LEFT(S.SAL_BARCODE, 1) <> 'M'"));
        for (int w = 1; w <= weeks; ++w) {
            // w = 1 is the week starting seven days before the reference day. The ID is "PH" and
            // the start day as yyyyMMdd, one per week.
            const QDate start = QDate(2026, 12, 1).addDays(-7 * w);
            const QString id = QStringLiteral("PH") + start.toString(QStringLiteral("yyyyMMdd"));
            const QString ini = dayText(start);
            const QString end = dayText(start.addDays(6));
            bill.setParamText(QStringLiteral("ID"), id);
            bill.setParamText(QStringLiteral("INI"), ini);
            bill.setParamText(QStringLiteral("END"), end);
            bill.execute();
            for (int k = 0; k < itemsPerBill; ++k) {
                // The first few items of a week are staples, each back every few weeks;
                // the others a fixed stride through the rest of the catalogue, shifted
                // every week.
                const int staples = std::min(kStaplesPerBill, products / kStapleWeeks);
                // A staple is taken from the first staples*6 products, shifted by one each week.
                // The other items start after the staples: with 2000 products, k 10 and w 1,
                // (79190 + 104729) % 1940 = 1559, so n = 1619, which is product "2619". qint64
                // keeps the products of k and w from overflowing, and max(1, ...) avoids a modulo
                // by zero.
                const qint64 n = k < staples
                    ? (qint64(k) * 37 + w) % (qint64(staples) * kStapleWeeks)
                    : qint64(staples) * kStapleWeeks
                        + (qint64(k) * 7919 + qint64(w) * 104729)
                            % std::max<qint64>(1, products - qint64(staples) * kStapleWeeks);
                const QString product = QString::number(1000 + n);
                // For each product the single-item row is written first, then its unit rows, with
                // the same bill and period.
                for (SqlQuery *q : { &item, &units }) {
                    q->setParamText(QStringLiteral("BILL"), id);
                    q->setParamText(QStringLiteral("INI"), ini);
                    q->setParamText(QStringLiteral("END"), end);
                    q->setParamText(QStringLiteral("PROD"), product);
                    rows += q->execute();
                }
            }
            // Every ten weeks the work so far is committed and a new transaction is opened.
            if (w % 10 == 0) {
                connection.commit();
                connection.startTransaction();
            }
            if (progress)
                progress(w);
        }
        connection.commit();
    } catch (...) {
        // The throw may come when no transaction is open, for example from commit or
        // startTransaction, so the rollback runs only when one is.
        if (connection.inTransaction())
            connection.rollback();
        throw;
    }
    return rows;
}

// Sets the keys of the one section and leaves any other sections of an existing file as they were.
// Throws DbError with the path and the reason when saving fails.
void writeConnectionFile(const QString &iniPath, const QString &databasePath)
{
    IniFile ini(iniPath);
    ini.load(); // keep other sections of an existing file
    const QString s = QStringLiteral("Quillon");
    ini.writeString(s, QStringLiteral("DriverName"), QStringLiteral("Interbase"));
    ini.writeString(s, QStringLiteral("Database"), databasePath);
    ini.writeString(s, QStringLiteral("RoleName"), QStringLiteral("RoleName"));
    ini.writeString(s, QStringLiteral("User_Name"), QStringLiteral("SYSDBA"));
    ini.writeString(s, QStringLiteral("Password"), QStringLiteral("masterkey"));
    // Empty keys are still written, as empty values.
    ini.writeString(s, QStringLiteral("ServerCharSet"), QString());
    ini.writeString(s, QStringLiteral("SQLDialect"), QStringLiteral("3"));
    ini.writeString(s, QStringLiteral("BlobSize"), QStringLiteral("-1"));
    ini.writeString(s, QStringLiteral("CommitRetain"), QStringLiteral("False"));
    ini.writeString(s, QStringLiteral("WaitOnLocks"), QStringLiteral("True"));
    ini.writeString(s, QStringLiteral("ErrorResourceFile"), QString());
    ini.writeString(s, QStringLiteral("LocaleCode"), QStringLiteral("0000"));
    ini.writeString(s, QStringLiteral("Interbase TransIsolation"), QStringLiteral("ReadCommited"));
    ini.writeString(s, QStringLiteral("Trim Char"), QStringLiteral("False"));
    QString error;
    if (!ini.save(&error))
        throw DbError(QStringLiteral("Cannot write %1: %2").arg(iniPath, error));
}

} // namespace DemoData
