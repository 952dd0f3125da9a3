#pragma once

#include "pagemodel.h"

#include <QWidget>
#include <memory>

class QLineEdit;
class QListView;
class QPrinter;
class QScrollBar;
class QSplitter;
class QTimer;
class QTreeView;

namespace norva {

namespace engine {
class PageRenderer;
class Paginator;
class Report;
} // namespace engine

class PageOutlineModel;
class PageThumbnailModel;
class PageViewerArea;

// The report page viewer: shows one page of a report at a time, zoomed to the
// page width, the whole page or a percentage, with vertical and horizontal
// scroll bars over the page; beside it an outline with a node per page above
// the page thumbnails (both mark the page shown and scroll to it, however the
// page was reached; a click on either shows its page), and a text search
// over the pages (Ctrl+F, then Enter or F3 for the next match).
//
// generate() runs the report: the first page shows as soon as it is laid
// out, and the rest is laid out between events, so the window stays usable
// while a long report grows. Going to a page that is not laid out yet lays
// out the report up to it.
class PageViewer : public QWidget
{
    Q_OBJECT
public:
    enum class ZoomSetting
    {
        PageWidth,
        WholePage,
        Percentage
    };

    explicit PageViewer(QWidget* parent = nullptr);
    ~PageViewer() override;

    // The report to show; not owned. Pages are dropped until generate().
    void setReport(engine::Report* report);
    engine::Report* report() const { return m_report; }

    // Runs the report again from the start. Errors of the report (its data
    // or its handlers) propagate from the first page; later ones go to the
    // module's error handling and stop the run.
    void generate();
    bool isGenerating() const;
    // Lays out every page that is still missing.
    void finishGeneration();
    // Pages laid out so far.
    const engine::PageStore& pages() const { return m_store; }
    int pageCount() const { return m_store.pageCount(); }

    // The page shown, from 1; 0 before there is one.
    int absolutePageNo() const { return m_current + 1; }
    // A page number outside the report shows its first or last page.
    void gotoPage(int absolutePageNo);
    void firstPage();
    void priorPage();
    void nextPage();
    void lastPage();

    ZoomSetting zoomSetting() const { return m_zoomSetting; }
    void setZoomSetting(ZoomSetting setting);
    int zoomPercentage() const { return m_zoomPercentage; }
    // Also makes the zoom setting Percentage.
    void setZoomPercentage(int percentage);
    // Screen pixels to the millimetre at the current zoom.
    double pixelsPerMm() const;

    // The scroll bars of the page area and the height of the area that
    // shows the page.
    QScrollBar* verticalScrollBar() const;
    QScrollBar* horizontalScrollBar() const;
    int visibleHeight() const;
    QWidget* pageArea() const;

    QString statusText() const { return m_status; }

    // Prints the report shown, after the print dialog (page range allowed),
    // or without it. False when the dialog was cancelled.
    bool print(bool showDialog = true);
    // The printer print() uses; its settings last as long as the viewer.
    QPrinter* printer();

    bool thumbnailsVisible() const;
    void setThumbnailsVisible(bool visible);
    QListView* thumbnails() const { return m_thumbnails; }
    bool outlineVisible() const;
    void setOutlineVisible(bool visible);
    QTreeView* outline() const { return m_outline; }

    // Looks for the text (ignoring case) from the match shown, or the top
    // of the page shown, forwards or backwards through the pages; shows and
    // marks the run where it is found. False when it is not found.
    bool findText(const QString& text, bool forward = true);
    // The text run marked by the last search on the page shown, or -1.
    int highlightedRun() const;
    void showFindBar();
    QLineEdit* findField() const { return m_findField; }

Q_SIGNALS:
    void pageChanged(int absolutePageNo);
    void statusChanged(const QString& text);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    friend class PageViewerArea;
    void generateSome();
    void pagesArrived();
    void showPage(int index);
    void updateStatus();
    void setStatus(const QString& text);
    void paintPage(QPainter& painter, const QRect& pageRect);
    QSizeF pageSizeMm() const;
    void ensurePage(int index);
    // Marks the page shown in the outline and the thumbnails and scrolls
    // both to it.
    void followPage();
    void updateSidePanel();

    engine::Report* m_report = nullptr;
    engine::PageStore m_store;
    std::unique_ptr<engine::Paginator> m_paginator;
    std::unique_ptr<engine::PageRenderer> m_renderer;
    std::unique_ptr<QPrinter> m_printer;
    QTimer* m_timer;
    int m_current = -1;
    std::unique_ptr<engine::Page> m_page; // m_current, decoded
    ZoomSetting m_zoomSetting = ZoomSetting::PageWidth;
    int m_zoomPercentage = 100;
    QString m_status;
    bool m_failed = false;

    QSplitter* m_splitter;
    QSplitter* m_side;
    PageViewerArea* m_area;
    QTreeView* m_outline;
    PageOutlineModel* m_outlineModel;
    QListView* m_thumbnails;
    PageThumbnailModel* m_thumbnailModel;
    // The viewer itself moves the outline's and thumbnails' current row.
    bool m_following = false;
    QWidget* m_findBar;
    QLineEdit* m_findField;
    int m_matchPage = -1;
    int m_matchRun = -1;
};

// Runs the report and prints it after the print dialog, as a report window's
// print button does. False when the dialog was cancelled. `printer` (kept by
// the caller, for its settings) may be null.
bool printReport(engine::Report& report, QWidget* parent, QPrinter* printer = nullptr);

} // namespace norva
