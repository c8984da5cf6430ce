#pragma once

#include "tags/TagLayout.h"

#include <QString>

class QIODevice;
struct TagBatch;

// The batch's tags as a PDF file (QPdfWriter, the Ming font embedded): the same pages
// the print dialog prints. offset labels of the first sheet are left empty.

// Writes to device (open for writing); "" when done, else what failed.
QString writeTagPdf(QIODevice &device, const TagBatch &batch, const TagLayout &layout, int offset,
    TagShift shift = {});
// Writes the file whole or not at all (an existing file is kept when anything fails);
// "" when done, else a message naming the file and what failed.
QString writeTagPdf(const QString &path, const TagBatch &batch, const TagLayout &layout, int offset,
    TagShift shift = {});
