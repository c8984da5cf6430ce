/*
 * Builds the digest command's output from the session's MorningDigest for one day. The output is
 * plain text, one HTML page, an indented JSON document, or a multipart/alternative mail message
 * carrying both text and HTML in base64. The run checks --format, --date, --days and, for mail,
 * every --to address before it opens the site session. It fetches the delivery password only at
 * head office. The exit is Findings whenever the digest reports something pending.
 */
#include "cli/DigestCommand.h"

#include "cli/CommandTable.h"
#include "cli/DeliveryPassword.h"
#include "cli/JsonOutput.h"
#include "cli/SiteSession.h"

#include "service/PromotionSession.h"
#include "item/Period.h"

#include "db/Conversions.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

// Gives one object per bill, in the order the digest lists them.
QJsonArray billsJson(const std::vector<DigestBill> &bills)
{
    QJsonArray out;
    for (const DigestBill &b : bills)
        out.append(QJsonObject {
            { "bill", b.billId }, { "start", b.start }, { "end", b.end }, { "items", b.items } });
    return out;
}

// {"reason", "stores": [{"code", "name", "reason", "late": [bills], "mismatched":
// [{"bill", "products"}], "unhung"}]}: every store of the chain.
QJsonObject chainJson(const DigestChain &chain)
{
    QJsonArray stores;
    for (const DigestStore &s : chain.stores) {
        QJsonArray mismatched;
        for (const DigestStore::Mismatch &m : s.mismatches)
            mismatched.append(QJsonObject {
                { "bill", m.bill }, { "products", QJsonArray::fromStringList(m.products) } });
        stores.append(QJsonObject { { "code", s.code }, { "name", s.name }, { "reason", s.reason },
            { "late", QJsonArray::fromStringList(s.late) }, { "mismatched", mismatched },
            { "unhung", s.unhung } });
    }
    return QJsonObject { { "reason", chain.reason }, { "stores", stores } };
}

// Base64 in lines of 76 characters.
QString base64Lines(const QByteArray &data)
{
    const QByteArray b = data.toBase64();
    QString out;
    // Each 76-character slice becomes one line ending in CRLF. For example, 200 base64 characters
    // give lines of 76, 76 and 48.
    for (qsizetype at = 0; at < b.size(); at += 76)
        out += QString::fromLatin1(b.mid(at, 76)) + QStringLiteral("\r\n");
    return out;
}

// An address as a header may carry it: no line breaks, nothing but one address.
bool plainAddress(const QString &address)
{
    // Whitespace is excluded, so CR or LF cannot reach a header. Comma, semicolon, angle brackets
    // and quotes are excluded too, so "a@b, c@d" and "Name <a@b>" are both refused.
    static const QRegularExpression form(QStringLiteral("^[^\\s<>,;\"]+@[^\\s<>,;\"]+$"));
    return form.match(address).hasMatch();
}

} // namespace

QString DigestCommand::mail(const MorningDigest &digest, const QStringList &recipients)
{
    // A fresh UUID makes each message's boundary unique. Its hyphens never occur in base64 text,
    // so no body line can match it.
    const QString boundary
        = QStringLiteral("tarn-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    // A pending digest gets " (待辦)" after the date in its subject.
    const QString subject
        = QStringLiteral("促銷晨報 %1%2")
              .arg(digest.date, digest.pending() ? QStringLiteral(" (待辦)") : QString());
    QString m;
    m += QStringLiteral("To: ") + recipients.join(QStringLiteral(", ")) + QStringLiteral("\r\n");
    // The subject is sent as an RFC 2047 encoded word holding the base64 of its UTF-8, so the
    // Chinese survives an ASCII header.
    m += QStringLiteral("Subject: =?UTF-8?B?") + QString::fromLatin1(subject.toUtf8().toBase64())
        + QStringLiteral("?=\r\n");
    // The C locale keeps the day and month names in English whatever the system locale is.
    m += QStringLiteral("Date: ")
        + QLocale::c().toString(
            QDateTime::currentDateTime(), QStringLiteral("ddd, dd MMM yyyy HH:mm:ss t"))
        + QStringLiteral("\r\n");
    m += QStringLiteral("MIME-Version: 1.0\r\nContent-Type: multipart/alternative; boundary=\"")
        + boundary + QStringLiteral("\"\r\n\r\n");
    // Plain text comes first and HTML last, because in multipart/alternative the last part is the
    // one a reader prefers.
    for (const auto &[type, body] : { std::pair { QStringLiteral("text/plain"), digest.text() },
             std::pair { QStringLiteral("text/html"), digest.html() } }) {
        m += QStringLiteral("--") + boundary + QStringLiteral("\r\nContent-Type: ") + type
            + QStringLiteral("; charset=UTF-8\r\nContent-Transfer-Encoding: base64\r\n\r\n")
            + base64Lines(body.toUtf8());
    }
    // The boundary followed by "--" closes the message. Without it the last part is not
    // terminated.
    m += QStringLiteral("--") + boundary + QStringLiteral("--\r\n");
    return m;
}

int DigestCommand::run()
{
    const std::optional<QString> format = formatOption(m_options,
        CommandTable::choices(QStringLiteral("digest"), QStringLiteral("format")), m_err);
    // An empty result from formatOption ends the command as a usage error, with nothing more
    // written here.
    if (!format)
        return int(ExitStatus::Usage);
    // Only the first --date value is used. Without one, the day is today as dayText writes it.
    QString day = m_options.value(QStringLiteral("date")).value(0);
    if (day.isEmpty())
        day = dayText(QDate::currentDate());
    if (!isCompleteDate(day)) {
        m_err << badDateMessage() << " (--date YYYY/MM/DD)\n";
        return int(ExitStatus::Usage);
    }
    bool ok = true;
    // --days defaults to 7. Zero is accepted and 366 is the most allowed.
    const int days = m_options.value(QStringLiteral("days"), { "7" }).value(0).toInt(&ok);
    if (!ok || days < 0 || days > 366) {
        m_err << "--days 必須是 0 到 366 (--days is 0 to 366)\n";
        return int(ExitStatus::Usage);
    }
    const QStringList to = m_options.value(QStringLiteral("to"));
    // Addresses are checked only for mail, because the other formats never use --to.
    if (*format == QLatin1String("mail")) {
        if (to.isEmpty()) {
            m_err << "請指定 --to 收件人 (give --to ADDRESS for --format mail)\n";
            return int(ExitStatus::Usage);
        }
        for (const QString &address : to) {
            if (!plainAddress(address)) {
                m_err << "不是電子郵件地址 (not an address): " << address << "\n";
                return int(ExitStatus::Usage);
            }
        }
    }
    SiteSession site(m_siteDir);
    const PromotionSession &work = site.work();
    // At head office the stores are read as their delivery person. A password file that
    // is refused is a mistake of the command; no password at all (cron without one) leaves
    // the stores out, and the list says why.
    QString password;
    QString why;
    // Outside head office the password stays empty and no password is asked for.
    if (work.can().headOffice()) {
        password = deliveryPassword(option("password-file"), &why);
        if (password.isEmpty() && flag("password-file")) {
            m_err << why << "\n";
            return int(ExitStatus::Usage);
        }
    }
    // why travels with the password, so an empty password brings its reason into the digest.
    const MorningDigest digest = work.digest(day, days, password, why);
    // The password is overwritten as soon as the digest has been built.
    password.fill(QChar(0));
    if (*format == QLatin1String("json")) {
        const ShelfCounts c = digest.shelf.counts();
        QJsonArray lines;
        // Shelf lines whose due is already done are left out of the pending list.
        for (const ShelfLine &l : digest.shelf.lines)
            if (!l.due.done())
                lines.append(QJsonObject { { "product", l.product }, { "name", l.name },
                    { "place", l.place }, { "action", actionKey(l.due.action) },
                    { "state", stateKey(l.due.state) } });
        QJsonArray errors, changes, unhung;
        for (const Finding &f : digest.errors)
            errors.append(findingJson(f));
        for (const DigestChanges &ch : digest.changes)
            changes.append(
                QJsonObject { { "kind", ch.kind }, { "who", ch.who }, { "changes", ch.changes } });
        for (const ShelfRecord &r : digest.unhung)
            unhung.append(QJsonObject { { "product", r.product }, { "bill", r.face.bill },
                { "printed_at", r.printedAt }, { "printed_by", r.printedBy },
                { "printed_to", r.printedTo } });
        QJsonObject root { { "date", digest.date }, { "days", digest.days },
            { "tags",
                QJsonObject { { "counts",
                                  QJsonObject { { "new", c.added }, { "change", c.changed },
                                      { "down", c.down }, { "unprinted", c.unprinted },
                                      { "unhung", c.unhung } } },
                    { "pending", lines } } },
            { "starting", billsJson(digest.starting) }, { "ending", billsJson(digest.ending) },
            { "errors", errors }, { "changes", changes }, { "unhung", unhung } };
        // The chain key appears only when the digest carries a chain.
        if (digest.chain)
            root.insert(QStringLiteral("chain"), chainJson(*digest.chain));
        m_out << QJsonDocument(root).toJson(QJsonDocument::Indented);
    } else if (*format == QLatin1String("html")) {
        m_out << digest.html();
    } else if (*format == QLatin1String("mail")) {
        m_out << mail(digest, to);
    } else {
        m_out << digest.text();
    }
    m_out.flush();
    // The same pending test as the mail subject decides between Findings and Done.
    return int(digest.pending() ? ExitStatus::Findings : ExitStatus::Done);
}
