#pragma once

#include <QString>

#include <memory>

class PromotionSession;
class SqlConnection;

// A tarn-promo run's connection to its site (connectToSite) and the whole-bill work over
// it (PromotionSession), what the database can do read once: the same functions the
// window's session runs.
class SiteSession
{
public:
    // Connects; throws DbError when it cannot.
    explicit SiteSession(const QString &siteDir);
    ~SiteSession();
    SiteSession(const SiteSession &) = delete;
    SiteSession &operator=(const SiteSession &) = delete;

    SqlConnection &connection() const { return *m_connection; }
    PromotionSession &work() const { return *m_work; }
    // Reads the site's "Vantor.dat" (what opens a new bill needs); DbError when it cannot.
    void readSite();

private:
    QString m_siteDir;
    std::unique_ptr<SqlConnection> m_connection;
    std::unique_ptr<PromotionSession> m_work;
};
