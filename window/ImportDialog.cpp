/*
 * Turns a spreadsheet file into a planned import and, on request, writes it. The flow is loadFile,
 * which reads the rows, then replan, which builds an ImportPlan through m_planner, then showPlan
 * and fillMapping, which show it; apply hands the plan to m_applier. Changing a mapping combo
 * plans again and remembers the user's columns per header hash in an INI file. m_filling is raised
 * while combos are refilled so that their index signals do not start another plan.
 */
#include "window/ImportDialog.h"

#include "window/BatchPreview.h"

#include "controls/Prompter.h"

#include "batch/BatchVocabulary.h"
#include "batch/ImportFile.h"

#include "sheet/SheetReader.h"
#include "sheet/SheetWriter.h"

#include "db/DbError.h"
#include "db/IniFile.h"
#include "db/UserConfigFolder.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QScopeGuard>
#include <QComboBox>
#include <QCryptographicHash>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QShowEvent>
#include <QSplitter>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// "A", "B", ..., "Z", "AA", ...
QString columnName(int column)
{
    // Builds a spreadsheet column letter in bijective base 26. For example, column 27 gives n =
    // 28: (27 % 26) prepends "B", then n = 1 prepends "A", giving "AB". Column 0 gives "A".
    QString name;
    for (int n = column + 1; n > 0; n = (n - 1) / 26)
        name.prepend(QChar(char16_t(u'A' + (n - 1) % 26)));
    return name;
}

// The columns the user chose for a sheet, remembered by its header in
// "ImportMappings.ini" in the user's settings folder (beside the user's "Search.ini"):
// section [ImportMapping], the header's hash = the mapping as text.
const QString mappingSection = QStringLiteral("ImportMapping");

// Returns an empty path when there is no user folder, and both helpers below then do nothing.
QString mappingsPath()
{
    const QString folder = userConfigFolder();
    return folder.isEmpty() ? QString() : folder + QStringLiteral("ImportMappings.ini");
}

// An empty key means the sheet has no header row, so nothing is looked up.
QString rememberedMapping(const QString &headerKey)
{
    if (headerKey.isEmpty() || mappingsPath().isEmpty())
        return {};
    IniFile ini(mappingsPath());
    ini.load(); // none remembered when the file is missing or unreadable
    return ini.readString(mappingSection, headerKey);
}

// A mapping that cannot be remembered is only chosen again next time; a file that
// exists but cannot be read is left as it is rather than written over.
void rememberMapping(const QString &headerKey, const QString &mapping)
{
    const QString path = mappingsPath();
    if (headerKey.isEmpty() || path.isEmpty())
        return;
    IniFile ini(path);
    // A failed load of a missing file is the normal first save and goes on with an empty INI. A
    // failed load of an existing file stops here.
    if (!ini.load() && QFileInfo::exists(path))
        return;
    ini.writeString(mappingSection, headerKey, mapping);
    // Creates the settings folder first, so that the first save can succeed in a new profile.
    QDir().mkpath(QFileInfo(path).absolutePath());
    ini.save();
}

} // namespace

ImportDialog::ImportDialog(const QString &target, Planner planner, Applier applier, QWidget *parent)
    : QDialog(parent)
    , m_planner(std::move(planner))
    , m_applier(std::move(applier))
{
    setObjectName(QStringLiteral("ImportDialog"));
    setWindowTitle(QStringLiteral("匯入試算表 → %1").arg(target));
    resize(1000, 640);

    m_file = new QLineEdit(this);
    m_file->setObjectName(QStringLiteral("ImportFile"));
    m_file->setPlaceholderText(QStringLiteral("檔案路徑 (XLSX、CSV), 按 Enter 讀取"));
    auto *browse = new QPushButton(QStringLiteral("選擇檔案(&O)..."), this);
    m_sheet = new QComboBox(this);
    m_sheet->setObjectName(QStringLiteral("ImportSheet"));
    m_sheet->setMinimumWidth(140);
    m_replace = new QCheckBox(QStringLiteral("取代本檔已有品項(&R)"), this);
    m_rejectedOnly = new QCheckBox(QStringLiteral("只看拒絕列(&J)"), this);

    auto *fileLabel = new QLabel(QStringLiteral("檔案(&F):"), this);
    fileLabel->setBuddy(m_file);
    auto *sheetLabel = new QLabel(QStringLiteral("工作表(&W):"), this);
    sheetLabel->setBuddy(m_sheet);
    auto *top = new QHBoxLayout;
    top->addWidget(fileLabel);
    top->addWidget(m_file, 1);
    top->addWidget(browse);
    top->addWidget(sheetLabel);
    top->addWidget(m_sheet);
    top->addWidget(m_replace);

    m_mapping = new QTableWidget(this);
    m_mapping->setObjectName(QStringLiteral("ImportMapping"));
    m_mapping->setColumnCount(2);
    m_mapping->setHorizontalHeaderLabels({ QStringLiteral("欄位"), QStringLiteral("檔案的欄") });
    m_mapping->verticalHeader()->setVisible(false);
    m_mapping->horizontalHeader()->setStretchLastSection(true);
    // Each field's enum value is used as its row, in this table and in every cellWidget lookup
    // below.
    m_mapping->setRowCount(kImportFieldCount);
    for (const ImportColumn &c : importColumns()) {
        auto *caption = new QTableWidgetItem(importHeader(c.field));
        caption->setFlags(Qt::ItemIsEnabled);
        m_mapping->setItem(int(c.field), 0, caption);
        auto *box = new QComboBox(m_mapping);
        box->setObjectName(QStringLiteral("map_%1").arg(QLatin1String(c.key)));
        m_mapping->setCellWidget(int(c.field), 1, box);
        // The handler reads every combo (see replan). Refills by fillMapping are ignored through
        // m_filling.
        connect(box, &QComboBox::currentIndexChanged, this, [this] { replan(true); });
    }
    m_mapping->resizeColumnToContents(0);
    m_mapping->setMinimumWidth(260);

    m_preview = new BatchPreview(true, this);
    m_summary = new QLabel(this);
    m_summary->setObjectName(QStringLiteral("ImportSummary"));
    auto *previewLabel = new QLabel(QStringLiteral("預覽(&V):"), this);
    previewLabel->setBuddy(m_preview);
    auto *right = new QWidget(this);
    auto *rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    auto *previewBar = new QHBoxLayout;
    previewBar->addWidget(previewLabel);
    previewBar->addWidget(m_summary, 1);
    previewBar->addWidget(m_rejectedOnly);
    rightLayout->addLayout(previewBar);
    rightLayout->addWidget(m_preview, 1);
    auto *split = new QSplitter(this);
    split->addWidget(m_mapping);
    split->addWidget(right);
    split->setStretchFactor(1, 1);

    auto *buttons = new QDialogButtonBox(this);
    m_apply = buttons->addButton(QStringLiteral("匯入(&A)"), QDialogButtonBox::ActionRole);
    m_apply->setObjectName(QStringLiteral("ImportApply"));
    m_rejects = buttons->addButton(QStringLiteral("存拒絕列(&S)..."), QDialogButtonBox::ActionRole);
    QPushButton *close = buttons->addButton(QStringLiteral("關閉"), QDialogButtonBox::RejectRole);
    // Enter belongs to the box it is pressed in (the file box reads its file): no button
    // of the dialog takes it.
    for (QPushButton *b : { browse, m_apply, m_rejects, close }) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }
    // Both stay off until a plan exists; showPlan sets them from the plan.
    m_apply->setEnabled(false);
    m_rejects->setEnabled(false);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(split, 1);
    layout->addWidget(buttons);

    connect(browse, &QPushButton::clicked, this, &ImportDialog::chooseFile);
    connect(m_file, &QLineEdit::returnPressed, this, [this] { loadFile(m_file->text()); });
    // activated fires only on a user's choice. Because the path is unchanged, loadFile keeps the
    // sheet list and the chosen index.
    connect(m_sheet, &QComboBox::activated, this, [this] { loadFile(m_file->text()); });
    connect(m_replace, &QCheckBox::toggled, this, [this] { replan(false); });
    connect(m_rejectedOnly, &QCheckBox::toggled, this, [this](bool on) {
        m_preview->setFilter(
            on ? QList<BatchStatus> { BatchStatus::Rejected } : QList<BatchStatus> {});
    });
    connect(m_apply, &QPushButton::clicked, this, &ImportDialog::apply);
    connect(m_rejects, &QPushButton::clicked, this, &ImportDialog::saveRejects);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void ImportDialog::chooseFile()
{
    const QString path = Prompter::current().fileName(false, QStringLiteral("匯入試算表"),
        m_file->text(), QStringLiteral("試算表 (*.xlsx *.csv *.txt);;所有檔案 (*)"));
    if (!path.isEmpty())
        loadFile(path);
}

// The sheet combo's "path" property records which file its names belong to, so the same file is
// not asked for its sheets again.
bool ImportDialog::loadFile(const QString &path)
{
    m_file->setText(path);
    QString error;
    // The sheets of the file: a new file starts at its first.
    const QString sheetPath = m_sheet->property("path").toString();
    if (sheetPath != path) {
        const QStringList names = SheetReader::sheetNames(path, &error);
        // Refilling the combo changes its index, and m_filling keeps that change from planning.
        m_filling = true;
        m_sheet->clear();
        m_sheet->addItems(names);
        m_sheet->setProperty("path", path);
        m_filling = false;
    }
    SheetReadOptions options;
    if (m_sheet->count() > 1)
        options.sheet = QString::number(m_sheet->currentIndex() + 1);

    // The empty cancel text means the dialog has no cancel button. The 0 to 1000 range gives
    // per-mille steps.
    QProgressDialog progress(QStringLiteral("正在讀取 %1 ...").arg(QFileInfo(path).fileName()),
        QString(), 0, 1000, this);
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(500);
    const bool read
        = readImportRows(path, options, &m_rows, &error, [&](qint64 done, qint64 total) {
              if (total > 0)
                  progress.setValue(int(done * 1000 / total));
          });
    progress.reset();
    // A new file can be imported again, even after an earlier apply.
    m_applied.reset();
    if (!read) {
        m_rows.clear();
        m_plan = ImportPlan();
        m_preview->setResults({});
        m_summary->setText(error);
        m_apply->setEnabled(false);
        m_rejects->setEnabled(false);
        Prompter::current().message(error);
        return false;
    }
    // Clearing the plan sets headerIndex to -1. replan(false) then takes the remembered mapping
    // (or none) instead of the previous file's columns.
    m_plan = ImportPlan();
    replan(false);
    // True only when the read worked and the plan names no problem.
    return m_plan.problem.isEmpty();
}

QString ImportDialog::headerKey() const
{
    const int header = importHeaderRow(m_rows);
    if (header < 0)
        return {};
    QStringList texts;
    for (const SheetCell &c : m_rows[size_t(header)])
        texts << c.text;
    // The texts are joined with the 0x1f unit separator, so ["ab","c"] and ["a","bc"] hash
    // differently. The hex SHA-1 gives a fixed-length key for the INI file.
    return QString::fromLatin1(
        QCryptographicHash::hash(texts.join(QChar(0x1f)).toUtf8(), QCryptographicHash::Sha1)
            .toHex());
}

void ImportDialog::replan(bool fromMapping)
{
    // Skips programmatic combo changes and a state with no rows read.
    if (m_filling || m_rows.empty())
        return;
    std::optional<ImportMapping> mapping;
    if (fromMapping) {
        ImportMapping chosen;
        for (const ImportColumn &c : importColumns()) {
            auto *box = static_cast<QComboBox *>(m_mapping->cellWidget(int(c.field), 1));
            // Combo index 0 is "(不匯入)", so index - 1 gives -1 for no column and 0 for column A.
            chosen.setColumn(c.field, box->currentIndex() - 1);
        }
        mapping = chosen;
    } else if (m_plan.headerIndex >= 0) {
        // For example, toggling "取代" keeps the columns already found or chosen.
        mapping = m_plan.mapping;
    } else {
        // A sheet whose header was seen before takes the mapping chosen then.
        const QString remembered = rememberedMapping(headerKey());
        if (!remembered.isEmpty())
            mapping = ImportMapping::fromText(remembered);
    }
    try {
        // Planning reads the products and the other bills: the pointer says so.
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        // The scope guard restores the cursor even when the planner throws DbError.
        const auto restore = qScopeGuard([] { QGuiApplication::restoreOverrideCursor(); });
        m_plan = m_planner(m_rows, mapping, m_replace->isChecked());
        // Only a mapping the user set on a sheet with a header row is remembered. Automatic
        // guesses are not stored.
        if (fromMapping && m_plan.headerIndex >= 0)
            rememberMapping(headerKey(), m_plan.mapping.toText());
    } catch (const DbError &e) {
        Prompter::current().message(e.message());
        // The previous plan and display stay as they were.
        return;
    }
    showPlan();
}

void ImportDialog::showPlan()
{
    fillMapping();
    m_preview->setResults(m_plan.rows);
    if (!m_plan.problem.isEmpty())
        m_summary->setText(m_plan.problem);
    else
        m_summary->setText(QStringLiteral("接受 %1 列, 有提醒 %2 列, 拒絕 %3 列; 將寫入 %4 個品項")
                               .arg(m_plan.count(BatchStatus::Accepted))
                               .arg(m_plan.count(BatchStatus::Findings))
                               .arg(m_plan.count(BatchStatus::Rejected))
                               .arg(m_plan.items.size()));
    // Once something has been applied, the button stays off until another file is loaded.
    m_apply->setEnabled(!m_plan.items.empty() && !m_applied);
    m_rejects->setEnabled(m_plan.count(BatchStatus::Rejected) > 0);
}

void ImportDialog::fillMapping()
{
    m_filling = true;
    // Entry 0 means no column. Entry i + 1 is header column i, shown as letter and text, for
    // example "C: 數量" for column 2.
    QStringList choices { QStringLiteral("(不匯入)") };
    if (m_plan.headerIndex >= 0) {
        const SheetRow &header = m_rows[size_t(m_plan.headerIndex)];
        for (size_t i = 0; i < header.size(); ++i)
            choices << columnName(int(i)) + QStringLiteral(": ") + header[i].text;
    }
    for (const ImportColumn &c : importColumns()) {
        auto *box = static_cast<QComboBox *>(m_mapping->cellWidget(int(c.field), 1));
        box->clear();
        box->addItems(choices);
        const int column = m_plan.mapping.column(c.field);
        // A column outside the header (or -1) falls back to entry 0.
        box->setCurrentIndex(column + 1 < choices.size() ? column + 1 : 0);
    }
    m_filling = false;
}

void ImportDialog::chooseColumn(ImportField field, int column)
{
    auto *box = static_cast<QComboBox *>(m_mapping->cellWidget(int(field), 1));
    // This goes through the combo, so a changed index runs replan(true) and remembers the choice,
    // as a user's pick does.
    box->setCurrentIndex(column + 1);
}

void ImportDialog::apply()
{
    if (m_plan.items.empty() || m_applied)
        return;
    const bool replace = m_replace->isChecked();
    // The mapping and replace flag are captured by value, so the replan inside the applier plans
    // exactly what the preview showed.
    const std::optional<ImportMapping> mapping
        = m_plan.headerIndex >= 0 ? std::optional<ImportMapping>(m_plan.mapping) : std::nullopt;
    try {
        // The bill changed since the preview: planned again under its lock, and a plan
        // that came out otherwise is shown instead of written.
        const BatchResult result = m_applier(&m_plan, replace,
            [this, mapping, replace] { return m_planner(m_rows, mapping, replace); });
        if (result.planChanged) {
            showPlan();
            // Nothing was written and m_applied stays empty, so the user can look at the new plan
            // and press "匯入" again.
            m_summary->setText(planChangedMessage() + QStringLiteral("\n") + m_summary->text());
            return;
        }
        m_applied = result;
    } catch (const DbError &e) {
        Prompter::current().message(
            QStringLiteral("匯入失敗, 沒有寫入任何品項..!\n") + e.message());
        return;
    }
    // m_plan was passed to the applier by pointer, so the preview is drawn again from it after the
    // write.
    m_preview->setResults(m_plan.rows);
    Prompter::current().message(QStringLiteral("已匯入 %1 個品項到促銷單 %2..!")
                                    .arg(m_applied->written)
                                    .arg(m_applied->billId));
    accept();
}

void ImportDialog::saveRejects()
{
    const QString path = Prompter::current().fileName(true, QStringLiteral("存拒絕列"),
        QFileInfo(m_file->text()).completeBaseName() + QStringLiteral("-拒絕.xlsx"),
        QStringLiteral("Excel (*.xlsx);;CSV (*.csv)"));
    if (path.isEmpty())
        return;
    QString error;
    if (!SheetWriter::write(path, importRejects(m_rows, m_plan), &error))
        Prompter::current().message(error);
}

void ImportDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The base handler runs first so the window is shown before it asks for activation.
    activateWindow();
}
