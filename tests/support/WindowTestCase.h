#pragma once

#include <QObject>

#include <memory>

class TFormTarnPromotion;
class TestDatabase;
class WindowFixture;

// What the window tests of the item pane share: one test database with the promotion
// catalogue (PromotionCatalogue.h) and its site folder for the whole test case, and a new
// window, shown and active, for each test function (w), discarded after it.
class WindowTestCase : public QObject
{
    Q_OBJECT
public:
    WindowTestCase();
    ~WindowTestCase() override;

protected:
    // Rows a test case adds to the catalogue before its first window opens.
    virtual void prepareDatabase(TestDatabase &db);

    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<WindowFixture> m_site;
    std::unique_ptr<TFormTarnPromotion> w;

private slots:
    void initTestCase();
    void init();
    void cleanup();
};
