#pragma once

#include "formatsettings.h"
#include "pagemodel.h"
#include "textmetrics.h"

#include <QList>
#include <QPointF>
#include <QString>
#include <array>
#include <memory>
#include <vector>

class QIODevice;
class QPainter;
class QPdfWriter;
class QPrinter;
class QTemporaryFile;

namespace norva {
class OutputFile;
}

namespace norva::engine {

// Paints pages of the page model. The same painting serves the screen, the
// printer and PDF files: fills and images first, then outlines and lines,
// then the texts, each font's glyphs in one batch.
class PageRenderer
{
public:
    explicit PageRenderer(std::shared_ptr<const PageResources> resources = {});

    void setResources(std::shared_ptr<const PageResources> resources);
    const std::shared_ptr<const PageResources>& resources() const { return m_resources; }

    // Paints the page with the paper's top-left corner at the painter's
    // origin, `pixelsPerMm` painter units to the millimetre.
    void paint(QPainter& painter, const Page& page, double pixelsPerMm);

    // The width a text run takes when painted, units.
    double textWidth(const TextRun& run);

private:
    FontFace& face(quint16 index);

    // The glyphs of one font on the page being painted.
    struct TextBatch
    {
        quint16 font = 0;
        QList<quint32> glyphs;
        QList<QPointF> positions;
    };

    std::shared_ptr<const PageResources> m_resources;
    FontCache m_fonts;
    std::vector<FontFace*> m_faces;
    std::vector<TextBatch> m_texts;
};

// The device page layout for a report's pages (paper and orientation, no
// margins) and full-page painting: set before a print dialog so that it
// offers the report's paper.
void preparePrinter(QPrinter& printer, const PageSetup& setup);

// Prints pages `first` to `last` (from 1; 0 for the last page) of a finished
// run on a prepared printer. Raises std::runtime_error when the printer
// cannot start.
void printPages(const PageStore& pages, QPrinter& printer, int first = 1, int last = 0);

// Writes pages to a PDF document as they come, fonts embedded; finish() ends
// the document. Two threads paint and compress the pages, one every other
// page, while the caller lays out the next ones; at most a few pages wait
// for each. The second thread writes its pages to a scratch file (made in
// the target's folder and unlinked at once), which finish() appends to the
// document as an update that puts the pages in order. A failure of the
// document (it cannot start, a painting error) is raised by a later
// addPage() or by finish().
class PdfPageSink : public PageSink
{
public:
    // Writes the file through OutputFile: it replaces an existing file only
    // when finish() ends a document of at least one page; a failure throws
    // OutputError with the system's reason and leaves the file as it was.
    PdfPageSink(const QString& fileName, const QString& title);
    // Writes to an open device (not owned); the caller checks and closes it
    // after finish(). The scratch file goes to `scratchFolder` (by default
    // the system's temporary folder).
    PdfPageSink(QIODevice* device, const QString& title, const QString& scratchFolder = {});
    // Without finish(), the document is abandoned.
    ~PdfPageSink() override;
    PdfPageSink(const PdfPageSink&) = delete;
    PdfPageSink& operator=(const PdfPageSink&) = delete;

    void addPage(Page&& page, const std::shared_ptr<const PageResources>& resources) override;
    // Ends the document once every page is written; returns the number of
    // pages.
    int finish();
    // Pages handed over so far.
    int pageCount() const { return m_pages; }

private:
    class Writer;
    class TailTap;

    [[noreturn]] void failOutput(const QString& reason) const;

    std::unique_ptr<OutputFile> m_out;
    QIODevice* m_device = nullptr;
    QString m_title;
    QString m_target;
    QString m_scratchFolder;
    std::unique_ptr<TailTap> m_tap;
    std::unique_ptr<QTemporaryFile> m_scratch;
    std::array<std::unique_ptr<Writer>, 2> m_writers;
    std::vector<bool> m_fromSecond; // per page: painted by the second writer
    int m_pages = 0;
};

// Writes the pages of a finished run to a PDF file, fonts embedded. The file
// goes through OutputFile: a failure throws OutputError with the system's
// reason and leaves an existing file as it was.
void writePdf(const PageStore& pages, const QString& fileName, const QString& title = {});

// Runs the report over its data source and writes each page to a PDF file as
// soon as it is laid out, so that memory does not grow with the number of
// pages. Returns the number of pages. Written through OutputFile as writePdf.
int exportPdf(Report& report, const QString& fileName,
              const FormatSettings& settings = FormatSettings::current());

} // namespace norva::engine
