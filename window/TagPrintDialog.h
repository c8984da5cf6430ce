#pragma once

#include "shelf/TagBatch.h"

#include "tags/TagLayout.h"

#include <QDialog>
#include <QString>

#include <functional>
#include <optional>

class QComboBox;
class QLabel;
class QPrinter;
class QPushButton;
class QRadioButton;
class QSpinBox;
struct TagLayout;

// "列印F2": which items (the whole bill, the current item, or those changed since their
// last print, with how many wait), which layout and how many labels of the first sheet
// are used already; then "預覽" (the print preview), "列印" (the system's print dialog)
// or "存成PDF". A print or a PDF written marks its items as printed and closes the
// dialog; the preview marks nothing.
class TagPrintDialog : public QDialog
{
    Q_OBJECT
public:
    // Reads the chosen tags afresh (the window's connection, its bill and item).
    using Reader = std::function<TagBatch(TagChoice)>;
    // Marks the items of a batch as printed to a printer or file (its name).
    using Marker = std::function<void(const TagBatch &, const QString &)>;

    // all: the whole bill as it is now (for the counts); currentProduct: the item shown
    // in the window ("" when none).
    TagPrintDialog(const TagBatch &all, const QString &currentProduct, const QString &currentName,
        Reader read, Marker mark, QWidget *parent = nullptr);

    TagChoice choice() const;
    const TagLayout &layout() const;
    int offset() const;

    QRadioButton *allButton() const { return m_all; }
    QRadioButton *itemButton() const { return m_item; }
    QRadioButton *changedButton() const { return m_changed; }
    QComboBox *layoutBox() const { return m_layout; }
    QSpinBox *offsetBox() const { return m_offset; }
    QLabel *waitingLabel() const { return m_waiting; }

    // Writes the chosen tags as a PDF file and marks them printed: "" when done, else
    // what failed (nothing marked).
    QString savePdf(const QString &path);

private:
    // The chosen tags read afresh; empty (and said) when there are none.
    bool readChosen(TagBatch &batch);
    void preview();
    void print();
    // A page of the layout's outlines, crosshairs and rulers through the system's print
    // dialog, moved by the shift kept for that printer (tarn-promo tags calibrate keeps
    // one): printed on the stock, the outlines meet the labels once the shift is right.
    void printCalibration();
    void askAndSavePdf();
    // The page, margins and resolution of the chosen layout.
    void setUp(QPrinter &printer) const;
    // The tags on printer, moved by the shift kept for it and the layout (none for a
    // file or the preview).
    void paintOn(QPrinter &printer, const TagBatch &batch, TagShift shift = {});
    // The system's print dialog for a document on the layout's page: the shift kept for
    // the printer chosen and the layout (none for a file); nullopt when cancelled, or
    // (said) when the kept shift pushes the labels off the page.
    std::optional<TagShift> askPrinter(QPrinter &printer, const QString &document);
    void printed(const TagBatch &batch, const QString &where);

    QString m_billId;
    Reader m_read;
    Marker m_mark;
    QRadioButton *m_all;
    QRadioButton *m_item;
    QRadioButton *m_changed;
    QLabel *m_waiting;
    QComboBox *m_layout;
    QSpinBox *m_offset;
};
