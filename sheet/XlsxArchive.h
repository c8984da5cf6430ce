#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

struct zip;

// The ZIP archive of an XLSX file (libzip), read part by part with limits against
// hostile archives: a part whose uncompressed size, declared or counted while
// inflating, passes the limit the caller gives, or whose compression ratio passes
// maxRatio once it is past ratioFloor bytes, is refused with a message. libzip checks
// each part's CRC at its end: a corrupt part is an error too.
class XlsxArchive
{
public:
    static constexpr double maxRatio = 250; // real sheets inflate 5 to 50 times
    static constexpr qint64 ratioFloor = 16ll << 20; // small parts may compress better

    XlsxArchive() = default;
    ~XlsxArchive();
    XlsxArchive(const XlsxArchive &) = delete;
    XlsxArchive &operator=(const XlsxArchive &) = delete;

    bool open(const QString &path, QString *error);
    bool openData(const QByteArray &data, QString *error); // the bytes stay with the archive

    bool contains(const QString &part) const;
    // The declared uncompressed size of a part, -1 when missing.
    qint64 size(const QString &part) const;

    // A whole part (its name without a leading slash, case-insensitive).
    bool read(const QString &part, qint64 limit, QByteArray *data, QString *error) const;
    // A part chunk by chunk: onChunk(bytes, done, total) returns false to stop (stream()
    // then returns true).
    using ChunkCallback = std::function<bool(const QByteArray &chunk, qint64 done, qint64 total)>;
    bool stream(
        const QString &part, qint64 limit, const ChunkCallback &onChunk, QString *error) const;

private:
    bool openResult(zip *archive, int code, QString *error);

    zip *m_zip = nullptr;
    QByteArray m_data;
};
