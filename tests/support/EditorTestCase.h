#pragma once

#include "EditorSession.h"

#include <QObject>

#include <memory>

class ItemEditor;
class PromotionData;
class SiteFolder;
class TestDatabase;

// What the item editor's tests share: one test database with the promotion catalogue
// (PromotionCatalogue.h) and its site folder for the whole test case, and a new editor
// session, opened as the window opens it, for each test function.
class EditorTestCase : public QObject
{
    Q_OBJECT
public:
    EditorTestCase();
    ~EditorTestCase() override;

protected:
    // Rows a test case adds to the catalogue before its first session opens.
    virtual void prepareDatabase(TestDatabase &db);

    EditorSession &session() const { return *m_session; }
    ItemEditor &editor() const { return m_session->editor(); }
    PromotionData &data() const { return m_session->data(); }

    std::unique_ptr<TestDatabase> m_db;

private slots:
    void initTestCase();
    void init();
    void cleanup();

private:
    std::unique_ptr<SiteFolder> m_site;
    std::unique_ptr<EditorSession> m_session;
};
