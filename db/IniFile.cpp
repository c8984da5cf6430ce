/*
 * Holds an INI file as an ordered list of sections, each an ordered list of key/value pairs,
 * filled by load() or parse() and turned back into text by toText() for save(). Every lookup
 * (findSection, hasKey, readString, writeString) compares section names and keys without regard to
 * case, so readers and writers meet on the same entry whatever case the caller uses. Writes change
 * only memory; nothing reaches the disk until save() commits the whole text at once.
 */
#include "db/IniFile.h"

#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>

IniFile::IniFile(QString path)
    : m_path(std::move(path))
{ }

bool IniFile::load(QString *error)
{
    // Cleared before opening, so a failed load leaves no sections from an earlier one.
    m_sections.clear();
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    // Files are capped: a settings file of more than a few megabytes is not one.
    const QByteArray bytes = file.read(8 * 1024 * 1024);
    // Bytes past the cap are not read. One decode error switches the whole file to Latin-1, where
    // each byte maps to one character, so no byte is lost or replaced.
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8(bytes);
    if (utf8.hasError())
        text = QString::fromLatin1(bytes); // not UTF-8: keep every byte readable
    parse(text);
    return true;
}

void IniFile::parse(const QString &text)
{
    // Cleared here too, so calling parse() directly replaces the contents instead of merging.
    m_sections.clear();
    Section *current = nullptr;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (QString line : lines) {
        // Lines are split on "\n" only; a CRLF file leaves a "\r" at each end, dropped here.
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        // A byte-order mark can only lead the first line; removing it keeps a first section header
        // recognisable.
        if (line.startsWith(QChar(0xFEFF)))
            line.remove(0, 1);
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char(';')))
            continue;
        if (trimmed.startsWith(QLatin1Char('['))) {
            const int close = int(trimmed.indexOf(QLatin1Char(']')));
            // Without "]" the rest of the line is the name: "[Main" gives "Main", and "[Main]x"
            // also gives "Main".
            const QString name = trimmed.mid(1, close < 0 ? -1 : close - 1).trimmed();
            // A repeated header, in any case, continues the existing section instead of adding a
            // second one.
            current = findSection(name);
            if (!current) {
                m_sections.append(Section { name, {} });
                current = &m_sections.last();
            }
            continue;
        }
        // Key lines before any section header belong nowhere and are skipped.
        if (!current)
            continue;
        // Split at the first "=" of the untrimmed line, so a value may itself contain "=".
        const int eq = int(line.indexOf(QLatin1Char('=')));
        if (eq < 0)
            continue;
        const QString key = line.left(eq).trimmed();
        const QString value = line.mid(eq + 1).trimmed();
        // replaced is set when the key already exists in the section; the later duplicate line is
        // then dropped.
        bool replaced = false;
        for (auto &kv : current->values) {
            if (kv.first.compare(key, Qt::CaseInsensitive) == 0) {
                // Windows returns the first occurrence of a key.
                replaced = true;
                break;
            }
        }
        if (!replaced)
            current->values.append({ key, value });
    }
}

QString IniFile::toText() const
{
    QString out;
    for (const Section &s : m_sections) {
        // Every line ends in CRLF and every section is followed by one blank line.
        out += QLatin1Char('[') + s.name + QLatin1String("]\r\n");
        for (const auto &kv : s.values)
            out += kv.first + QLatin1Char('=') + kv.second + QLatin1String("\r\n");
        out += QLatin1String("\r\n");
    }
    return out;
}

bool IniFile::save(QString *error) const
{
    // QSaveFile writes a temporary file and replaces the target only on commit(), so a failed
    // write leaves the old file as it was.
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    // Always written as UTF-8, even when load() fell back to Latin-1.
    file.write(toText().toUtf8());
    if (!file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

const IniFile::Section *IniFile::findSection(const QString &name) const
{
    for (const Section &s : m_sections)
        if (s.name.compare(name, Qt::CaseInsensitive) == 0)
            return &s;
    return nullptr;
}

IniFile::Section *IniFile::findSection(const QString &name)
{
    // Non-const twin of the lookup above, used where the section is modified.
    for (Section &s : m_sections)
        if (s.name.compare(name, Qt::CaseInsensitive) == 0)
            return &s;
    return nullptr;
}

bool IniFile::hasSection(const QString &section) const
{
    return findSection(section) != nullptr;
}

bool IniFile::hasKey(const QString &section, const QString &key) const
{
    const Section *s = findSection(section);
    if (!s)
        return false;
    for (const auto &kv : s->values)
        if (kv.first.compare(key, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QString IniFile::readString(
    const QString &section, const QString &key, const QString &fallback) const
{
    const Section *s = findSection(section);
    if (!s)
        return fallback;
    for (const auto &kv : s->values)
        if (kv.first.compare(key, Qt::CaseInsensitive) == 0)
            return kv.second;
    return fallback;
}

int IniFile::readInteger(const QString &section, const QString &key, int fallback) const
{
    if (!hasKey(section, key))
        return fallback;
    bool ok = false;
    // Surrounding spaces are ignored; an empty value or text such as "12abc" fails toInt and
    // yields fallback.
    const int v = readString(section, key).trimmed().toInt(&ok);
    return ok ? v : fallback;
}

QList<QPair<QString, QString>> IniFile::sectionValues(const QString &section) const
{
    const Section *s = findSection(section);
    // A copy: changing it does not change the file's contents.
    return s ? s->values : QList<QPair<QString, QString>> {};
}

void IniFile::writeString(const QString &section, const QString &key, const QString &value)
{
    // A value is one line: line breaks inside it would start new keys.
    QString v = value;
    // Each break becomes one space, so "a\r\nb" is stored as "a  b".
    v.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    Section *s = findSection(section);
    // Writing to an unknown section appends it at the end, under the name as given.
    if (!s) {
        m_sections.append(Section { section, {} });
        s = &m_sections.last();
    }
    // An existing key keeps its position and its original spelling; only the value changes.
    for (auto &kv : s->values) {
        if (kv.first.compare(key, Qt::CaseInsensitive) == 0) {
            kv.second = v;
            return;
        }
    }
    s->values.append({ key, v });
}

void IniFile::writeInteger(const QString &section, const QString &key, int value)
{
    // Stored as decimal text, which readInteger reads back.
    writeString(section, key, QString::number(value));
}
