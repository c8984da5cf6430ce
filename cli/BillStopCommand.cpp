/*
 * Runs tarn-promo stop and resume, the direction chosen by the flag given to the constructor. It
 * trims --bill and each --product, requires the bill, checks that it exists, builds one request
 * and applies it, then prints how many items changed and the change number. Each named product the
 * bill does not hold is listed on err.
 */
#include "cli/BillStopCommand.h"

#include "cli/SiteSession.h"

#include "service/PromotionSession.h"

BillStopCommand::BillStopCommand(QTextStream &out, QTextStream &err, const QString &siteDir,
    const CommandLineOptions &options, bool stop)
    : Command(out, err, siteDir, options)
    , m_stop(stop)
{ }

int BillStopCommand::run()
{
    const bool stop = m_stop;
    const QString bill = m_options.value(QStringLiteral("bill")).value(0).trimmed();
    QStringList products = m_options.value(QStringLiteral("product"));
    for (QString &p : products)
        p = p.trimmed();
    // An empty --bill is a usage error (exit 2) before the site session is opened.
    if (bill.isEmpty()) {
        m_err << "請指定 --bill (give --bill)\n";
        return int(ExitStatus::Usage);
    }
    SiteSession site(m_siteDir);
    const PromotionSession &work = site.work();
    if (!work.billExists(bill)) {
        m_err << noSuchBillMessage(bill) << "\n";
        return int(ExitStatus::Failed);
    }
    const BillStopRequest request = work.billStopRequest(bill, stop, products);
    const BillStopResult r = work.applyBillStop(request);
    m_out << "促銷單 (bill) " << request.billId << ": " << (stop ? "停止" : "回復") << " "
          << r.changed << (stop ? " 個品項 (items stopped)" : " 個品項 (items resumed)");
    // The change number is printed only when it is not zero.
    if (r.change)
        m_out << ", 異動 (change) " << r.change;
    m_out << "\n";
    m_out.flush();
    for (const QString &p : r.missing)
        m_err << "促銷單沒有此商品 (the bill does not hold) " << p << "\n";
    // Exit 1 when any named product was missing, even though the others were changed.
    return int(r.missing.isEmpty() ? ExitStatus::Done : ExitStatus::Findings);
}
