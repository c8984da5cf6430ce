/*
 * Wraps a libzip archive, opened from a path or from bytes kept in m_data, and hands out its parts
 * whole or in 64 KiB chunks. Both ways of opening end in openResult, which either keeps the
 * archive or turns libzip's error code into a message. read() is stream() with a callback that
 * appends each chunk, so both apply the same limits: the declared size is checked before
 * inflating, and the counted size is checked after every chunk.
 */
#include "sheet/XlsxArchive.h"

#include <QFile>

#include <zip.h>

namespace {

QString zipMessage(int code)
{
    zip_error_t e;
    zip_error_init_with_code(&e, code);
    const QString text = QString::fromUtf8(zip_error_strerror(&e));
    zip_error_fini(&e);
    return text;
}

QString corrupt(const QString &detail)
{
    return QStringLiteral(
        "試算表檔案損毀或不完整 (the spreadsheet file is corrupt or truncated): %1")
        .arg(detail);
}

} // namespace

// zip_discard closes the archive without writing anything back.
XlsxArchive::~XlsxArchive()
{
    if (m_zip)
        zip_discard(m_zip);
}

bool XlsxArchive::openResult(zip *archive, int code, QString *error)
{
    if (archive) {
        m_zip = archive;
        return true;
    }
    // ZIP_ER_NOZIP means the bytes are not a ZIP at all. Open, read and not-found errors are
    // reported as the file being unopenable, and every other code as corruption.
    if (code == ZIP_ER_NOZIP)
        *error = QStringLiteral("不是試算表檔案 (not a spreadsheet file)");
    else if (code == ZIP_ER_OPEN || code == ZIP_ER_READ || code == ZIP_ER_NOENT)
        *error = QStringLiteral("無法開啟檔案 (cannot open the file): %1").arg(zipMessage(code));
    else
        *error = corrupt(zipMessage(code));
    return false;
}

bool XlsxArchive::open(const QString &path, QString *error)
{
    int code = 0;
    // ZIP_CHECKCONS makes libzip check the archive's consistency when opening it.
    zip *archive = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
    return openResult(archive, code, error);
}

bool XlsxArchive::openData(const QByteArray &data, QString *error)
{
    // The buffer source points into m_data without copying, and its 0 argument means libzip never
    // frees it. The bytes must therefore live as long as the archive, which keeping them in a
    // member ensures.
    m_data = data;
    zip_error_t e;
    zip_error_init(&e);
    zip_source_t *source
        = zip_source_buffer_create(m_data.constData(), size_t(m_data.size()), 0, &e);
    if (!source) {
        zip_error_fini(&e);
        *error = corrupt(QStringLiteral("out of memory"));
        return false;
    }
    zip *archive = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &e);
    const int code = zip_error_code_zip(&e);
    zip_error_fini(&e);
    // When opening fails the source is still ours to free. On success the archive owns it, and
    // zip_discard frees it.
    if (!archive)
        zip_source_free(source);
    return openResult(archive, code, error);
}

bool XlsxArchive::contains(const QString &part) const
{
    return size(part) >= 0;
}

qint64 XlsxArchive::size(const QString &part) const
{
    zip_stat_t st;
    zip_stat_init(&st);
    // A part whose size libzip cannot tell counts as missing, so contains() is false for it too.
    if (!m_zip || zip_stat(m_zip, part.toUtf8().constData(), ZIP_FL_NOCASE, &st) != 0
        || !(st.valid & ZIP_STAT_SIZE))
        return -1;
    return qint64(st.size);
}

bool XlsxArchive::read(const QString &part, qint64 limit, QByteArray *data, QString *error) const
{
    data->clear();
    return stream(
        part, limit,
        [data](const QByteArray &chunk, qint64, qint64) {
            data->append(chunk);
            return true;
        },
        error);
}

bool XlsxArchive::stream(
    const QString &part, qint64 limit, const ChunkCallback &onChunk, QString *error) const
{
    zip_stat_t st;
    zip_stat_init(&st);
    const QByteArray name = part.toUtf8();
    if (!m_zip || zip_stat(m_zip, name.constData(), ZIP_FL_NOCASE, &st) != 0) {
        *error = corrupt(QStringLiteral("%1 is missing").arg(part));
        return false;
    }
    // -1 marks a size that the archive does not give.
    const qint64 declared = (st.valid & ZIP_STAT_SIZE) ? qint64(st.size) : -1;
    const qint64 compressed = (st.valid & ZIP_STAT_COMP_SIZE) ? qint64(st.comp_size) : -1;
    // Example with a limit above 30 MiB: a part inflating to 30 MiB from 100 KiB (about 307 times)
    // is refused, while a 1 MiB part from 1 KiB (1024 times) passes because it is under
    // ratioFloor. An unknown compressed size turns the ratio test off.
    const auto tooBig = [&](qint64 inflated) {
        if (inflated > limit)
            return true;
        return inflated > ratioFloor && compressed >= 0
            && double(inflated) > maxRatio * double(qMax<qint64>(compressed, 1));
    };
    const auto refuse = [&] {
        *error = QStringLiteral("試算表的 %1 解壓縮後過大, 拒絕讀取 (%1 inflates past %2 MiB or "
                                "%3 times its size: refused as a zip bomb)")
                     .arg(part)
                     .arg(limit >> 20)
                     .arg(maxRatio);
        return false;
    };
    // A part with no declared size is refused outright, so every part that is read has a known
    // total for progress.
    if (declared < 0 || tooBig(declared))
        return refuse();
    zip_file_t *file = zip_fopen(m_zip, name.constData(), ZIP_FL_NOCASE);
    if (!file) {
        *error = corrupt(QString::fromUtf8(zip_strerror(m_zip)));
        return false;
    }
    QByteArray chunk(1 << 16, Qt::Uninitialized);
    qint64 done = 0;
    bool ok = true;
    for (;;) {
        const zip_int64_t n = zip_fread(file, chunk.data(), zip_uint64_t(chunk.size()));
        if (n < 0) {
            *error = corrupt(QString::fromUtf8(zip_error_strerror(zip_file_get_error(file))));
            ok = false;
            break;
        }
        if (n == 0)
            break;
        done += n;
        // Inflating past the declared size is refused even under the limit, so a small declared
        // size cannot let a large part through the first check.
        if (tooBig(done) || done > declared) {
            ok = refuse();
            break;
        }
        // When onChunk returns false the reading stops but ok stays true.
        if (!onChunk(QByteArray(chunk.constData(), n), done, declared))
            break;
    }
    zip_fclose(file);
    return ok;
}
