/*
 * Qt Test fixture: initTestCase makes one database with the catalogue, the subclass's rows and a
 * site folder, and init and cleanup open and drop a new editor session around each test function.
 */
#include "EditorTestCase.h"

#include "PromotionCatalogue.h"
#include "SiteFolder.h"
#include "TestDatabase.h"

#include "db/DbError.h"

#include <QTest>

EditorTestCase::EditorTestCase() = default;

EditorTestCase::~EditorTestCase() = default;

void EditorTestCase::prepareDatabase(TestDatabase &) { }

void EditorTestCase::initTestCase()
{
    m_db = std::make_unique<TestDatabase>();
    QVERIFY2(m_db->isValid(), qPrintable(m_db->error()));
    loadPromotionCatalogue(*m_db);
    prepareDatabase(*m_db);
    m_site = std::make_unique<SiteFolder>(*m_db);
}

void EditorTestCase::init()
{
    try {
        m_session = std::make_unique<EditorSession>();
    } catch (const DbError &e) {
        // A database error while opening fails the test instead of escaping Qt Test.
        QFAIL(qPrintable(e.message()));
    }
}

void EditorTestCase::cleanup()
{
    m_session.reset();
}
