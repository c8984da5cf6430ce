/*
 * Holds the field definitions of several named record sets as compile-time tables, and declares
 * them on a RecordSet at run time. productColumns lists every PRODUCT column once. Product record
 * sets either pick columns from it by name with productFields, in their own order, or take all of
 * it with everyProductColumn. In both cases a ProductField overlays a caption, a required flag, a
 * size and decimals. The other tables are written out with T, N and I. declared maps each
 * record-set name to its table, and of() and declare() turn a name into added fields.
 */
#include "editor/FieldTables.h"

#include "recordset/Field.h"
#include "recordset/RecordSet.h"

#include <QString>

#include <array>
#include <cstring>
#include <iterator>

namespace FieldTables {

namespace {

// A text column of size characters; the label defaults to none and required to false, as for N.
constexpr FieldDef T(const char *name, int size, const char *label = "", bool required = false)
{
    return { name, FieldType::String, size, label, required };
}

// Number and integer columns are declared with size 0. I() leaves required at FieldDef's own
// default.
constexpr FieldDef N(const char *name, const char *label = "", bool required = false)
{
    return { name, FieldType::Number, 0, label, required };
}

constexpr FieldDef I(const char *name, const char *label = "")
{
    return { name, FieldType::Integer, 0, label };
}

constexpr FieldDef Decimals(FieldDef def, int decimals)
{
    def.decimals = decimals;
    return def;
}

constexpr FieldDef Width(FieldDef def, int chars)
{
    def.displayWidth = chars;
    return def;
}

// PRODUCT: every column, in the order of the bill's product list, with its type and size.
// The record sets that show products take their fields from here.
constexpr FieldDef productColumns[] = {
    T("PROD_ID", 20),
    T("PROD_ID2", 20),
    T("PROD_BARCODE", 20),
    T("PROD_NAME", 50),
    T("PROD_SCALE", 30),
    T("PROD_SNAME", 20),
    T("UNITNAME", 10),
    N("PACK1_QTY"),
    T("PACK1", 10),
    T("PACK1_BARCODE", 20),
    N("PACK2_QTY"),
    T("PACK2", 10),
    T("PACK2_BARCODE", 20),
    T("PROVIDER_ID", 10),
    T("PROVIDER_NAME", 50),
    T("PUT_IT", 10),
    T("IN_PACK", 10),
    T("SAL_PACK", 10),
    T("STOCK_QTY", 5),
    N("PSALE_PRICE"),
    N("SALE_PRICE"),
    N("FIRST_COST"),
    N("STD_COST"),
    N("AVG_COST"),
    N("MAVG_COST"),
    I("IN_TAG"),
    I("SAL_TAG"),
    T("DEL_FLAG", 5),
    T("FLAG", 10),
    T("HI_ITEMID", 10),
    T("MID_ITEMID", 10),
    T("PD_ITEMID", 10),
    T("PD_ITEMNAME", 20),
    T("PD_CLASSID", 10),
    T("PD_CLASSNAME", 20),
    T("CR_DATE", 10),
    T("PHOTO_PATH", 200),
    T("DESCRIPTION", 200),
    I("SAFE_DAY"),
    I("SAFE_QTY"),
    N("BEFORE_QTY"),
    N("NOW_QTY"),
    T("NEAR_INDATE", 10),
    T("NEAR_SALDATE", 10),
    T("ABC", 5),
    T("PT_CLASS", 2),
    T("BILL_CLASS", 1),
    I("MAKE_POINT"),
    T("SHOW_QTY", 5),
    T("CHG_DATE", 10),
    T("CHG_USER", 10),
    T("TAX_KIND", 10),
    T("DEPART_ID", 10),
    T("DEPART_NAME", 20),
    T("BUY_CLASS", 10),
    T("MS", 1),
    T("INI_DATE", 10),
    T("END_DATE", 10),
    T("PUT_ID", 10),
    N("VIP_PRICE"),
    T("DEP_ID", 2),
    T("PRN_CODE_YN", 1),
    T("P_SERIES", 10),
    T("P_GOODS", 1),
    T("PROVIDER_ID2", 10),
    T("PROVIDER_NAME2", 50),
    N("P_LASTP"),
    N("P_LTCOST"),
    N("P_SALEQTY"),
    N("P_PACKQTY"),
    N("P_BOXQTY"),
    N("P_LOWQTY"),
    T("P_CHANGE", 1),
    T("P_STOPIN_DATE", 10),
    T("P_FIRSTIN_DATE", 10),
    T("P_LASTIN_DATE", 10),
    T("P_LASTOUT_DATE", 10),
    T("P_STOPOUT_DATE", 10),
    N("P_LENGTH"),
    N("P_WIDTH"),
    N("P_HEIGHT"),
    T("P_BRAND", 20),
    T("PRN_POP", 1),
    T("PRN_CARD", 1),
    T("P_RANK", 12),
    T("P_PLACE", 30),
    T("P_DISPLAY", 1),
    T("P_MONTH", 1),
    T("P_CHECKPIC", 1),
    T("P_SALEPIC", 1),
    T("P_PU", 1),
    T("CHG_TIME", 10),
    N("DEF_PROFIT"),
    T("MEM_DISCOUNT", 1),
    T("P_PU2", 1),
    N("U_DIS"),
    T("HEAD_NO", 20),
    N("CR_PRICE"),
    N("P_PRICE"),
    T("WEB_SHOW", 1),
    N("P_PRICE2"),
    N("N_PRICE"),
    N("ADD_COST"),
    N("NET_COST"),
    N("PUT_FACE"),
    N("PUT_X"),
    N("PUT_Y"),
    N("LEND_QTY"),
    N("FREE_TAX"),
    N("SENDIN_QTY"),
    T("SEND_YN", 1),
    N("DE_RATE"),
    N("ERN_RATE"),
    N("P_VALUE"),
};

// How a record set shows a PRODUCT column: its caption, whether it is required, a size
// of its own (0: the column's) and fixed decimals.
struct ProductField
{
    // The column name as spelled in productColumns. A name that is not found there stops
    // compilation (see productColumn).
    const char *name;
    const char *label = "";
    bool required = false;
    // 0 keeps the size from productColumns, and any positive size replaces it. For example,
    // PD_CLASSID's 10 becomes 5 in the lookup.
    int size = 0;
    // Copied as it stands into FieldDef.decimals. AVG_COST's 2 in the lookup is the only value
    // other than -1 in these tables.
    int decimals = -1;
};

// Compile-time string equality: walks both strings while they agree, and they are equal only if
// both end together, so "PACK1" and "PACK1_QTY" differ.
constexpr bool sameName(const char *a, const char *b)
{
    for (; *a && *a == *b; ++a, ++b) { }
    return *a == *b;
}

// Copies the productColumns entry named shown.name and keeps its type. It always replaces label,
// required and decimals, and replaces size only when shown.size > 0.
constexpr FieldDef productColumn(const ProductField &shown)
{
    // Searched from the top, so the first entry with the name wins.
    for (FieldDef def : productColumns) {
        if (!sameName(def.name, shown.name))
            continue;
        def.label = shown.label;
        def.required = shown.required;
        if (shown.size > 0)
            def.size = shown.size;
        def.decimals = shown.decimals;
        return def;
    }
    // A throw is not allowed in constant evaluation, so a misspelt name in a constexpr table
    // becomes a compile error instead of a run-time exception.
    throw "not a PRODUCT column"; // refused at compile time
}

// The PRODUCT columns that fields names, shown as it says.
template<size_t N> constexpr std::array<FieldDef, N> productFields(const ProductField (&fields)[N])
{
    // The result keeps the order of fields, not the order of productColumns. A name listed twice
    // yields two identical fields.
    std::array<FieldDef, N> out {};
    for (size_t i = 0; i < N; ++i)
        out[i] = productColumn(fields[i]);
    return out;
}

// Every PRODUCT column, those of captioned shown as it says.
template<size_t N> constexpr auto everyProductColumn(const ProductField (&captioned)[N])
{
    // Sized from productColumns, so the result always holds every PRODUCT column in table order;
    // captioned only changes the entries it names.
    std::array<FieldDef, std::size(productColumns)> out {};
    for (size_t i = 0; i < out.size(); ++i) {
        out[i] = productColumns[i];
        // An entry without a caption keeps its productColumns definition unchanged, including its
        // decimals. A captioned entry gets ProductField's -1 unless it sets decimals.
        for (const ProductField &shown : captioned)
            if (sameName(shown.name, out[i].name))
                out[i] = productColumn(shown);
    }
    return out;
}

// CDS_PRODLIST: every PRODUCT column. Only the first thirteen carry captions.
constexpr ProductField productListCaptions[] = {
    { .name = "PROD_ID", .label = "商品編號", .required = true },
    { "PROD_ID2", "第二代碼" },
    { "PROD_BARCODE", "國際條碼" },
    { "PROD_NAME", "商品名稱" },
    { "PROD_SCALE", "規格" },
    { "PROD_SNAME", "商品簡稱" },
    { "UNITNAME", "單位" },
    { "PACK1_QTY", "內包數" },
    { "PACK1", "內包" },
    { "PACK1_BARCODE", "內包條碼" },
    { "PACK2_QTY", "外包數" },
    { "PACK2", "外包" },
    { "PACK2_BARCODE", "外包條碼" },
};
// Evaluated at compile time: a name in productListCaptions that is missing from productColumns
// fails the build here.
constexpr auto productList = everyProductColumn(productListCaptions);

// CDS_PRODUCT: the product lookup's columns, in the order the lookup lists them.
constexpr ProductField productLookupFields[] = {
    { .name = "PROD_ID", .label = "商品編號", .required = true },
    { "PROD_BARCODE", "商品條碼" },
    { "PROD_NAME", "商品名稱" },
    { "STD_COST", "標準成本" },
    { "SALE_PRICE", "市價" },
    { .name = "PSALE_PRICE", .label = "門市售價", .required = true },
    { .name = "VIP_PRICE", .label = "會員售價", .required = true },
    { "P_PRICE", "批價" },
    { "CR_PRICE", "貸價" },
    { "PROVIDER_ID", "廠商代號" },
    { "PROVIDER_NAME", "廠商名稱" },
    { "PROD_ID2", "第二代碼" },
    { "PROD_SCALE", "商品規格" },
    { "PROD_SNAME", "商品簡稱" },
    { "UNITNAME", "基本單位" },
    { "PACK1_QTY", "內包數量" },
    { "PACK1", "內包單位" },
    { "PACK1_BARCODE", "內包條碼" },
    { "PACK2_QTY", "外包數量" },
    { "PACK2", "外包單位" },
    { "PACK2_BARCODE", "外包條碼" },
    { "PUT_IT", "儲位" },
    { "IN_PACK", "進貨單位" },
    { "SAL_PACK", "銷售單位" },
    { "STOCK_QTY", "扣庫存量" },
    { "FIRST_COST", "期初成本" },
    { .name = "AVG_COST", .label = "平均成本", .decimals = 2 },
    { "MAVG_COST", "月平均成本" },
    { "IN_TAG", "進貨管制" },
    { "SAL_TAG", "銷售管制" },
    { "DEL_FLAG", "淘汰" },
    { "FLAG", "" },
    { "HI_ITEMID", "大類代號" },
    { "MID_ITEMID", "中類代號" },
    { "PD_ITEMID", "類別代號" },
    { "PD_ITEMNAME", "類別名稱" },
    { .name = "PD_CLASSID", .label = "屬性代號", .size = 5 },
    { .name = "PD_CLASSNAME", .label = "屬性", .size = 10 },
    { "CR_DATE", "建檔日期" },
    { "PHOTO_PATH", "圖檔路逕" },
    { "DESCRIPTION", "商品描述" },
    { "SAFE_DAY", "安全天數" },
    { "SAFE_QTY", "安全數量" },
    { "BEFORE_QTY", "期初數量" },
    { "NOW_QTY", "現有數量" },
    { "NEAR_INDATE", "最近進貨日" },
    { "NEAR_SALDATE", "最近銷售日" },
    { "ABC", "分組" },
    { "PT_CLASS", "盤點週期" },
    { "BILL_CLASS", "適用卷別" },
    { "MAKE_POINT", "製作位置" },
    { "SHOW_QTY", "數量顯示" },
    { "CHG_DATE", "異動日期" },
    { "CHG_USER", "異動人員" },
    { "TAX_KIND", "稅別" },
    { "BUY_CLASS", "" },
    { "MS", "" },
    { "INI_DATE", "" },
    { "END_DATE", "" },
    { "PUT_ID", "" },
    { "P_PU", "" },
    { "CHG_TIME", "" },
    { "PRN_CODE_YN", "" },
    { "P_PU2", "" },
    { "MEM_DISCOUNT", "" },
    { "U_DIS", "" },
    { "HEAD_NO", "賣頭代號" },
    { "WEB_SHOW", "WEB展示" },
    { "N_PRICE", "一般價" },
    { "P_PRICE2", "小批價" },
    { "NET_COST", "淨成本" },
    { "ADD_COST", "附加成本" },
    { "PUT_FACE", "排面數" },
    { "PUT_X", "層數" },
    { "PUT_Y", "深數" },
    { "LEND_QTY", "借貨數" },
    { "FREE_TAX", "免稅額" },
    { "SEND_YN", "寄賣" },
    { "DE_RATE", "損耗率" },
    { "ERN_RATE", "佣金比率" },
    { "P_VALUE", "點數" },
};
// The same compile-time check applies to the lookup, whose fields come out in the order of
// productLookupFields, not of the table.
constexpr auto productLookup = productFields(productLookupFields);

// CDS_DataMQTY: the pack row, the selling code's columns and three promotion values.
constexpr FieldDef packRow[] = {
    T("PROD_ID", 20, "", true),
    T("SAL_BARCODE", 20, "", true),
    T("SAL_NAME", 50),
    I("PACK_QTY"),
    T("SAL_UNITNAME", 10),
    N("SAL_PRICE"),
    N("STD_COST"),
    N("VIP_PRICE"),
    T("CHG_DATE", 10),
    N("P_PRICE"),
    N("P_PRICE2"),
    N("PSALE_PRICE"),
    N("PVIP_PRICE"),
    N("PNEW_COST"),
};

// CDS_Fac: suppliers for the supplier lookup.
const FieldDef supplierLookup[] = {
    T("PROVIDER_ID", 10, "廠商代號", true),
    T("PROVIDER_NAME", 50, "廠商名稱"),
    T("PROVIDER_SNAME", 20, "廠商簡稱"),
    T("INVO_HEAD", 50, "發票抬頭"),
    T("BUSINESS_NUM", 10, "統一編號"),
    T("PROVIDER_BOSS", 20, "負責人"),
    T("CON_PHONE", 20, "連絡電話"),
    T("CON_ADD", 60, "連絡地址"),
    T("PROVIDER_PHONE", 20, "公司電話"),
    T("PROVIDER_FAX", 20, "傳真"),
    T("PROVIDER_ID2", 20, "第二代碼"),
    T("PROVIDER_IDAC", 10, "帳款歸屬"),
};

// CDS_PSaleMaster: promotion bills for the bill pick.
const FieldDef billLookup[] = {
    T("MASTERBILLID", 20, "促銷單號"),
    T("BILL_DATE", 10, "建檔日期"),
    T("INI_DATE", 10, "生效日期"),
    T("END_DATE", 10, "終止日期"),
    T("REASON", 100, "說明"),
    T("PINI_DATE", 10, "進貨生效"),
    T("PEND_DATE", 10, "進貨終止"),
    T("BILL_TYPE", 1, "單據型態"),
    T("BILL_KIND", 1, "單別"),
};

// CDS_PSaleSub: promotion items for the item pick.
const FieldDef itemLookup[] = {
    T("MASTERBILLID", 20, "檔期編號"),
    T("TEMPPRODID", 20, "促銷條碼"),
    T("PROD_ID", 20, "單品編號"),
    T("PROD_NAME", 50, "商品名稱"),
    T("PROD_BARCODE", 20, "國際條碼"),
    T("INI_DATE", 10, "生效日期"),
    T("END_DATE", 10, "終止日期"),
    T("PSALE_FLAG", 10, "促銷型態"),
    N("PSALE_PRICE", "促銷價"),
    N("VIP_PRICE", "會員價"),
    T("BILL_KIND", 1, "單別"),
    T("STOP_SALE", 1, "停止"),
    N("PLIMIT_QTY", "限購"),
};

// ClientDataSet1: the product browser; the widths are its grid's column widths.
const FieldDef productBrowser[] = {
    Width(T("PROD_ID", 20, "商品編號", true), 15),
    Width(T("PROD_BARCODE", 20, "國際條碼"), 16),
    Width(T("PROD_NAME", 50, "商品名稱"), 31),
    Width(T("PROVIDER_ID", 10, "廠商代號"), 8),
    Width(T("PROVIDER_NAME", 50, "廠商名稱"), 23),
    Width(T("UNITNAME", 10, "單位"), 5),
    Width(N("PSALE_PRICE", "門市價"), 7),
};

// Record-set names, which of() compares case-sensitively, each with the table it declares.
const DeclaredFields declared[] = {
    { "CDS_PRODLIST", productList },
    { "CDS_PRODUCT", productLookup },
    { "CDS_DataMQTY", packRow },
    { "CDS_Fac", supplierLookup },
    { "CDS_PSaleMaster", billLookup },
    { "CDS_PSaleSub", itemLookup },
    { "ClientDataSet1", productBrowser },
};

} // namespace

// Every declared record set, in the order of declared.
std::span<const DeclaredFields> all()
{
    return declared;
}

// A linear search with strcmp, so case matters. An unknown name gives an empty span, and declare()
// with that span adds nothing.
std::span<const FieldDef> of(const char *recordSet)
{
    for (const DeclaredFields &d : declared) {
        if (std::strcmp(d.recordSet, recordSet) == 0)
            return d.fields;
    }
    return {};
}

// Adds each field in table order. Column names are converted with fromLatin1, and captions with
// fromUtf8 because they hold Chinese text.
void declare(RecordSet &recordSet, std::span<const FieldDef> fields)
{
    for (const FieldDef &def : fields) {
        Field *field = recordSet.addField(QString::fromLatin1(def.name), def.type, def.size,
            QString::fromUtf8(def.label), def.required);
        // Decimals are always passed, even -1. A width is set only when the table gives one
        // (productBrowser), so other fields keep their own width.
        field->setDisplayDecimals(def.decimals);
        if (def.displayWidth > 0)
            field->setDisplayWidth(def.displayWidth);
    }
}

} // namespace FieldTables
