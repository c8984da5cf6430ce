/*
 * Binds a line edit to one field of a record set, so that typing moves the record set to a
 * matching record while the unfocused edit shows the current value. TSearchFieldDataLink receives
 * the data link's notifications and passes them on through its OnDataChange and OnRowsChange
 * callbacks. TCustomSearchEdit installs both callbacks in its constructor: DataChange refreshes
 * the shown text, and rowsArrived posts another search. Text changes go to Search, which calls
 * locate and turns on waiting when nothing was found while the record set is still filling. The
 * m_showing flag keeps text the edit sets itself from being searched.
 */
#include "controls/DBSearch.h"

#include "controls/ErrorReport.h"

#include "recordset/DataSource.h"
#include "recordset/Field.h"
#include "recordset/RecordSet.h"

#include "db/DbError.h"

#include <QMetaObject>
#include <QValidator>

namespace {

// Turns the text to upper case as it is typed or set.
class UpperCaseValidator : public QValidator
{
public:
    using QValidator::QValidator;
    // Upper-cases the text in place and always accepts it, so every typed or set text reaches the
    // edit upper-cased; the cursor position is left as it is.
    State validate(QString &input, int &) const override
    {
        input = input.toUpper();
        return Acceptable;
    }
};

// Gives the name the field-not-found error uses: the object name when it is set, otherwise the
// widget's class name, and an empty string for a null control.
QString controlName(const QWidget *control)
{
    if (!control)
        return {};
    if (!control->objectName().isEmpty())
        return control->objectName();
    return QString::fromLatin1(control->metaObject()->className());
}

} // namespace

TSearchFieldDataLink::TSearchFieldDataLink(QWidget *control)
    : m_control(control)
{ }

void TSearchFieldDataLink::checkField(DataSource *source, const QString &name) const
{
    // With no source, an empty name, no record set or a closed one, any name passes; field() then
    // returns null until a field of that name exists.
    if (!source || name.isEmpty())
        return;
    const RecordSet *dataSet = source->dataSet();
    if (!dataSet || !dataSet->active() || dataSet->findField(name))
        return;
    throw DbError(QStringLiteral("%1: Field '%2' not found").arg(controlName(m_control), name));
}

void TSearchFieldDataLink::setFieldName(const QString &name)
{
    if (name == m_fieldName)
        return;
    // Checked before storing, so a throw leaves the earlier name bound.
    checkField(dataSource(), name);
    m_fieldName = name;
    changed();
}

void TSearchFieldDataLink::setSource(DataSource *source)
{
    if (source == dataSource())
        return;
    // The current name is checked against the new source's record set, so switching to a source
    // that lacks the field throws and keeps the old source.
    checkField(source, m_fieldName);
    setDataSource(source); // notifies activeChanged()
}

Field *TSearchFieldDataLink::field() const
{
    // An empty name or an inactive link gives null without touching the record set.
    if (m_fieldName.isEmpty() || !active())
        return nullptr;
    return dataSet()->findField(m_fieldName);
}

bool TSearchFieldDataLink::canModify() const
{
    const Field *f = field();
    // Both the field and the whole record set must allow changes; an unbound field or a closed
    // record set gives false.
    return f && !f->readOnly() && dataSet()->canModify();
}

void TSearchFieldDataLink::changed()
{
    // The callbacks may be empty, for example after the edit's destructor cleared them, so each is
    // tested before it is called.
    if (OnDataChange)
        OnDataChange();
}

void TSearchFieldDataLink::activeChanged()
{
    changed();
}

void TSearchFieldDataLink::editingChanged()
{
    changed();
}

void TSearchFieldDataLink::dataSetChanged()
{
    changed();
    if (OnRowsChange)
        OnRowsChange();
}

void TSearchFieldDataLink::dataSetScrolled()
{
    changed();
}

void TSearchFieldDataLink::recordChanged(Field *field)
{
    // A null field means the whole record changed; otherwise only the bound field counts, with
    // names compared regardless of case, so 'name' matches 'NAME'.
    if (!field || field->fieldName().compare(m_fieldName, Qt::CaseInsensitive) == 0)
        changed();
}

TCustomSearchEdit::TCustomSearchEdit(QWidget *parent)
    : QLineEdit(parent)
    , m_link(new TSearchFieldDataLink(this))
{
    // StrongFocus lets both Tab and a click give the edit the focus, and Search works only with
    // the focus.
    setFocusPolicy(Qt::StrongFocus);
    // Notifications come from inside record-set operations: report errors here.
    m_link->OnDataChange = [this] { ErrorReport::guard([this] { DataChange(); }); };
    // Not guarded here, because rowsArrived only posts a later call, and that call runs its own
    // guard.
    m_link->OnRowsChange = [this] { rowsArrived(); };
    // textChanged fires for typed and programmatic text alike; Search filters out programmatic
    // text through m_showing and the focus test.
    connect(this, &QLineEdit::textChanged, this,
        [this](const QString &text) { ErrorReport::guard([&] { Search(text); }); });
}

TCustomSearchEdit::~TCustomSearchEdit()
{
    // The callbacks are cleared before the delete, so nothing the link triggers from here on
    // reaches this edit.
    m_link->OnDataChange = nullptr;
    m_link->OnRowsChange = nullptr;
    delete m_link;
}

void TCustomSearchEdit::setDataSource(DataSource *source)
{
    m_link->setSource(source);
    // DataChange is called directly too, because setSource returns early without any notification
    // when the source is unchanged; a throw from setSource skips it.
    DataChange();
}

DataSource *TCustomSearchEdit::dataSource() const
{
    return m_link->dataSource();
}

void TCustomSearchEdit::setDataField(const QString &fieldName)
{
    m_link->setFieldName(fieldName);
}

QString TCustomSearchEdit::dataField() const
{
    return m_link->fieldName();
}

Field *TCustomSearchEdit::field() const
{
    return m_link->field();
}

void TCustomSearchEdit::DataChange()
{
    const Field *f = m_link->field();
    // With the focus and a bound field, the text is the user's search and is not overwritten;
    // without a field, the text is cleared even when the edit has the focus.
    if (f && hasFocus())
        return; // the user's text stays while the user types
    // Text the edit sets itself never searches.
    const bool was = m_showing;
    m_showing = true;
    if (!f) {
        setText(QString());
    } else {
        // An editable field shows its plain string, and a read-only one shows its display text.
        setText(m_link->canModify() ? f->asString() : f->displayText());
        // The text is selected so that typing after focusing replaces the whole shown value.
        selectAll();
    }
    m_showing = was;
}

void TCustomSearchEdit::Search(const QString &text)
{
    if (m_showing || !hasFocus())
        return; // the edit showing the current value never searches
    RecordSet *dataSet = m_link->dataSet();
    if (!dataSet || m_link->fieldName().isEmpty()) {
        // Clears any waiting, so an edit with nothing to search never stays grey.
        setWaiting(false);
        return; // nothing to search
    }
    const bool found = dataSet->locate(m_link->fieldName(), text, m_searchOptions);
    // Waiting is on only when nothing matched and more rows may still come. For example, 'AB' not
    // found while filling turns waiting on, and each later batch of rows retries the search
    // through rowsArrived until a match is found or filling ends.
    setWaiting(!found && dataSet->filling());
}

void TCustomSearchEdit::searchAgain()
{
    // An unfocused edit shows the current value, so there is nothing to search for.
    if (hasFocus())
        Search(text());
}

void TCustomSearchEdit::focusOutEvent(QFocusEvent *event)
{
    setWaiting(false); // the edit shows the current value again
    QLineEdit::focusOutEvent(event);
}

void TCustomSearchEdit::rowsArrived()
{
    // At most one retry is queued at a time; rows that arrive while one is pending need no other,
    // because the retry searches all the rows there are by then.
    if (!m_waiting || m_retryPosted)
        return;
    // Not inside the record set's notification: the grids take the new rows first.
    m_retryPosted = true;
    // With this edit as the context object, the queued call is dropped if the edit is deleted
    // first.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared first, so rows that arrive during this search can post the next retry.
            m_retryPosted = false;
            // The wait may have ended (focus lost, a match) between posting and running.
            if (m_waiting)
                ErrorReport::guard([this] { searchAgain(); });
        },
        Qt::QueuedConnection);
}

void TCustomSearchEdit::setWaiting(bool on)
{
    // Equal states return early, so m_textColor keeps the colour from before the first turn to
    // grey.
    if (on == m_waiting)
        return;
    m_waiting = on;
    // The text grey while it waits for rows still to come.
    QPalette p = palette();
    // The colour is saved only on the way into waiting, and leaving restores it.
    if (on)
        m_textColor = p.color(QPalette::Text);
    p.setColor(QPalette::Text, on ? QColor(128, 128, 128) : m_textColor);
    setPalette(p);
    setToolTip(on ? QStringLiteral("尚未找到, 等其餘資料載入..") : QString());
    emit waitingChanged(on);
}

TSearchEdit::TSearchEdit(QWidget *parent)
    : TCustomSearchEdit(parent)
{ }

void TSearchEdit::setUpperCase(bool on)
{
    if (on == m_upperCase)
        return;
    m_upperCase = on;
    if (on) {
        m_upperCaseValidator = new UpperCaseValidator(this);
        setValidator(m_upperCaseValidator);
    } else {
        // The validator is removed only while it is still the edit's own, so a validator set by
        // other code stays.
        if (validator() == m_upperCaseValidator)
            setValidator(nullptr);
        delete m_upperCaseValidator;
    }
    // The validator acts only on later input, so existing text is upper-cased here; the comparison
    // avoids a needless textChanged.
    if (on && text() != text().toUpper())
        setText(text().toUpper()); // the current text too
}
