/*
 * Implements the data-aware speed button, together with per-kind and per-language tables of
 * default hints, picture names and disable reasons. The data link calls UpdateEnabled whenever
 * editing, data or activity changes. UpdateEnabled collects the record set's present conditions as
 * a bit set and enables the button only when none of them is among its disable reasons, unless the
 * application's switch has turned the rule off. A click flows through Click, OnClick and DoAction:
 * the question, OnBeforeAction, the kind's record-set operation, then OnAfterAction. Prior and
 * Next buttons repeat the click while held.
 */
#include "controls/DBSBtn.h"

#include "controls/DRefresh.h"
#include "controls/ErrorReport.h"

#include "recordset/DataSource.h"
#include "recordset/RecordSet.h"

#include <QAction>
#include <QEvent>
#include <QIcon>
#include <QMouseEvent>
#include <QTimer>

#include <exception>

// Resources of a static library must be registered once by hand.
static void initControlsResources()
{
    // The static local runs its initializer once per process; it registers the controls resources,
    // so the ":/dbn_" pictures can load.
    static const bool done = [] {
        Q_INIT_RESOURCE(controls);
        return true;
    }();
    (void)done;
}

namespace {

// Shared by all buttons: every constructor reads it and setLanguage overwrites it.
TDBButtonLanguage g_defaultLanguage = blUSEnglish;

// Both counts come from the last enumerator; every table lookup checks kind and language against
// them first.
constexpr int KindCount = nbRefresh + 1;
constexpr int LanguageCount = blSpanish + 1;

// Rows follow the language enum and columns the kind enum; the nbCustom column is empty.
const char16_t *const DefaultHints[LanguageCount][KindCount] = {
    // blUSEnglish
    { u"", u"First", u"Prior", u"Next", u"Last", u"New", u"New", u"Delete", u"Edit", u"Save",
        u"Cancel", u"Refresh" },
    // blHebrew
    { u"", u"ראשונה", u"הקודמת", u"הבאה", u"האחרונה", u"חדשה", u"חדשה", u"מחיקה", u"עריכה",
        u"שמירה", u"ביטול", u"רענון" },
    // blPortugues
    { u"", u"Primeiro", u"Anterior", u"Próximo", u"Último", u"Insere", u"Insere", u"Exclui",
        u"Edita", u"Salva", u"Cancela", u"Atualiza" },
    // blGerman
    { u"", u"Anfang", u"Zurück", u"Vor", u"Ende", u"Neu", u"Neu", u"Löschen", u"Ändern", u"Sichern",
        u"Abbrechen", u"Aktualisieren" },
    // blSpanish
    { u"", u"Primero", u"Anterior", u"Siguiente", u"Último", u"Insertar", u"Insertar", u"Borrar",
        u"Editar", u"Guardar", u"Cancelar", u"Actualizar" },
};

const char *const PictureNames[KindCount] = { "", "FIRST", "PRIOR", "NEXT", "LAST", "INSERT",
    "INSERT", "DELETE", "EDIT", "POST", "CANCEL", "REFRESH" };

// Tells a hint the application set apart from one of the language's defaults. The empty nbCustom
// entry means an empty hint also matches.
bool isDefaultHintOf(TDBButtonLanguage language, const QString &hint)
{
    for (int kind = 0; kind < KindCount; ++kind) {
        if (hint == defaultHint(language, TDBButtonType(kind)))
            return true;
    }
    return false;
}

bool repeats(TDBButtonType kind)
{
    return kind == nbPrior || kind == nbNext;
}

} // namespace

// Bits are 1 << reason. For example, nbNext gives EOF (2) + Editing (16) + Empty (32) = 50.
TDBBDisableReasons defaultDisableReasons(TDBButtonType kind)
{
    switch (kind) {
    case nbFirst:
    case nbPrior:
        return drSet({ drBOF, drEditing, drEmpty });
    case nbNext:
    case nbLast:
        return drSet({ drEOF, drEditing, drEmpty });
    case nbInsert:
    case nbAppend:
        return drSet({ drReadonly, drEditing });
    case nbDelete:
    case nbEdit:
        return drSet({ drReadonly, drEditing, drEmpty });
    case nbPost:
    case nbCancel:
        return drSet({ drNotEditing });
    case nbRefresh:
        return drSet({ drEditing });
    case nbCustom:
        break;
    }
    // nbCustom gets no reasons, so the rule alone never disables it.
    return 0;
}

QString defaultHint(TDBButtonLanguage language, TDBButtonType kind)
{
    // Both enums are unsigned, so only the upper bound needs checking.
    if (language >= LanguageCount || kind >= KindCount)
        return {};
    return QString::fromUtf16(DefaultHints[language][kind]);
}

QString defaultPictureName(TDBButtonType kind)
{
    if (kind >= KindCount)
        return {};
    return QString::fromLatin1(PictureNames[kind]);
}

TDBButtonLanguage defaultButtonLanguage()
{
    return g_defaultLanguage;
}

TCustomDBSpeedButton::TCustomDBSpeedButton(QWidget *parent)
    : QToolButton(parent)
    , m_link(std::make_unique<TDBBtnDataLink>())
    , m_language(g_defaultLanguage)
{
    initControlsResources();
    setFocusPolicy(Qt::NoFocus);
    setAutoRaise(true);
    setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    // Starts the record of the explicit-disable flag that changeEvent compares against.
    m_forcedDisabled = testAttribute(Qt::WA_ForceDisabled);

    // The link's notifications arrive from inside record-set operations: report an
    // error of an enabled-changed handler here instead of unwinding the record set.
    const auto update = [this] { ErrorReport::guard([this] { UpdateEnabled(); }); };
    m_link->OnEditingChanged = update;
    m_link->OnDataChanged = update;
    m_link->OnActiveChanged = update;

    connect(this, &QAbstractButton::clicked, this, guarded([this] { Click(); }));
}

TCustomDBSpeedButton::~TCustomDBSpeedButton()
{
    // Set first, so setEnabled, changeEvent and UpdateEnabled that run during teardown do no rule
    // work.
    m_destroying = true;
    destroyRepeatTimer();
    // The callbacks are cleared before the link goes, so nothing calls back into a half-destroyed
    // button.
    m_link->OnEditingChanged = nullptr;
    m_link->OnDataChanged = nullptr;
    m_link->OnActiveChanged = nullptr;
    m_link.reset();
    releaseMenuItem();
}

void TCustomDBSpeedButton::beginLoading()
{
    m_loading = true;
}

void TCustomDBSpeedButton::endLoading()
{
    // An endLoading without a matching beginLoading does nothing.
    if (!m_loading)
        return;
    m_loading = false;
    if (m_glyph.isNull())
        loadDefaultGlyph();
    // Applies the stored switch before the rule. When the switch is false, UpdateEnabled returns
    // at once and the button stays disabled.
    setOwnEnabled(m_runtimeEnabled);
    UpdateEnabled();
}

void TCustomDBSpeedButton::setDataSource(DataSource *source)
{
    m_link->setDataSource(source);
    if (!m_loading)
        UpdateEnabled();
}

DataSource *TCustomDBSpeedButton::dataSource() const
{
    return m_link->dataSource();
}

void TCustomDBSpeedButton::setDataButtonType(TDBButtonType kind)
{
    if (kind >= KindCount)
        return;
    if (m_loading) {
        m_kind = kind;
        if (kind != nbCustom)
            m_disableReasons = defaultDisableReasons(kind);
        return;
    }
    // Reassigning the same kind keeps a picture or hint that was set from outside.
    if (kind == m_kind)
        return;
    // A new kind turns the application's switch back on.
    setEnabled(true);
    if (kind == nbCustom) {
        // loadDefaultGlyph skips nbCustom, so the current picture stays and counts as set.
        m_glyphSet = true;
    } else if (m_hint.isEmpty() || isDefaultHintOf(m_language, m_hint)) {
        setHint(defaultHint(m_language, kind));
    }
    m_kind = kind;
    loadDefaultGlyph();
    if (kind != nbCustom)
        m_disableReasons = defaultDisableReasons(kind);
    // The new reasons decide at once rather than at the record set's next move.
    UpdateEnabled();
}

void TCustomDBSpeedButton::setDisableReasons(TDBBDisableReasons reasons)
{
    m_disableReasons = reasons;
    if (!m_loading)
        UpdateEnabled();
}

void TCustomDBSpeedButton::setRuntimeEnabled(bool on)
{
    if (m_loading) {
        m_runtimeEnabled = on;
        return;
    }
    setEnabled(on);
}

void TCustomDBSpeedButton::setLanguage(TDBButtonLanguage language)
{
    if (language >= LanguageCount || language == m_language)
        return;
    // The old hint is tested against the old language, before m_language changes.
    if (m_kind != nbCustom && (m_hint.isEmpty() || isDefaultHintOf(m_language, m_hint)))
        setHint(defaultHint(language, m_kind));
    m_language = language;
    g_defaultLanguage = language;
}

void TCustomDBSpeedButton::setHint(const QString &hint)
{
    m_hint = hint;
    setToolTip(hint);
}

void TCustomDBSpeedButton::setGlyph(const QPixmap &glyph, int frames)
{
    m_glyph = glyph;
    if (frames > 0)
        m_numGlyphs = frames;
    else
        m_numGlyphs = (!glyph.isNull() && glyph.width() == 2 * glyph.height()) ? 2 : 1;
    m_glyphSet = true;
    applyGlyph();
}

void TCustomDBSpeedButton::loadDefaultGlyph()
{
    if (m_kind == nbCustom)
        return;
    // A missing resource gives a null pixmap: the button then has no picture.
    m_glyph = QPixmap(QStringLiteral(":/dbn_%1").arg(defaultPictureName(m_kind)));
    m_numGlyphs = 2;
    // Not marked as set, so the next kind change may replace this picture.
    m_glyphSet = false;
    applyGlyph();
}

void TCustomDBSpeedButton::applyGlyph()
{
    if (m_glyph.isNull()) {
        setIcon(QIcon());
        return;
    }
    // At least one frame avoids dividing by zero. A picture 1 px wide with two frames gives a
    // frame width of 0, and so no icon.
    const int frames = qMax(1, m_numGlyphs);
    const int frameWidth = m_glyph.width() / frames;
    if (frameWidth <= 0) {
        setIcon(QIcon());
        return;
    }
    QIcon icon;
    const QPixmap normal = m_glyph.copy(0, 0, frameWidth, m_glyph.height());
    icon.addPixmap(normal, QIcon::Normal);
    if (frames >= 2)
        icon.addPixmap(m_glyph.copy(frameWidth, 0, frameWidth, m_glyph.height()), QIcon::Disabled);
    setIcon(icon);
    // The icon size is in device-independent pixels, so high-DPI pictures are not shown enlarged.
    setIconSize(normal.size() / normal.devicePixelRatio());
}

void TCustomDBSpeedButton::setMenuItem(QAction *item, std::function<void(QAction *)> itemHandler)
{
    // The previous action gets its handler back before the new one is connected.
    releaseMenuItem();
    if (!item)
        return;
    m_menuItem = item;
    m_menuItemHandler = std::move(itemHandler);
    m_menuItemConnection
        = connect(item, &QAction::triggered, this, guarded([this] { menuItemTriggered(); }));
    m_menuItemDestroyed = connect(item, &QObject::destroyed, this, [this] {
        // A destroyed item gets nothing back.
        disconnect(m_menuItemConnection);
        disconnect(m_menuItemDestroyed);
        m_menuItem = nullptr;
        m_menuItemHandler = nullptr;
    });
    // The action starts with the button's own enabled state.
    item->setEnabled(ownEnabled());
}

void TCustomDBSpeedButton::releaseMenuItem()
{
    disconnect(m_menuItemConnection);
    disconnect(m_menuItemDestroyed);
    // Taken out before the fields are cleared. m_menuItem is a QPointer, so an action already
    // destroyed yields null and gets nothing.
    QAction *old = m_menuItem.data();
    auto handler = std::move(m_menuItemHandler);
    m_menuItem = nullptr;
    m_menuItemHandler = nullptr;
    if (old && handler) {
        // The item gets back the click handler it had before.
        QObject::connect(old, &QAction::triggered, old, guarded([old, handler] { handler(old); }));
    }
}

void TCustomDBSpeedButton::menuItemTriggered()
{
    // Copied first because Click may destroy the action or replace the menu item before the
    // handler runs.
    QPointer<QAction> item = m_menuItem;
    const auto handler = m_menuItemHandler;
    Click();
    if (item && handler)
        handler(item.data());
}

bool TCustomDBSpeedButton::ownEnabled() const
{
    // WA_ForceDisabled is Qt's flag for an explicit setEnabled(false); disabling by a parent does
    // not set it.
    return !testAttribute(Qt::WA_ForceDisabled);
}

void TCustomDBSpeedButton::setOwnEnabled(bool on)
{
    // Saving and restoring the flag keeps nested calls right. While it is set, changeEvent ignores
    // the change this call makes.
    const bool wasSetting = m_settingOwn;
    m_settingOwn = true;
    QToolButton::setEnabled(on);
    m_forcedDisabled = testAttribute(Qt::WA_ForceDisabled);
    m_settingOwn = wasSetting;
    if (m_menuItem)
        m_menuItem->setEnabled(on);
}

void TCustomDBSpeedButton::setEnabled(bool on)
{
    if (m_destroying) {
        QToolButton::setEnabled(on);
        return;
    }
    // Recorded even when the state does not change: an application that disables a
    // button the rule has already disabled keeps it disabled.
    m_runtimeEnabled = on;
    if (m_loading)
        return;
    // Disabling leaves the button disabled because UpdateEnabled then returns early; enabling
    // hands the state back to the rule.
    setOwnEnabled(on);
    UpdateEnabled();
}

void TCustomDBSpeedButton::changeEvent(QEvent *event)
{
    QToolButton::changeEvent(event);
    if (event->type() != QEvent::EnabledChange)
        return;
    // Any loss of enabled state, the parent's included, stops the repetition.
    if (!isEnabled())
        destroyRepeatTimer();
    if (m_settingOwn || m_loading || m_destroying)
        return;
    // QWidget::setEnabled called past this class. A change caused by the parent
    // leaves the own flag alone and is no setting of the button.
    const bool forced = testAttribute(Qt::WA_ForceDisabled);
    // A change from the parent leaves WA_ForceDisabled as it was and returns here.
    if (forced == m_forcedDisabled)
        return;
    m_forcedDisabled = forced;
    // A direct QWidget::setEnabled is taken as a setting of the application's switch.
    m_runtimeEnabled = !forced;
    if (m_menuItem)
        m_menuItem->setEnabled(!forced);
    ErrorReport::guard([this] { UpdateEnabled(); });
}

void TCustomDBSpeedButton::UpdateEnabled()
{
    // With the switch off, the disabled state the application chose stays untouched.
    if (m_destroying || m_loading || !m_runtimeEnabled)
        return;
    // Sets m_updating for the length of the call and clears it on the way out, even when an
    // exception leaves.
    struct Flag
    {
        bool &flag;
        explicit Flag(bool &f)
            : flag(f)
        {
            flag = true;
        }
        ~Flag() { flag = false; }
    } updating(m_updating);

    const bool wasEnabled = ownEnabled();
    bool enabled = false;
    // Without an active link the button is disabled.
    if (m_link->active()) {
        const RecordSet *dataSet = m_link->dataSet();
        TDBBDisableReasons present = 0;
        if (dataSet->bof())
            present |= drSet({ drBOF });
        if (dataSet->eof())
            present |= drSet({ drEOF });
        if (!dataSet->canModify())
            present |= drSet({ drReadonly });
        if (dataSet->bof() && dataSet->eof())
            present |= drSet({ drEmpty });
        // Exactly one of Editing or NotEditing is present.
        present |= m_link->editing() ? drSet({ drEditing }) : drSet({ drNotEditing });
        // Example: Next on the last record, not editing, gives present = EOF (2) + NotEditing (8)
        // = 10. With reasons 50, 10 & 50 = 2, so the button is disabled.
        enabled = (present & m_disableReasons) == 0;
    }
    setOwnEnabled(enabled);
    // The handler fires only on an actual change.
    if (enabled != wasEnabled && OnEnabledChanged)
        OnEnabledChanged(this);
}

void TCustomDBSpeedButton::Click()
{
    if (OnClick)
        OnClick(this);
    DoAction();
}

void TCustomDBSpeedButton::GetQuestion(QString &question, MsgButtons &buttons, int &helpCtx)
{
    // Only a confirming Delete gets a default question; OnGetQuestion may change or add one for
    // any kind.
    question
        = (m_kind == nbDelete && m_confirmDelete) ? QStringLiteral("Delete record?") : QString();
    buttons = mbOK | mbCancel;
    helpCtx = 0;
    if (OnGetQuestion)
        OnGetQuestion(this, question, buttons, helpCtx);
}

bool TCustomDBSpeedButton::ConfirmAction()
{
    QString question;
    MsgButtons buttons = 0;
    int helpCtx = 0;
    GetQuestion(question, buttons, helpCtx);
    if (question.isEmpty())
        return true;
    const MsgButton answer = Prompter::current().ask(question, buttons, helpCtx);
    // Only an OK or Yes answer lets the action proceed.
    return answer == mbOK || answer == mbYes;
}

void TCustomDBSpeedButton::DoBeforeAction(bool &actionIsDone)
{
    if (OnBeforeAction)
        OnBeforeAction(this, actionIsDone);
}

void TCustomDBSpeedButton::DoAction()
{
    if (!ConfirmAction())
        return;
    // nbCustom starts as done, so it runs no operation unless the handler clears the flag. Any
    // handler can set the flag to skip the built-in operation.
    bool actionIsDone = (m_kind == nbCustom);
    try {
        DoBeforeAction(actionIsDone);
        if (!actionIsDone) {
            RecordSet *dataSet = m_link->dataSet();
            // With no record set, or a closed one, nothing runs, but OnAfterAction still reports
            // no error.
            if (dataSet && dataSet->active())
                performOperation();
        }
    } catch (...) {
        // The error is kept so it can be rethrown after the handler; a handler that clears isError
        // swallows it.
        const std::exception_ptr error = std::current_exception();
        if (OnAfterAction) {
            bool isError = true;
            OnAfterAction(this, isError);
            if (!isError)
                return; // the handler dropped the error
        }
        std::rethrow_exception(error);
    }
    if (OnAfterAction) {
        bool isError = false;
        OnAfterAction(this, isError);
    }
}

void TCustomDBSpeedButton::performOperation()
{
    RecordSet *dataSet = m_link->dataSet();
    switch (m_kind) {
    case nbFirst:
        dataSet->first();
        break;
    case nbPrior:
        dataSet->prior();
        break;
    case nbNext:
        dataSet->next();
        break;
    case nbLast:
        dataSet->last();
        break;
    case nbInsert:
        dataSet->insert();
        break;
    case nbAppend:
        dataSet->append();
        break;
    case nbDelete:
        dataSet->deleteRecord();
        break;
    case nbEdit:
        dataSet->edit();
        break;
    case nbPost:
        dataSet->post();
        break;
    case nbCancel:
        dataSet->cancel();
        break;
    case nbRefresh:
        RefreshDataSet(dataSet);
        break;
    case nbCustom:
        break;
    }
}

void TCustomDBSpeedButton::mousePressEvent(QMouseEvent *event)
{
    QToolButton::mousePressEvent(event);
    // The timer starts only when the press actually left an enabled Prior or Next button down.
    if (event->button() == Qt::LeftButton && repeats(m_kind) && !m_repeatTimer && isDown()) {
        m_repeatTimer = std::make_unique<QTimer>();
        // The first repeat comes after 400 ms; repeatTimerFired then shortens the interval to 100
        // ms.
        m_repeatTimer->setInterval(RepeatDelay);
        connect(m_repeatTimer.get(), &QTimer::timeout, this, [this] { repeatTimerFired(); });
        m_repeatTimer->start();
    }
}

void TCustomDBSpeedButton::mouseReleaseEvent(QMouseEvent *event)
{
    // The timer stops before the base class handles the release, so no timer click follows the
    // release.
    if (event->button() == Qt::LeftButton)
        destroyRepeatTimer();
    // Clicks once more when released over the button.
    QToolButton::mouseReleaseEvent(event);
}

void TCustomDBSpeedButton::repeatTimerFired()
{
    if (!m_repeatTimer)
        return;
    // The interval shortens even while the button is paused, so moving back onto the button
    // resumes at the fast rate.
    m_repeatTimer->setInterval(RepeatInterval);
    if (!isDown())
        return; // the pointer is off the button: paused
    // An error from a timer slot has nowhere to go. It ends the repetition, releases the button
    // and is shown through the report.
    try {
        Click();
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        destroyRepeatTimer();
        setDown(false);
        ErrorReport::show(error);
    }
}

void TCustomDBSpeedButton::destroyRepeatTimer()
{
    if (!m_repeatTimer)
        return;
    m_repeatTimer->stop();
    // The timer may be the sender of the running slot: delete it later.
    m_repeatTimer.release()->deleteLater();
}

TDBSpeedButton::TDBSpeedButton(QWidget *parent)
    : TCustomDBSpeedButton(parent)
{ }
