/*
 * initTestCase creates the database, loads the catalogue, calls prepareDatabase and builds the
 * site folder, in that order, so a subclass's rows exist before any window opens. init and cleanup
 * give each test function a fresh window in w.
 */
#include "WindowTestCase.h"

#include "PromotionCatalogue.h"
#include "TestDatabase.h"
#include "WindowFixture.h"

#include "window/FrmTarnPromotion.h"

#include <QTest>

WindowTestCase::WindowTestCase() = default;

WindowTestCase::~WindowTestCase() = default;

void WindowTestCase::prepareDatabase(TestDatabase &) { }

void WindowTestCase::initTestCase()
{
    m_db = std::make_unique<TestDatabase>();
    // QVERIFY2 returns on failure, so an invalid database leaves no catalogue and m_site null.
    QVERIFY2(m_db->isValid(), qPrintable(m_db->error()));
    loadPromotionCatalogue(*m_db);
    prepareDatabase(*m_db);
    m_site = std::make_unique<WindowFixture>(*m_db);
}

void WindowTestCase::init()
{
    w = WindowFixture::openWindow();
}

void WindowTestCase::cleanup()
{
    WindowFixture::closeWindow(w);
}
