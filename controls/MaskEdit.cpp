/*
 * Implements a masked line edit. setEditMask parses the mask into one Position per character, and
 * m_chars holds the value with spaces for unfilled places and the literals in place. Every key
 * that changes text, and every paste, cut and input-method commit, goes through typeChar,
 * backspace, deleteForward or blankSelection; these edit m_chars and redraw it through display,
 * which shows the blank character for unfilled places. text() and setText() convert between
 * m_chars and the stored form, with or without literals. m_before holds the value Escape restores,
 * and leaving an incomplete, modified edit takes the focus back with a message.
 */
#include "controls/MaskEdit.h"

#include "controls/ErrorReport.h"
#include "controls/Prompter.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>

TMaskEdit::TMaskEdit(QWidget *parent)
    : QLineEdit(parent)
{
    setAcceptDrops(false);
    setDragEnabled(false);
    // Default mask: four required digits, then two groups of two optional digits, separated by
    // literal slashes; the literals are kept in text(), and '_' is shown for blanks.
    setEditMask(QStringLiteral("!0000/99/99;1;_"));
}

QString TMaskEdit::invalidInputMessage()
{
    return QStringLiteral("Invalid input value.  Use escape key to abandon changes");
}

void TMaskEdit::setEditMask(const QString &mask)
{
    m_mask = mask;
    m_positions.clear();
    // Defaults for a mask with no fields: literals are kept, and '_' is the blank.
    m_saveLiterals = true;
    m_blank = QLatin1Char('_');

    // The form, then the optional fields after unescaped ';'.
    QString form;
    QStringList fields;
    bool escaped = false;
    for (QChar c : mask) {
        // An escaped ';' stays part of the form; every other ';' starts a new field.
        if (!escaped && c == QLatin1Char(';')) {
            fields.append(QString());
            continue;
        }
        // A backslash escapes only the next character, so after two backslashes in a row a ';' is
        // unescaped again.
        escaped = !escaped && c == QLatin1Char('\\');
        if (fields.isEmpty())
            form.append(c);
        else
            fields.last().append(c);
    }
    if (!fields.isEmpty())
        m_saveLiterals = fields.at(0).trimmed() != QLatin1String("0");
    // The blank character is the first character of the second field.
    if (fields.size() > 1 && !fields.at(1).isEmpty())
        m_blank = fields.at(1).at(0);

    // The case setting carries forward to every position after it, until a new case sign.
    Case letterCase = Case::Keep;
    for (qsizetype i = 0; i < form.size(); ++i) {
        const QChar c = form.at(i);
        Position p;
        p.letterCase = letterCase;
        switch (c.unicode()) {
        case '!':
            continue;
        case '>':
            letterCase = Case::Upper;
            continue;
        case '<':
            // '<>' ends case conversion; a lone '<' lowers the positions that follow.
            if (i + 1 < form.size() && form.at(i + 1) == QLatin1Char('>')) {
                ++i;
                letterCase = Case::Keep;
            } else {
                letterCase = Case::Lower;
            }
            continue;
        case '\\':
            // A trailing backslash adds no position.
            if (++i >= form.size())
                continue;
            p.literal = form.at(i);
            break;
        case '0':
            p.accepts = Accepts::Digit;
            p.required = true;
            break;
        case '9':
            p.accepts = Accepts::Digit;
            break;
        case '#':
            p.accepts = Accepts::DigitOrSign;
            break;
        case 'L':
            p.accepts = Accepts::Letter;
            p.required = true;
            break;
        case 'l':
            p.accepts = Accepts::Letter;
            break;
        case 'A':
            p.accepts = Accepts::LetterOrDigit;
            p.required = true;
            break;
        case 'a':
            p.accepts = Accepts::LetterOrDigit;
            break;
        case 'C':
            p.accepts = Accepts::Any;
            p.required = true;
            break;
        case 'c':
            p.accepts = Accepts::Any;
            break;
        // Any other character is a literal shown and kept as it is.
        default:
            p.literal = c;
            break;
        }
        m_positions.append(p);
    }
    m_chars.clear();
    for (const Position &p : std::as_const(m_positions))
        m_chars.append(p.accepts == Accepts::Literal ? p.literal : QLatin1Char(' '));
    // One character per position, and a limit of at least 1 even for an empty mask.
    setMaxLength(qMax(1, int(m_positions.size())));
    // The value Escape restores is taken from the new, empty form.
    m_before = text();
    display(0);
    setModified(false);
}

bool TMaskEdit::fits(int pos, QChar c) const
{
    switch (m_positions.at(pos).accepts) {
    case Accepts::Literal:
        return false;
    case Accepts::Digit:
        return c.isDigit();
    case Accepts::DigitOrSign:
        return c.isDigit() || c == QLatin1Char('+') || c == QLatin1Char('-');
    case Accepts::Letter:
        return c.isLetter();
    case Accepts::LetterOrDigit:
        return c.isLetterOrNumber();
    case Accepts::Any:
        // Any printable character except space, because a space marks an unfilled place.
        return c.isPrint() && c != QLatin1Char(' ');
    }
    return false;
}

QChar TMaskEdit::converted(int pos, QChar c) const
{
    switch (m_positions.at(pos).letterCase) {
    case Case::Upper:
        return c.toUpper();
    case Case::Lower:
        return c.toLower();
    case Case::Keep:
        break;
    }
    return c;
}

int TMaskEdit::nextEditable(int pos) const
{
    const int n = int(m_positions.size());
    while (pos < n && isLiteral(pos))
        ++pos;
    // Returns n when no editable position remains.
    return qMin(pos, n);
}

QString TMaskEdit::text() const
{
    if (m_saveLiterals)
        return m_chars;
    QString result;
    for (int i = 0; i < m_positions.size(); ++i) {
        // Without literals, '1234/56/78' is returned as '12345678'.
        if (!isLiteral(i))
            result.append(m_chars.at(i));
    }
    return result;
}

void TMaskEdit::setText(const QString &text)
{
    // text is read in stored form: with literals kept, each literal uses one character of text;
    // otherwise only editable places use one. For example, '12345678' with literals dropped fills
    // '1234/56/78'.
    qsizetype from = 0;
    for (int i = 0; i < m_positions.size(); ++i) {
        if (isLiteral(i)) {
            if (m_saveLiterals)
                ++from;
            continue;
        }
        const QChar c = from < text.size() ? text.at(from) : QLatin1Char(' ');
        ++from;
        // A character that does not fit, or text that runs out, leaves the place blank instead of
        // failing.
        m_chars[i] = fits(i, c) ? converted(i, c) : QLatin1Char(' ');
    }
    // The value just set becomes the one Escape restores, and the edit counts as unmodified.
    m_before = this->text();
    display(0);
    setModified(false);
}

bool TMaskEdit::isComplete() const
{
    return firstMissingPosition() < 0;
}

int TMaskEdit::firstMissingPosition() const
{
    for (int i = 0; i < m_positions.size(); ++i) {
        // Optional places may stay blank; only a required blank counts as missing.
        if (m_positions.at(i).required && m_chars.at(i) == QLatin1Char(' '))
            return i;
    }
    return -1;
}

void TMaskEdit::display(int cursor)
{
    // Only the shown copy uses the blank character; m_chars keeps spaces.
    QString shown = m_chars;
    for (int i = 0; i < m_positions.size(); ++i) {
        if (!isLiteral(i) && shown.at(i) == QLatin1Char(' '))
            shown[i] = m_blank;
    }
    // QLineEdit::setText clears the modified flag, so the flag is saved and restored around it.
    const bool wasModified = isModified();
    QLineEdit::setText(shown);
    setModified(wasModified);
    setCursorPosition(cursor);
}

void TMaskEdit::changed(int cursor)
{
    display(cursor);
    setModified(true);
}

bool TMaskEdit::typeChar(QChar c)
{
    const int n = int(m_positions.size());
    // A selection is blanked first, and typing then starts at its start.
    int pos = hasSelectedText() ? selectionStart() : cursorPosition();
    if (hasSelectedText())
        blankSelection();
    const int target = nextEditable(pos);
    // A space always fits and blanks the place; typing 'a' at an upper-case letter place stores
    // 'A'.
    if (target < n && (c == QLatin1Char(' ') || fits(target, c))) {
        m_chars[target] = c == QLatin1Char(' ') ? c : converted(target, c);
        // The cursor skips any literals to the next editable place.
        changed(nextEditable(target + 1));
        return true;
    }
    // A literal typed right after the cursor has skipped it changes nothing; typed
    // before it, it moves the cursor past it.
    if (pos > 0 && isLiteral(pos - 1) && m_chars.at(pos - 1) == c)
        return true;
    for (int i = pos; i < n; ++i) {
        if (isLiteral(i) && m_chars.at(i) == c) {
            setCursorPosition(nextEditable(i + 1));
            return true;
        }
    }
    // Nothing fitted; the caller decides what follows, and paste stops there.
    return false;
}

void TMaskEdit::blankSelection()
{
    const int start = selectionStart();
    const int end = start + int(selectedText().size());
    for (int i = start; i < end && i < m_positions.size(); ++i) {
        if (!isLiteral(i))
            m_chars[i] = QLatin1Char(' ');
    }
    changed(start);
}

void TMaskEdit::backspace()
{
    if (hasSelectedText()) {
        blankSelection();
        return;
    }
    int pos = cursorPosition() - 1;
    // Backspace skips literals backwards, blanks the editable place before them and leaves the
    // cursor there.
    while (pos >= 0 && isLiteral(pos))
        --pos;
    if (pos < 0)
        return;
    m_chars[pos] = QLatin1Char(' ');
    changed(pos);
}

void TMaskEdit::deleteForward()
{
    if (hasSelectedText()) {
        blankSelection();
        return;
    }
    const int pos = nextEditable(cursorPosition());
    if (pos >= m_positions.size())
        return;
    m_chars[pos] = QLatin1Char(' ');
    changed(pos);
}

void TMaskEdit::paste()
{
    const QString pasted = QApplication::clipboard()->text();
    for (QChar c : pasted) {
        // Pasting stops at the first character that neither fits nor is whitespace; whitespace
        // that does not fit is skipped.
        if (!typeChar(c) && !c.isSpace())
            break;
    }
}

void TMaskEdit::cut()
{
    if (!hasSelectedText())
        return;
    QApplication::clipboard()->setText(selectedText());
    blankSelection();
}

void TMaskEdit::undoChange()
{
    // Restores m_before through setText, which also clears the modified flag.
    setText(m_before);
    selectAll();
}

void TMaskEdit::keyPressEvent(QKeyEvent *event)
{
    if (isReadOnly()) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        // An unmodified edit ignores Escape, so the key passes on to the parent, for example a
        // dialog.
        if (!isModified()) {
            event->ignore();
            return;
        }
        undoChange();
        event->accept();
        return;
    }
    // Every key that changes text is handled here; the others (moving the cursor,
    // selecting, copying) are QLineEdit's.
    if (event == QKeySequence::Paste) {
        paste();
    } else if (event == QKeySequence::Cut) {
        cut();
    } else if (event == QKeySequence::Undo || event == QKeySequence::Redo
        || event == QKeySequence::DeleteEndOfLine || event == QKeySequence::DeleteStartOfWord
        || event == QKeySequence::DeleteEndOfWord || event == QKeySequence::DeleteCompleteLine) {
        // Whole-word and history edits do not fit a fixed form.
    } else if (event->key() == Qt::Key_Backspace) {
        backspace();
    } else if (event->key() == Qt::Key_Delete) {
        deleteForward();
    } else if (!event->text().isEmpty() && event->text().at(0).isPrint()
        && !(event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier))) {
        // Each character is typed separately, and characters that fit nowhere are dropped.
        for (QChar c : event->text())
            typeChar(c);
    } else {
        QLineEdit::keyPressEvent(event);
        return;
    }
    event->accept();
}

void TMaskEdit::inputMethodEvent(QInputMethodEvent *event)
{
    // Only the committed string is used; preedit text is never shown.
    for (QChar c : event->commitString())
        typeChar(c);
    event->accept();
}

void TMaskEdit::contextMenuEvent(QContextMenuEvent *event)
{
    // Builds its own menu, because the standard menu's cut and paste would call QLineEdit's
    // versions and get past the mask.
    QMenu menu(this);
    QAction *cutAction = menu.addAction(tr("Cu&t"), this, [this] { cut(); });
    cutAction->setEnabled(hasSelectedText() && !isReadOnly());
    QAction *copyAction = menu.addAction(tr("&Copy"), this, [this] { copy(); });
    copyAction->setEnabled(hasSelectedText());
    QAction *pasteAction = menu.addAction(tr("&Paste"), this, [this] { paste(); });
    pasteAction->setEnabled(!isReadOnly());
    menu.addSeparator();
    menu.addAction(tr("Select All"), this, [this] { selectAll(); });
    menu.exec(event->globalPos());
}

void TMaskEdit::focusInEvent(QFocusEvent *event)
{
    // A modified edit keeps its change's starting value; only an unmodified one takes a fresh
    // value.
    if (!isModified())
        m_before = text();
    QLineEdit::focusInEvent(event);
}

void TMaskEdit::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event);
    // Switching to another window, a menu or a message box is not leaving the box.
    const Qt::FocusReason reason = event->reason();
    if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason
        || reason == Qt::MenuBarFocusReason)
        return;
    // m_checking stops the re-entry that happens when the message box takes the focus away again.
    if (m_checking || !isModified() || isComplete() || !isEnabled() || !isVisible())
        return;
    m_checking = true;
    setFocus(Qt::OtherFocusReason);
    setCursorPosition(firstMissingPosition());
    // Guarded, so an error from the prompter cannot leave the event handler.
    ErrorReport::guard([] { Prompter::current().message(invalidInputMessage()); });
    m_checking = false;
}
