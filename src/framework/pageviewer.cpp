/*
 * Shows a report's pages one at a time in a scrollable, zoomable area, with an outline and a
 * thumbnail list beside it and a find bar above it. generate() lays out the first page at once;
 * after that a zero-interval single-shot timer calls generateSome() again and again, and each call
 * spends about 25 ms on the paginator before handing control back to the event loop. ensurePage(),
 * finishGeneration() and lastPage() lay out more pages on demand, and every round of layout ends
 * in pagesArrived(), which grows both side models and shows the first page once one exists.
 * PageViewerArea paints through the friend paintPage() and works out the page's position from the
 * scroll bars and pixelsPerMm(), so a change of zoom or page needs only relayout(). Search results
 * live in m_matchPage and m_matchRun and are drawn as a mark over the matched text run.
 */
#include "pageviewer.h"

#include "moduleapplication.h"
#include "pagerenderer.h"
#include "pageviewer_outline.h"
#include "pageviewer_thumbnails.h"
#include "paginator.h"

#include <QAbstractScrollArea>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QScrollBar>
#include <QShortcut>
#include <QSplitter>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <climits>

namespace norva {

namespace {

// Room around the page, pixels.
constexpr int kDeadSpace = 30;
// One step of the scroll bars, pixels.
constexpr int kScrollIncrement = 16;
// Time given to laying out pages between two rounds of events.
constexpr int kSliceMs = 25;

} // namespace

// The area that shows the page, with the scroll bars.
class PageViewerArea : public QAbstractScrollArea
{
public:
    explicit PageViewerArea(PageViewer* viewer) : QAbstractScrollArea(viewer), m_viewer(viewer)
    {
        setFrameShape(QFrame::NoFrame);
        setFocusPolicy(Qt::NoFocus);
        // The vertical bar is always on so that the viewport width stays the same whichever page
        // is shown; the PageWidth zoom is computed from that width.
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        verticalScrollBar()->setSingleStep(kScrollIncrement);
        horizontalScrollBar()->setSingleStep(kScrollIncrement);
        // Autofill is off because paintEvent fills the whole viewport itself.
        viewport()->setAutoFillBackground(false);
    }

    // Page size in whole pixels at the current zoom, at least 1 each way; e.g. 210 mm at 3.81
    // px/mm rounds to 800 px.
    QSize pagePixels() const
    {
        const QSizeF mm = m_viewer->pageSizeMm();
        const double ppm = m_viewer->pixelsPerMm();
        return QSize(qMax(1, qRound(mm.width() * ppm)), qMax(1, qRound(mm.height() * ppm)));
    }

    // When the page plus 30 px of dead space on each side fits the viewport, the page is centred
    // and the horizontal bar is ignored; otherwise it starts 30 px in, shifted by the bar. E.g. an
    // 800 px page in an 860 px viewport sits at x = 30; in a 700 px viewport x = 30 - value, with
    // value in 0..160. Vertically it always starts 30 px down, less the bar's value.
    QRect pageRect() const
    {
        const QSize page = pagePixels();
        const int contentWidth = page.width() + 2 * kDeadSpace;
        const int x = contentWidth <= viewport()->width()
                          ? (viewport()->width() - page.width()) / 2
                          : kDeadSpace - horizontalScrollBar()->value();
        return QRect(QPoint(x, kDeadSpace - verticalScrollBar()->value()), page);
    }

    // The scroll ranges are the only stored layout, so this must run after any change to the page
    // size, the zoom or the viewport. Each range is content minus view, floored at 0: a 1130 px
    // page in a 600 px view gives 1130 + 60 - 600 = 590. The page step of a screenful makes a
    // click in the bar's trough move one view.
    void relayout()
    {
        const QSize page = pagePixels();
        const QSize view = viewport()->size();
        QScrollBar* v = verticalScrollBar();
        QScrollBar* h = horizontalScrollBar();
        v->setPageStep(qMax(1, view.height()));
        v->setRange(0, qMax(0, page.height() + 2 * kDeadSpace - view.height()));
        h->setPageStep(qMax(1, view.width()));
        h->setRange(0, qMax(0, page.width() + 2 * kDeadSpace - view.width()));
        viewport()->update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(viewport());
        p.fillRect(viewport()->rect(), palette().color(QPalette::Dark));
        // Until a page exists, only the dark background is drawn.
        if (m_viewer->m_page)
            m_viewer->paintPage(p, pageRect());
    }
    void resizeEvent(QResizeEvent*) override { relayout(); }
    // Repaints instead of scrolling pixels, because pageRect() works out the page's place from the
    // bar values on every paint.
    void scrollContentsBy(int, int) override { viewport()->update(); }

private:
    PageViewer* m_viewer;
};

PageViewer::PageViewer(QWidget* parent)
    : QWidget(parent), m_renderer(std::make_unique<engine::PageRenderer>()),
      m_timer(new QTimer(this))
{
    // Zero interval and single shot: generateSome() runs at the next turn of the event loop and
    // starts the timer again while pages remain, so input is handled between slices.
    m_timer->setSingleShot(true);
    m_timer->setInterval(0);
    connect(m_timer, &QTimer::timeout, this,
            [this] { ModuleApplication::guard(this, [this] { generateSome(); }); });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_findBar = new QWidget(this);
    auto* find = new QHBoxLayout(m_findBar);
    find->setContentsMargins(4, 2, 4, 2);
    find->addWidget(new QLabel(QStringLiteral("Localizar:"), m_findBar));
    m_findField = new QLineEdit(m_findBar);
    m_findField->setObjectName(QStringLiteral("findField"));
    find->addWidget(m_findField, 1);
    auto button = [this, find](const QString& text, const QString& hint, auto handler) {
        auto* b = new QToolButton(m_findBar);
        b->setText(text);
        b->setToolTip(hint);
        // The buttons take no focus, so typed text stays in the find field between clicks.
        b->setFocusPolicy(Qt::NoFocus);
        connect(b, &QToolButton::clicked, this, [this, b, handler] {
            ModuleApplication::guard(b, [this, handler] { handler(); });
        });
        find->addWidget(b);
    };
    button(QStringLiteral("<"), QStringLiteral("Anterior (Shift+F3)"),
           [this] { findText(m_findField->text(), false); });
    button(QStringLiteral(">"), QStringLiteral("Próxima (F3)"),
           [this] { findText(m_findField->text(), true); });
    button(QStringLiteral("x"), QStringLiteral("Fechar a pesquisa"), [this] {
        m_findBar->hide();
        // Dropping the match index removes the mark from the page at the next paint.
        m_matchRun = -1;
        m_area->viewport()->update();
    });
    connect(m_findField, &QLineEdit::returnPressed, this, [this] {
        ModuleApplication::guard(m_findField, [this] { findText(m_findField->text(), true); });
    });
    m_findBar->hide();
    layout->addWidget(m_findBar);

    m_splitter = new QSplitter(Qt::Horizontal, this);
    // Beside the page: the outline above the thumbnails.
    m_side = new QSplitter(Qt::Vertical, m_splitter);
    m_side->setObjectName(QStringLiteral("sidePanel"));
    m_side->setChildrenCollapsible(false);
    m_outline = new QTreeView(m_side);
    m_outline->setObjectName(QStringLiteral("outline"));
    // Both models read m_store directly and learn of new pages only through sync() in
    // pagesArrived().
    m_outlineModel = new PageOutlineModel(m_store, this);
    m_outline->setModel(m_outlineModel);
    m_outline->setHeaderHidden(true);
    m_outline->setRootIsDecorated(false);
    m_outline->setUniformRowHeights(true);
    m_outline->setFocusPolicy(Qt::ClickFocus);
    m_outline->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_outline->setSelectionMode(QAbstractItemView::SingleSelection);
    m_thumbnails = new QListView(m_side);
    m_thumbnails->setObjectName(QStringLiteral("thumbnails"));
    m_thumbnailModel = new PageThumbnailModel(m_store, *m_renderer, this);
    m_thumbnails->setModel(m_thumbnailModel);
    // Icons get a 96 × 144 box, taller than the 135 px a portrait A4 thumbnail needs.
    m_thumbnails->setIconSize(
        QSize(PageThumbnailModel::kWidth, PageThumbnailModel::kWidth * 3 / 2));
    m_thumbnails->setViewMode(QListView::ListMode);
    m_thumbnails->setFlow(QListView::TopToBottom);
    m_thumbnails->setSpacing(4);
    m_thumbnails->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_thumbnails->setFocusPolicy(Qt::ClickFocus);
    m_thumbnails->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_thumbnails->setSelectionMode(QAbstractItemView::SingleSelection);
    m_side->addWidget(m_outline);
    m_side->addWidget(m_thumbnails);
    m_side->setStretchFactor(0, 1);
    m_side->setStretchFactor(1, 3);
    // A page picked in either shows; the viewer's own moves do not come back.
    for (QAbstractItemView* view : {static_cast<QAbstractItemView*>(m_outline),
                                    static_cast<QAbstractItemView*>(m_thumbnails)}) {
        connect(view->selectionModel(), &QItemSelectionModel::currentChanged, this,
                [this, view](const QModelIndex& index) {
                    // index.row() counts from 0; gotoPage() takes page numbers from 1.
                    if (index.isValid() && !m_following)
                        ModuleApplication::guard(view,
                                                 [this, index] { gotoPage(index.row() + 1); });
                });
    }
    m_area = new PageViewerArea(this);
    m_area->setObjectName(QStringLiteral("pageArea"));
    m_splitter->addWidget(m_side);
    m_splitter->addWidget(m_area);
    // Only the page area stretches when the window is resized; the side panel keeps the width it
    // is given.
    m_splitter->setStretchFactor(0, 0);
    m_splitter->setStretchFactor(1, 1);
    m_splitter->setSizes({PageThumbnailModel::kWidth + 56, 800});
    layout->addWidget(m_splitter, 1);

    auto shortcut = [this](const QKeySequence& keys, auto handler) {
        auto* s = new QShortcut(keys, this);
        // WindowShortcut makes the keys work anywhere in the window, not only while the viewer has
        // focus.
        s->setContext(Qt::WindowShortcut);
        connect(s, &QShortcut::activated, this,
                [this, handler] { ModuleApplication::guard(this, [handler] { handler(); }); });
    };
    shortcut(QKeySequence::Find, [this] { showFindBar(); });
    shortcut(QKeySequence(Qt::Key_F3), [this] { findText(m_findField->text(), true); });
    shortcut(QKeySequence(Qt::SHIFT | Qt::Key_F3),
             [this] { findText(m_findField->text(), false); });
}

PageViewer::~PageViewer() = default;

void PageViewer::setReport(engine::Report* report)
{
    // The timer stops before the paginator is dropped, so no pending slice can reach it; the
    // models are cleared together with m_store, so views never ask for rows the store no longer
    // holds.
    m_timer->stop();
    m_paginator.reset();
    m_store.clear();
    m_thumbnailModel->clear();
    m_outlineModel->clear();
    m_page.reset();
    // With m_current at -1, the next pagesArrived() shows the first page of the new run.
    m_current = -1;
    m_matchPage = m_matchRun = -1;
    m_failed = false;
    m_report = report;
    if (report) {
        // The report's options are applied each time a report is set, including the reset done by
        // generate(), and override what the user chose.
        setThumbnailsVisible(report->viewerOptions().thumbnailsVisible);
        if (!report->viewerOptions().textSearch)
            m_findBar->hide();
    }
    // With no page, the scroll range comes from the report's paper size (see pageSizeMm).
    m_area->relayout();
    setStatus({});
}

void PageViewer::generate()
{
    if (!m_report)
        return;
    // Setting the same report again clears every trace of the previous run.
    setReport(m_report);
    m_paginator = std::make_unique<engine::Paginator>(*m_report, m_store);
    m_renderer->setResources(m_paginator->resources());
    try {
        // The first page is laid out synchronously, so an error from it reaches the caller; before
        // that, m_failed stops further slices and pagesArrived() shows whatever was stored.
        m_paginator->run(1);
    } catch (...) {
        m_failed = true;
        pagesArrived();
        throw;
    }
    pagesArrived();
    if (!m_paginator->isFinished())
        m_timer->start();
}

bool PageViewer::isGenerating() const
{
    // m_failed keeps a run that threw from resuming; only setReport() clears it.
    return m_paginator && !m_paginator->isFinished() && !m_failed;
}

void PageViewer::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (isGenerating())
        m_timer->start();
}

void PageViewer::hideEvent(QHideEvent* event)
{
    // A closed preview stops laying out pages nobody will see.
    m_timer->stop();
    QWidget::hideEvent(event);
}

void PageViewer::generateSome()
{
    // No layout happens while the viewer is hidden; showEvent starts the timer again.
    if (!isGenerating() || !isVisible())
        return;
    QElapsedTimer clock;
    clock.start();
    try {
        // Batches of 4 pages are laid out until 25 ms have passed. One slow batch can overrun the
        // slice, but no new batch starts after the limit.
        while (!m_paginator->isFinished() && clock.elapsed() < kSliceMs)
            m_paginator->run(4);
    } catch (...) {
        // The run is marked failed before rethrowing, so the timer is not restarted, and the pages
        // stored before the error still reach the views.
        m_failed = true;
        pagesArrived();
        throw;
    }
    pagesArrived();
    if (isGenerating())
        m_timer->start();
}

void PageViewer::finishGeneration()
{
    if (!isGenerating())
        return;
    // This call completes the run, so no slice may follow it.
    m_timer->stop();
    try {
        m_paginator->run();
    } catch (...) {
        m_failed = true;
        pagesArrived();
        throw;
    }
    pagesArrived();
}

void PageViewer::ensurePage(int index)
{
    // Returns if the page already exists or no run can produce it. E.g. with 10 pages and index
    // 14, run() is asked for 14 + 1 - 10 = 5 more.
    if (index < pageCount() || !isGenerating())
        return;
    try {
        m_paginator->run(index + 1 - pageCount());
    } catch (...) {
        m_failed = true;
        pagesArrived();
        throw;
    }
    pagesArrived();
}

void PageViewer::pagesArrived()
{
    m_thumbnailModel->sync();
    m_outlineModel->sync();
    if (m_current < 0 && pageCount() > 0)
        showPage(0);
    updateStatus();
}

void PageViewer::showPage(int index)
{
    // Ignores out-of-range indexes and a repeat of the page already decoded, so showing the
    // current page again emits no pageChanged.
    if (index < 0 || index >= pageCount() || (index == m_current && m_page))
        return;
    m_current = index;
    m_page = std::make_unique<engine::Page>(m_store.page(index));
    m_area->relayout();
    // Every newly shown page starts at its top.
    m_area->verticalScrollBar()->setValue(0);
    m_area->viewport()->update();
    followPage();
    Q_EMIT pageChanged(index + 1);
    updateStatus();
}

void PageViewer::followPage()
{
    if (m_current < 0)
        return;
    m_following = true;
    // Done resets m_following on every exit, including one by exception, so clicks in the views
    // are never left ignored.
    struct Done
    {
        bool& flag;
        ~Done() { flag = false; }
    } done{m_following};
    // Through the views, so that they repaint the mark and scroll to it.
    m_outline->setCurrentIndex(m_outlineModel->index(m_current));
    m_outline->scrollTo(m_outlineModel->index(m_current));
    m_thumbnails->setCurrentIndex(m_thumbnailModel->index(m_current));
    m_thumbnails->scrollTo(m_thumbnailModel->index(m_current));
}

void PageViewer::gotoPage(int absolutePageNo)
{
    // E.g. with 12 pages and no run pending, gotoPage(50) gives index 49, which is clamped to 11.
    const int index = absolutePageNo - 1;
    ensurePage(index);
    if (pageCount() == 0)
        return;
    const int shown = qBound(0, index, pageCount() - 1);
    // showPage() returns early for the page already shown, so this signal is the only way
    // listeners learn that the number they asked for was replaced.
    if (shown == m_current && shown != index)
        Q_EMIT pageChanged(m_current + 1); // asked for a page outside the report
    showPage(shown);
}

void PageViewer::firstPage()
{
    gotoPage(1);
}

void PageViewer::priorPage()
{
    // m_current counts from 0, so m_current is the previous page's number and m_current + 2 is the
    // next one's.
    if (m_current > 0)
        gotoPage(m_current);
}

void PageViewer::nextPage()
{
    if (m_current >= 0)
        gotoPage(m_current + 2);
}

void PageViewer::lastPage()
{
    // The last page is known only once the run has ended.
    finishGeneration();
    gotoPage(pageCount());
}

void PageViewer::setZoomSetting(ZoomSetting setting)
{
    m_zoomSetting = setting;
    m_area->relayout();
}

void PageViewer::setZoomPercentage(int percentage)
{
    m_zoomPercentage = qBound(1, percentage, 1000);
    m_zoomSetting = ZoomSetting::Percentage;
    m_area->relayout();
}

QSizeF PageViewer::pageSizeMm() const
{
    if (m_page)
        return QSizeF(engine::toMm(m_page->size.width()), engine::toMm(m_page->size.height()));
    if (m_report)
        return m_report->pageSetup().paperSize();
    // With neither a page nor a report, an A4 sheet sizes the area.
    return QSizeF(210, 297);
}

double PageViewer::pixelsPerMm() const
{
    const QSizeF mm = pageSizeMm();
    const QSize view = m_area->viewport()->size();
    // The width fit leaves the 30 px of dead space on both sides: an 860 px viewport and a 210 mm
    // page give (860 - 60) / 210 ≈ 3.81 px/mm. WholePage takes the smaller of the width fit and
    // the height fit.
    const double byWidth = qMax(1, view.width() - 2 * kDeadSpace) / mm.width();
    switch (m_zoomSetting) {
    case ZoomSetting::PageWidth:
        return byWidth;
    case ZoomSetting::WholePage:
        return qMin(byWidth, qMax(1, view.height() - 2 * kDeadSpace) / mm.height());
    case ZoomSetting::Percentage:
        break;
    }
    // The percentage is relative to the screen's logical DPI: 100 % at 96 dpi gives 96 / 25.4 ≈
    // 3.78 px/mm.
    return m_zoomPercentage / 100.0 * logicalDpiX() / 25.4;
}

QScrollBar* PageViewer::verticalScrollBar() const
{
    return m_area->verticalScrollBar();
}

QScrollBar* PageViewer::horizontalScrollBar() const
{
    return m_area->horizontalScrollBar();
}

int PageViewer::visibleHeight() const
{
    return m_area->viewport()->height();
}

QWidget* PageViewer::pageArea() const
{
    return m_area;
}

void PageViewer::paintPage(QPainter& p, const QRect& pageRect)
{
    p.setPen(QPen(palette().color(QPalette::Shadow), 1));
    p.setBrush(palette().color(QPalette::Base));
    p.drawRect(pageRect.adjusted(-1, -1, 0, 0));
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setClipRect(pageRect);
    p.translate(pageRect.topLeft());
    // The scale comes from the rounded pixel width of pageRect, so the content exactly fills the
    // frame just drawn.
    const double ppm = double(pageRect.width()) / engine::toMm(m_page->size.width());
    m_renderer->paint(p, *m_page, ppm);
    // The mark is drawn only when the match belongs to the page shown and its run index exists on
    // that page.
    if (m_matchPage == m_current && m_matchRun >= 0 && m_matchRun < int(m_page->texts.size())) {
        const engine::TextRun& run = m_page->texts[size_t(m_matchRun)];
        // The mark is as wide as the measured text, never wider than its box, and the run's
        // alignment places it inside the box.
        const double width = qMin<double>(m_renderer->textWidth(run), run.box.width);
        double x = run.box.x;
        if (run.alignment == engine::Alignment::Right)
            x = run.box.right() - width;
        else if (run.alignment == engine::Alignment::Center)
            x = run.box.x + (run.box.width - width) / 2;
        // Engine units are converted to pixels through millimetres.
        const double scale = ppm / engine::kUnitsPerMm;
        const QRectF mark(x * scale, run.box.y * scale, width * scale, run.box.height * scale);
        // The mark is padded by 2 px across and 1 px down, and is translucent so the text stays
        // readable.
        p.fillRect(mark.adjusted(-2, -1, 2, 1), QColor(255, 200, 0, 110));
    }
    p.restore();
}

void PageViewer::updateStatus()
{
    if (isGenerating())
        setStatus(QStringLiteral("Calculando página %1...").arg(m_paginator->currentPage()));
    else if (pageCount() > 0)
        setStatus(QStringLiteral("Página %1 de %2").arg(m_current + 1).arg(pageCount()));
    else
        setStatus({});
}

void PageViewer::setStatus(const QString& text)
{
    // Emits only on a real change, so repeated updateStatus() calls stay quiet.
    if (text == m_status)
        return;
    m_status = text;
    Q_EMIT statusChanged(text);
}

QPrinter* PageViewer::printer()
{
    // Created on first use; its settings carry over between print() calls.
    if (!m_printer)
        m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    return m_printer.get();
}

namespace {

// The print dialog with a page range; fills from and to. False when cancelled.
bool askPrinter(QPrinter& printer, QWidget* parent, int pages, int& from, int& to)
{
    QPrintDialog dialog(&printer, parent);
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, true);
    // The maximum is at least 1, so an empty report still gives a valid range.
    dialog.setMinMax(1, qMax(1, pages));
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // A `to` of 0, with `from` at 1, is the pair that print() and printReport() also start from
    // when no range is chosen.
    from = 1;
    to = 0;
    if (printer.printRange() == QPrinter::PageRange) {
        from = printer.fromPage();
        to = printer.toPage();
    }
    return true;
}

} // namespace

bool PageViewer::print(bool showDialog)
{
    // Layout is finished first, so the dialog's range and the printed pages cover the whole
    // report.
    finishGeneration();
    if (pageCount() == 0)
        return false;
    QPrinter& p = *printer();
    // The report's page setup goes onto the printer before the dialog opens, so whatever is chosen
    // in the dialog is applied after it.
    engine::preparePrinter(p, m_store.resources()->pageSetup);
    int from = 1;
    int to = 0;
    if (showDialog && !askPrinter(p, this, pageCount(), from, to))
        return false;
    // Prints the pages already laid out in m_store, not a new run.
    engine::printPages(m_store, p, from, to);
    return true;
}

bool PageViewer::thumbnailsVisible() const
{
    // isHidden() reflects an explicit hide, so the answer is right even before the viewer is
    // shown.
    return !m_thumbnails->isHidden();
}

void PageViewer::setThumbnailsVisible(bool visible)
{
    m_thumbnails->setVisible(visible);
    updateSidePanel();
}

bool PageViewer::outlineVisible() const
{
    return !m_outline->isHidden();
}

void PageViewer::setOutlineVisible(bool visible)
{
    m_outline->setVisible(visible);
    updateSidePanel();
}

void PageViewer::updateSidePanel()
{
    // The whole side panel goes when both of its views are hidden, and the page area is laid out
    // again.
    m_side->setVisible(!m_outline->isHidden() || !m_thumbnails->isHidden());
    m_area->relayout();
}

int PageViewer::highlightedRun() const
{
    return m_matchPage == m_current ? m_matchRun : -1;
}

void PageViewer::showFindBar()
{
    // The find bar never opens for a report whose options turn text search off.
    if (m_report && !m_report->viewerOptions().textSearch)
        return;
    m_findBar->show();
    m_findField->setFocus();
    m_findField->selectAll();
}

bool PageViewer::findText(const QString& text, bool forward)
{
    if (text.isEmpty() || pageCount() == 0)
        return false;
    finishGeneration();
    const int step = forward ? 1 : -1;
    // The search starts on the page shown, or on the first page when none is shown.
    int page = qMax(0, m_current);
    // The run to start after: the match shown, or the page's edge.
    int from = m_matchPage == page && m_matchRun >= 0 ? m_matchRun : (forward ? -1 : INT_MAX);
    // from goes back to the page's edge for every page after the first one searched.
    for (; page >= 0 && page < pageCount(); page += step, from = forward ? -1 : INT_MAX) {
        // The page shown is searched in its decoded copy; other pages are read from the store.
        const engine::Page p = page == m_current && m_page ? *m_page : m_store.page(page);
        const int n = int(p.texts.size());
        // Forward starts at from + 1, backward at min(from, n) - 1: INT_MAX gives n - 1, the last
        // run; a match shown at run 3 continues at 4 or at 2.
        for (int r = forward ? from + 1 : qMin(from, n) - 1; r >= 0 && r < n; r += step) {
            if (!p.texts[size_t(r)].text.contains(text, Qt::CaseInsensitive))
                continue;
            // The match is recorded before showPage() so the repaint already draws the mark.
            m_matchPage = page;
            m_matchRun = r;
            showPage(page);
            // Bring the match into view when it is not.
            const int y = int(engine::toMm(p.texts[size_t(r)].box.y) * pixelsPerMm()) + kDeadSpace;
            QScrollBar* v = verticalScrollBar();
            if (y < v->value() || y > v->value() + visibleHeight() - 20)
                v->setValue(y - visibleHeight() / 3);
            m_area->viewport()->update();
            return true;
        }
    }
    // The message stays until the next updateStatus() replaces it.
    setStatus(QStringLiteral("Texto não encontrado: %1").arg(text));
    return false;
}

bool printReport(engine::Report& report, QWidget* parent, QPrinter* printer)
{
    // own keeps a temporary printer alive until the function returns, when the caller gave none.
    std::unique_ptr<QPrinter> own;
    if (!printer) {
        own = std::make_unique<QPrinter>(QPrinter::HighResolution);
        printer = own.get();
    }
    engine::preparePrinter(*printer, report.pageSetup());
    int from = 1;
    int to = 0;
    // The dialog comes before the run, so the page count is unknown and the range maximum is 9999;
    // cancelling costs no layout.
    if (!askPrinter(*printer, parent, 9999, from, to))
        return false;
    engine::PageStore store;
    // A separate store and paginator lay out the whole report, independently of any viewer.
    engine::Paginator(report, store).run();
    engine::printPages(store, *printer, from, to);
    return true;
}

} // namespace norva
