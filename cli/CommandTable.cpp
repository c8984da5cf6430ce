/*
 * Declares every command and option once, in tables that the parser, the help pages and the
 * completion all read. makeCommands builds the command list on the first call to commands(), using
 * small builders for plain options, flags, choices, bill, period and format; the global options
 * are a second static list. Lookups are linear scans by exact name. Sub-commands are separate
 * entries whose names are the parent's name, a space and one more word. Both tables are
 * function-local statics never changed after they are built, so pointers into them stay valid for
 * the program's life.
 */
#include "cli/CommandTable.h"

#include "access/AccessRights.h"
#include "tags/TagLayout.h"

namespace {

// The help strings are UTF-8 literals, so they go through fromUtf8, while names and value names go
// through QLatin1String.
QString u8(const char *text)
{
    return QString::fromUtf8(text);
}

// Builds one declaration, with Optional and Text as the defaults. The initializer lists fields in
// the order the struct declares them, with empty choices. The builders never set repeats; the
// commands that need it set it on the returned value.
OptionDeclaration option(const char *name, int arity, const char *valueName, const char *helpZh,
    const char *helpEn, OptionNeed need = OptionNeed::Optional, ValueKind kind = ValueKind::Text)
{
    return OptionDeclaration { QLatin1String(name), arity, QLatin1String(valueName), kind, {}, need,
        u8(helpZh), u8(helpEn) };
}

// A flag has arity 0 and no value name, so its help words are just "--name".
OptionDeclaration flag(const char *name, const char *helpZh, const char *helpEn)
{
    return option(name, 0, "", helpZh, helpEn);
}

// A choice takes one value. Its value name becomes the joined choices, so the help shows "--format
// text|json". The same list answers CommandTable::choices.
OptionDeclaration choice(
    const char *name, const QStringList &choices, const char *helpZh, const char *helpEn)
{
    OptionDeclaration o
        = option(name, 1, "", helpZh, helpEn, OptionNeed::Optional, ValueKind::Choice);
    o.choices = choices;
    o.valueName = choices.join(QLatin1Char('|'));
    return o;
}

// Being OneOf, bill is grouped with period in the synopsis as "(--bill ID | --period START END)".
// Commands that always need a bill declare their own Required "bill" instead.
OptionDeclaration bill(
    const char *helpZh = "促銷單號", const char *helpEn = "the bill, by its number")
{
    return option("bill", 1, "ID", helpZh, helpEn, OptionNeed::OneOf);
}

// Takes two values, the start and the end. Import passes its own help text because there a missing
// bill is opened.
OptionDeclaration period(const char *helpZh = "檔期 (YYYY/MM/DD) 的促銷單",
    const char *helpEn = "the bill of the period (YYYY/MM/DD)")
{
    return option("period", 2, "START END", helpZh, helpEn, OptionNeed::OneOf);
}

OptionDeclaration format(const QStringList &choices)
{
    return choice("format", choices, "輸出格式", "the form of the output");
}

// Shared by every command that offers just text or json.
const QStringList textJson { QStringLiteral("text"), QStringLiteral("json") };

// The reader's options of read and import.
std::vector<OptionDeclaration> sheetOptions()
{
    return {
        option("sheet", 1, "N|NAME", "工作表: 位置 (1 為第一張) 或名稱",
            "a worksheet by position (1 the first) or name"),
        option("encoding", 1, "NAME", "文字檔的編碼, 不用自動判斷的",
            "the text file's encoding over the one found: UTF-8, UTF-16LE, Big5..."),
        option("separator", 1, "C", "文字檔的分隔字元", "the text file's separator: , tab or ;"),
    };
}

// The order of the pushes is the order of the overview page, and also the order in which the
// one-argument arity finds the first declaration of a name.
std::vector<CommandDeclaration> makeCommands()
{
    // The layout names become the choices of the tags layout and the stock options, in the order
    // tagLayouts gives them.
    QStringList layouts;
    for (const TagLayout &l : tagLayouts())
        layouts << l.nameText();

    std::vector<CommandDeclaration> commands;
    // The fields are the name, the file placeholder (empty when the command takes no FILE word),
    // the summary lines and the options.
    commands.push_back({ QStringLiteral("status"), {},
        { u8("資料庫、結構版本與本工具的新增項目"),
            u8("the database, its schema version and the tool's additions") },
        {} });
    commands.push_back({ QStringLiteral("upgrade"), {},
        { u8("套用尚未套用的結構升級步驟 (可重複執行)"),
            u8("applies the missing schema upgrade steps (safe to run again)") },
        {} });
    commands.push_back({ QStringLiteral("history"), {},
        { u8("促銷品項的異動紀錄: 何時、何人、哪個欄位由何值改為何值"),
            u8("every change of the bill's items: when, who, each field old -> new") },
        {
            option("bill", 1, "ID", "促銷單號", "the bill, by its number", OptionNeed::Required),
            option("product", 1, "P", "只列此商品", "only this product"),
            option("since", 1, "YYYY/MM/DD", "只列此日起的異動", "only changes from this day on"),
            format({ QStringLiteral("text"), QStringLiteral("json"), QStringLiteral("csv") }),
        } });
    commands.push_back({ QStringLiteral("watch"), {},
        { u8("等候並列出每一筆提交的異動 (需要資料庫伺服器), 直到中斷或 --count 筆"),
            u8("waits and prints one line per committed change as it happens (needs a"),
            u8("database server), until interrupted or --count changes") },
        {
            option("bill", 1, "ID", "只列此促銷單的異動", "only this bill's changes"),
            option("count", 1, "N", "列出 N 筆異動後結束", "ends after N changes"),
            format(textJson),
        } });
    commands.push_back({ QStringLiteral("undo"), {},
        { u8("還原一個異動: 每個品項回到該異動之前; 之後又異動的品項略過, 除非 --force"),
            u8("takes one change of the history back: every item it touched as it was"),
            u8("before it; an item changed since is skipped unless --force (--dry-run:"),
            u8("the preview, nothing written)") },
        {
            option("change", 1, "N", "異動編號 (tarn-promo history 的 change)",
                "the change's number (change of tarn-promo history)", OptionNeed::Required),
            flag("dry-run", "試算: 只列出每個品項的結果, 不寫入",
                "writes nothing: each item's fate and the fields going back"),
            flag("force", "之後又異動的品項也還原", "takes back the items changed since too"),
            format(textJson),
        } });
    // Stop and resume take the same options and differ only in their name and their text.
    for (const bool stop : { true, false }) {
        OptionDeclaration product = option(
            "product", 1, "P", "只處理此商品 (可重複)", "only this product (may be given again)");
        // With repeats set, "--product A --product B" collects both products instead of keeping
        // only the last.
        product.repeats = true;
        commands.push_back({ QLatin1String(stop ? "stop" : "resume"), {},
            { stop ? u8("停止促銷單全部進行中的品項, 為一個異動 (可還原)")
                   : u8("回復促銷單全部已停止的品項, 為一個異動 (可還原)"),
                stop ? u8("stops every running item of the bill, as one change (undoable)")
                     : u8("resumes every stopped item of the bill, as one change (undoable)") },
            {
                option(
                    "bill", 1, "ID", "促銷單號", "the bill, by its number", OptionNeed::Required),
                product,
            } });
    }
    commands.push_back({ QStringLiteral("check"), {},
        { u8("檢查促銷單的每個品項: 檔期重疊、低於成本、高於原價、日期"),
            u8("checks every item of a bill: overlaps with other bills, prices at or"),
            u8("below cost or above the regular price, dates (YYYY/MM/DD)") },
        { bill(), period(), format(textJson) } });

    // A file placeholder lets parse accept one word after the command. The declaration is built
    // separately so that the sheet options can follow rejects and precede format.
    CommandDeclaration import { QStringLiteral("import"), QStringLiteral("FILE"),
        { u8("匯入試算表 (XLSX、CSV): 每一列的結果與原因; 接受的品項一次全部寫入"),
            u8("imports a sheet: every row's fate and reasons; the accepted items are"),
            u8("written all or nothing (--dry-run writes nothing; --rejects writes the"),
            u8("rejected rows with their reasons, to fix and import again)") },
        {
            bill(),
            period("檔期 (YYYY/MM/DD) 的促銷單, 沒有時開新單",
                "the period's bill (YYYY/MM/DD), opened when there is none"),
            flag("dry-run", "試算: 不寫入, 不開單, 不取號",
                "writes nothing (no bill opened, no number taken)"),
            flag("replace", "取代促銷單已有的品項", "replaces the items the bill holds already"),
            option("rejects", 1, "OUT", "拒絕的列與原因寫入此檔, 修正後再匯入",
                "writes the rejected rows with their reasons, to fix and import again",
                OptionNeed::Optional, ValueKind::File),
        } };
    // Each option is moved out of the temporary vector that sheetOptions returns.
    for (OptionDeclaration &o : sheetOptions())
        import.options.push_back(std::move(o));
    import.options.push_back(format(textJson));
    commands.push_back(std::move(import));

    commands.push_back({ QStringLiteral("export"), {},
        { u8("匯出促銷單, 可再匯入 / a bill as a sheet the import reads back") },
        {
            bill(),
            period(),
            option("output", 1, "FILE.xlsx|FILE.csv", "匯出的檔案 (.xlsx 或 .csv)",
                "the sheet written (.xlsx or .csv)", OptionNeed::Required, ValueKind::File),
        } });
    commands.push_back({ QStringLiteral("roll"), {},
        { u8("將促銷單複製到新檔期, 以今日原價重新檢查 / copies a bill to a new"),
            u8("period with today's regular prices, item by item what changed") },
        {
            option("from", 1, "BILL", "來源促銷單", "the bill copied", OptionNeed::Required),
            option("to", 2, "START END", "新檔期 (YYYY/MM/DD)", "the new period (YYYY/MM/DD)",
                OptionNeed::Required),
            flag("dry-run", "試算: 不寫入, 不開單, 不取號",
                "writes nothing (no bill opened, no number taken)"),
            flag("replace", "取代新促銷單已有的品項",
                "replaces the items the new bill holds already"),
            flag("include-stopped", "也複製已停售的品項", "copies the stopped items too"),
            format(textJson),
        } });

    // Read's options are exactly the sheet options followed by format.
    CommandDeclaration read { QStringLiteral("read"), QStringLiteral("FILE"),
        { u8("顯示匯入如何讀取試算表 (XLSX) 或文字檔 (CSV): 每列的儲存格文字"),
            u8("shows how the import reads a spreadsheet (XLSX) or text file (CSV):"),
            u8("the cells of each row; --sheet a worksheet by position (1 the first)"),
            u8("or name; --encoding UTF-8, UTF-16LE, Big5...; --separator , tab or ;") },
        sheetOptions() };
    read.options.push_back(format(textJson));
    commands.push_back(std::move(read));

    // The choices are the layout names gathered at the top, fixed once the table has been built.
    OptionDeclaration layout = choice("layout", layouts, "標籤版面", "the label sheet");
    commands.push_back({ QStringLiteral("tags"), {},
        { u8("促銷標籤 (含條碼) 存成 PDF; --changed-only 只印上次列印後異動的品項"),
            u8("並記錄為已列印; --offset 第一張已用掉的標籤數"),
            u8("the bill's shelf tags with barcodes as a PDF; --changed-only: only the"),
            u8("items changed since their last print, then marked as printed;"),
            u8("--offset: labels of the first sheet already used") },
        {
            bill(),
            period(),
            option("output", 1, "FILE.pdf", "標籤的 PDF 檔", "the PDF file written",
                OptionNeed::Required, ValueKind::File),
            flag("changed-only", "只印上次列印後異動的品項並記錄為已列印",
                "only the items changed since their last print, then marked as printed"),
            layout,
            option(
                "offset", 1, "N", "第一張已用掉的標籤數", "labels of the first sheet already used"),
        } });
    // The shelf's work of a day.
    const auto dayOption = [] {
        // Each call makes a fresh declaration, so the three tags sub-commands get separate copies.
        return option(
            "date", 1, "YYYY/MM/DD", "日期 (預設明日)", "the day (tomorrow when not given)");
    };
    // The space in the name makes this a sub-command of tags: parse forms it from the words "tags"
    // and "due", and subCommands("tags") lists it.
    commands.push_back({ QStringLiteral("tags due"), {},
        { u8("某日 (預設明日) 貨架上要換的標籤: 新上、變價、撤下與其狀態"),
            u8("the tags the shelf needs on a day (tomorrow when not given): new, changed,"),
            u8("taken down, and their state (exit 1 when something is due)") },
        { dayOption(),
            format({ QStringLiteral("text"), QStringLiteral("json"), QStringLiteral("csv") }) } });
    OptionDeclaration hungProduct = option("product", 1, "P", "商品編號、條碼或第二編號 (可重複)",
        "the product: number, barcode or second code (again)");
    hungProduct.repeats = true;
    // The file placeholder "-" lets one word follow the command. Parse keeps a lone "-" as a word
    // instead of rejecting it as an option.
    commands.push_back({ QStringLiteral("tags hung"), QStringLiteral("-"),
        { u8("標記標籤已上架或已撤下; - 由標準輸入每行讀一個條碼 (掃描器)"),
            u8("marks tags hung or taken down by code; - reads one code a line from"),
            u8("standard input (a scanner); exit 1 when a code was not on the list") },
        { dayOption(), hungProduct } });
    OptionDeclaration stock = choice("stock", layouts, "標籤紙", "the label stock");
    // Printer and output are both OneOf, so the synopsis shows them as "(--printer NAME | --output
    // FILE.pdf)".
    commands.push_back({ QStringLiteral("tags print"), {},
        { u8("列印某日要換的標籤並記錄為已列印, 最後一頁列出應撤下的標籤"),
            u8("prints the day's due tags, a last page listing the take-downs, and"),
            u8("records them as printed") },
        {
            dayOption(),
            option("printer", 1, "NAME", "CUPS 印表機 (lpstat -p 所列), 等候接受後記錄",
                "a CUPS queue (as lpstat -p names it); recorded once the job is accepted",
                OptionNeed::OneOf),
            option("output", 1, "FILE.pdf", "標籤的 PDF 檔", "the PDF file written",
                OptionNeed::OneOf, ValueKind::File),
            stock,
            option(
                "offset", 1, "N", "第一張已用掉的標籤數", "labels of the first sheet already used"),
            option("only", 1, "new,change", "只印新上或變價", "only new or changed tags"),
            option("offset-mm", 1, "X,Y", "本次的位移 (毫米), 不用已校正的",
                "the shift in mm for this run, over the calibrated one"),
        } });
    commands.push_back({ QStringLiteral("tags calibrate"), {},
        { u8("印出標籤紙的框線、十字與毫米尺以校正印表機; 指定 --offset-mm 時保存此位移"),
            u8("prints the stock's outlines, crosshairs and millimetre rulers to calibrate a"),
            u8("printer; a shift given with --offset-mm is kept for the printer and stock") },
        {
            option("printer", 1, "NAME", "CUPS 印表機 (lpstat -p 所列)",
                "a CUPS queue (as lpstat -p names it)", OptionNeed::OneOf),
            option("output", 1, "FILE.pdf", "校正頁的 PDF 檔", "the PDF file written",
                OptionNeed::OneOf, ValueKind::File),
            choice("stock", layouts, "標籤紙", "the label stock"),
            option("offset-mm", 1, "X,Y", "位移 (毫米): 右移 X, 下移 Y",
                "the shift in mm: X to the right, Y down"),
        } });
    // Repeats so that each --to adds another recipient.
    OptionDeclaration to = option("to", 1, "ADDRESS", "收件人 (可重複, --format mail)",
        "a recipient of --format mail (may be given again)");
    to.repeats = true;
    commands.push_back({ QStringLiteral("digest"), {},
        { u8("晨報: 今日的標籤工作、N 日內開始與結束的促銷單、檢查錯誤、昨日以來的異動、"),
            u8("列印超過一天未上架的標籤 (exit 1: 有待辦); 總部另列各門市的逾期、不符與待上架"),
            u8("the morning list: the day's tags, bills starting and ending within N days,"),
            u8("the checks' errors, changes since the previous day, tags printed and not"),
            u8("hung for more than a day (exit 1 when something is pending); at head office"),
            u8("each store's late bills, 不符 and tags not hung, read with the delivery"),
            u8("password (TARN_DELIVERY_PASSWORD, --password-file or the terminal)") },
        {
            option("date", 1, "YYYY/MM/DD", "日期 (預設今日)", "the day (today when not given)"),
            option("days", 1, "N", "之後幾日 (預設 7)", "the days ahead (7 when not given)"),
            format({ QStringLiteral("text"), QStringLiteral("json"), QStringLiteral("html"),
                QStringLiteral("mail") }),
            to,
            option("password-file", 1, "FILE", "配送密碼檔 (總部讀取門市; 只限擁有者讀取)",
                "the delivery password's file at head office (readable by its owner only)",
                OptionNeed::Optional, ValueKind::File),
        } });
    // The promotions on a calendar, a product's timeline, the prices of a day.
    const auto picture = [](const char *what) {
        // Only the Chinese help varies from one command to another; the English text and the file
        // kind are shared.
        return option("output", 1, "FILE.png|FILE.svg|FILE.pdf", what,
            "also draws the picture to this file (PNG, SVG or PDF)", OptionNeed::Optional,
            ValueKind::File);
    };
    commands.push_back({ QStringLiteral("calendar"), {},
        { u8("促銷行事曆: 期間內的促銷單、品項數與共用在售商品的重疊"),
            u8("the bills of a range: their items, stopped items and the running products"),
            u8("they share with bills on the same days (exit 1 when any)") },
        {
            option("from", 1, "YYYY/MM/DD", "起日", "the first day", OptionNeed::Required),
            option("to", 1, "YYYY/MM/DD", "迄日", "the last day", OptionNeed::Required),
            format(textJson),
            picture("行事曆存成圖片"),
        } });
    commands.push_back({ QStringLiteral("timeline"), {},
        { u8("商品促銷歷程: 每張促銷單的日期、價格、成本、停售與買N優惠"),
            u8("a product's promotions over the years: dates, prices, cost, stopped, deals") },
        {
            option("product", 1, "P", "商品編號、條碼或第二編號",
                "the product: number, barcode or second code", OptionNeed::Required),
            option("from", 1, "YYYY/MM/DD", "起日", "the first day"),
            option("to", 1, "YYYY/MM/DD", "迄日", "the last day"),
            format(textJson),
            picture("歷程存成圖片"),
        } });
    commands.push_back({ QStringLiteral("prices"), {},
        { u8("某日在效的促銷與買 N 件的最低總價 (exit 1: 多張促銷單同時生效)"),
            u8("the promotions in effect on a day and the lowest total for N units"),
            u8("(exit 1 when more than one bill is in effect)") },
        {
            option("product", 1, "P", "商品編號、條碼或第二編號",
                "the product: number, barcode or second code", OptionNeed::Required),
            option("date", 1, "YYYY/MM/DD", "日期", "the day", OptionNeed::Required),
            flag("member", "會員價", "member prices"),
            option("qty", 1, "N", "數量 (預設 1)", "the quantity (1 when not given)"),
            format(textJson),
        } });
    // The file field holds the sub-words, which the synopsis shows as its placeholder, and it lets
    // parse accept plain words after staff.
    CommandDeclaration staff { QStringLiteral("staff"),
        QStringLiteral("add|list|role|password|remove"),
        { u8("店內人員 (SYSDBA 或資料庫擁有者): add NAME --role R, list, role NAME R,"),
            u8("password NAME, remove NAME; 密碼於終端機輸入兩次或 --password-stdin"),
            u8("the shop's people (SYSDBA or the owner): a new password is asked twice on"),
            u8("the terminal, or read as one line from standard input (--password-stdin)") },
        {
            choice("role", staffRoleWords(), "角色: 店員、採購、店長、配送 (門市)",
                "the role: clerk, buyer, manager, delivery (at a chain's store)"),
            option("full-name", 1, "TEXT", "全名 (可為中文)", "the full name (Chinese welcome)"),
            flag("password-stdin", "新密碼由標準輸入讀一行",
                "reads the new password as one line from standard input"),
            format(textJson),
        } };
    // Up to three words, as in "role NAME R".
    staff.words = 3;
    commands.push_back(std::move(staff));
    // A chain of stores, from head office.
    const auto repeated
        = [](const char *name, const char *valueName, const char *zh, const char *en) {
              OptionDeclaration o = option(name, 1, valueName, zh, en);
              o.repeats = true;
              return o;
          };
    CommandDeclaration store { QStringLiteral("store"), QStringLiteral("add|list|group|remove"),
        { u8("總部的門市: add CODE --name TEXT --database HOST:PATH --delivery-user NAME"),
            u8("[--group G ...], list, group CODE NAME ..., remove CODE (代號 1-10 個 A-Z 0-9 _)"),
            u8("head office's stores; a store that holds delivered bills is marked removed") },
        {
            option("name", 1, "TEXT", "門市名稱", "the store's name"),
            option("database", 1, "HOST:PATH", "門市的資料庫", "the store's database"),
            option("delivery-user", 1, "NAME", "門市的配送人員 (角色 TP_DELIVERY)",
                "the store's delivery person (role TP_DELIVERY)"),
            repeated("group", "G", "群組 (可重複)", "a group (may be given again)"),
            format(textJson),
        } };
    // Group takes a code followed by any number of names, so as many as 64 words are allowed.
    store.words = 64;
    commands.push_back(std::move(store));
    commands.push_back({ QStringLiteral("publish"), {},
        { u8("總部促銷單的對象與門市可改的項目, 並建立目前的版本"),
            u8("whom a head-office bill is for, what a store may change (--local stop: stop"),
            u8("and resume, the default; none), and a version of the bill as it stands") },
        {
            option("bill", 1, "ID", "促銷單號", "the bill, by its number", OptionNeed::Required),
            flag("all", "全部門市", "every store"),
            repeated("group", "G", "群組的門市 (可重複)", "the stores of a group (again)"),
            repeated("store", "CODE", "門市 (可重複)", "a store (may be given again)"),
            choice("local", { QStringLiteral("stop"), QStringLiteral("none") }, "門市可否停售/復銷",
                "whether a store may stop and resume an item"),
            format(textJson),
        } });
    commands.push_back({ QStringLiteral("deliver"), {},
        { u8("配送到期的版本到每個門市 (每門市一個交易; 可重複執行) (exit 1: 有待配送)"),
            u8("delivers what is due to every store, one transaction at each, repeat-safe;"),
            u8("the password from TARN_DELIVERY_PASSWORD, --password-file or the terminal") },
        {
            repeated("store", "CODE", "只配送此門市 (可重複)", "only this store (again)"),
            option("jobs", 1, "N", "同時配送的門市數 (預設 1)", "stores at once (1 by default)"),
            option("password-file", 1, "FILE", "配送密碼檔 (只限擁有者讀取)",
                "the delivery password's file (readable by its owner only)", OptionNeed::Optional,
                ValueKind::File),
            format(textJson),
        } });
    commands.push_back({ QStringLiteral("stores"), {},
        { u8("門市配送看板: 每門市每張促銷單的狀態、不符、門市停售與貨架"),
            u8("the chain's board: each store's bills (delivered, pending, late, mismatch),"),
            u8("local stops and shelf (exit 1: something pending, late or not matching)") },
        {
            option("bill", 1, "ID", "只看此促銷單", "only this bill"),
            option("date", 1, "YYYY/MM/DD", "日期 (預設今日)", "the day (today when not given)"),
            option(
                "jobs", 1, "N", "同時讀取的門市數 (預設 4)", "stores read at once (4 by default)"),
            option("password-file", 1, "FILE", "配送密碼檔 (只限擁有者讀取)",
                "the delivery password's file (readable by its owner only)", OptionNeed::Optional,
                ValueKind::File),
            format(textJson),
        } });
    return commands;
}

} // namespace

// Returns the first option with exactly this name, or nullptr. The pointer points into this
// declaration's vector.
const OptionDeclaration *CommandDeclaration::option(const QString &name) const
{
    for (const OptionDeclaration &o : options)
        if (o.name == name)
            return &o;
    return nullptr;
}

// Built on the first call; C++ makes this static initialisation happen only once.
const std::vector<CommandDeclaration> &CommandTable::commands()
{
    static const std::vector<CommandDeclaration> table = makeCommands();
    return table;
}

const std::vector<OptionDeclaration> &CommandTable::globalOptions()
{
    // The one-argument arity searches these options before any command's, and parse accepts them
    // with every command.
    static const std::vector<OptionDeclaration> table {
        option("site-dir", 1, "DIR", "dbxconnections.ini 與 Vantor.dat 的資料夾",
            "folder of dbxconnections.ini and Vantor.dat", OptionNeed::Optional, ValueKind::Folder),
        option("user", 1, "NAME", "以此人員登入 (密碼取自 ISC_PASSWORD 或於終端機輸入)",
            "logs in as this person (the password from ISC_PASSWORD or asked)"),
        choice("completion", { QStringLiteral("bash") }, "印出 shell 的補全指令稿",
            "prints the shell's completion script"),
    };
    return table;
}

// Names match exactly, including sub-command names with their space. No declared command has an
// empty name, so an empty name gives nullptr.
const CommandDeclaration *CommandTable::command(const QString &name)
{
    for (const CommandDeclaration &c : commands())
        if (c.name == name)
            return &c;
    return nullptr;
}

// Only names exactly one word deeper qualify, in table order: for "tags" that is "tags due" but
// neither "tags" itself nor a name two words deeper.
std::vector<const CommandDeclaration *> CommandTable::subCommands(const QString &name)
{
    std::vector<const CommandDeclaration *> out;
    const QString prefix = name + QLatin1Char(' ');
    for (const CommandDeclaration &c : commands())
        if (c.name.startsWith(prefix) && !c.name.mid(prefix.size()).contains(QLatin1Char(' ')))
            out.push_back(&c);
    return out;
}

const OptionDeclaration *CommandTable::globalOption(const QString &name)
{
    for (const OptionDeclaration &o : globalOptions())
        if (o.name == name)
            return &o;
    return nullptr;
}

// A global option wins, then the first command that declares the name. "to" therefore answers 2
// from roll, which comes before calendar's one-value "to". Returns -1 when no declaration has the
// name.
int CommandTable::arity(const QString &name)
{
    if (const OptionDeclaration *o = globalOption(name))
        return o->arity;
    for (const CommandDeclaration &c : commands())
        if (const OptionDeclaration *o = c.option(name))
            return o->arity;
    return -1;
}

// The command's own declaration comes first, then any declaration. An option the command lacks
// still gets an arity here, and parse rejects it later by name.
int CommandTable::arity(const QString &name, const QString &command)
{
    if (const CommandDeclaration *c = CommandTable::command(command))
        if (const OptionDeclaration *o = c->option(name))
            return o->arity;
    return arity(name);
}

// Empty for an unknown command or option, and for any option that is not a choice, since the
// builders leave choices empty there.
QStringList CommandTable::choices(const QString &command, const QString &option)
{
    const CommandDeclaration *c = CommandTable::command(command);
    const OptionDeclaration *o = c ? c->option(option) : nullptr;
    return o ? o->choices : QStringList();
}
