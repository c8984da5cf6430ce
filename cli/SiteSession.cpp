#include "cli/SiteSession.h"

#include "cli/SiteConnection.h"

#include "service/PromotionSession.h"

#include "db/SqlConnection.h"

// Connects to the site and builds a PromotionSession over that connection, reading at once what
// the database can do. m_connection is declared before m_work, so it already exists when the
// session is built.
SiteSession::SiteSession(const QString &siteDir)
    : m_siteDir(siteDir)
    , m_connection(connectToSite(siteDir))
    , m_work(std::make_unique<PromotionSession>(*m_connection))
{
    m_work->readCapabilities();
}

SiteSession::~SiteSession() = default;

void SiteSession::readSite()
{
    m_work->readSite(siteFolder(m_siteDir) + QStringLiteral("Vantor.dat"));
}
