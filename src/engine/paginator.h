#pragma once

#include "pagemodel.h"
#include "report.h"
#include "textmetrics.h"
#include "valueformat.h"

#include <deque>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

namespace norva::engine {

// One run of a report over its data source, into pages.
//
// Rows print in order: the headers of the groups that start at the row
// (outermost first), the detail, and the footers of the groups that end with
// it (innermost first); group footers see the group's last row as current.
// Running sums take each row as its detail prints and restart after the
// footer of their reset group; so do variables.
//
// A group kept together is tracked from its header on: a snapshot holds the
// position, the sums and the variables. When the page fills before the
// group's footer has printed, the run goes back to the snapshot and prints
// the group again at the top of the next page; when it does not fit there
// either, the run goes back once more and lets it flow from where it first
// started. A group that starts at the top of a page is never moved, so no
// page is left empty.
//
// The bands of one row (the headers of the groups that start there, the
// detail and the footers) form a block whose start is kept as an anchor.
// A group that keeps with its rows moves the block to the next page rather
// than leave its header alone at a page's foot or its footer alone at a
// page's top; a group kept together whose header follows such a header in
// the block moves with the whole block, and does not move at all when an
// enclosing group of the block flows from where it starts. Open groups that
// reprint their header have it printed again, marked as continued, at the
// top of every page they go on to.
//
// Pages reach the sink as soon as nothing can take them back, so a viewer can
// show the first page long before the last one exists: run() works in steps
// the caller chooses. Rows that nothing can take the run back to are
// released to the data source as the run moves on, so a source that reads
// forward holds only the rows of the groups still open.
class Paginator
{
public:
    // The report's data source is used; it must be set.
    Paginator(Report& report, PageSink& sink,
              const FormatSettings& settings = FormatSettings::current());
    ~Paginator();
    Paginator(const Paginator&) = delete;
    Paginator& operator=(const Paginator&) = delete;

    // Goes on until `pages` more pages reached the sink or the report is
    // complete; true when it is complete. Handler and data source errors
    // propagate; the run cannot go on after one.
    bool run(int pages = std::numeric_limits<int>::max());
    bool isFinished() const { return m_phase == Phase::Done; }
    // Pages handed to the sink so far.
    int pagesSent() const { return m_sent; }
    // Number of the page being laid out.
    int currentPage() const { return m_pageNumber; }
    std::shared_ptr<const PageResources> resources() const { return m_resources; }

private:
    enum class Phase
    {
        Start,
        Headers,
        Detail,
        Footers,
        Summary,
        Finish,
        Done,
        Failed
    };
    enum class Keep
    {
        Off,
        Tracking, // started inside a page; moves to the next one if it has to break
        Retrying, // moved to the top of a page; flows from its first place if it breaks
        Flow      // taller than a page: breaks where it must
    };

    struct CompiledElement;
    struct CompiledBand;
    struct BandLayout;
    struct OpenPage;
    struct Snapshot;
    struct KeepState;
    struct Resume;

    void step();
    void start();
    void compile();
    void compileBand(Band& band, CompiledBand& out);
    QString textOf(const CompiledElement& ce);
    void layoutBand(CompiledBand& cb, BandLayout& out);
    void callHandler(const Band& band);
    bool printBand(CompiledBand& cb, bool keepWithAnchor = false);
    bool placeSplit(BandLayout& layout);
    void place(const BandLayout& layout, int top, int from, int to, bool last);
    bool fitOrBreak(int height, bool keepWithAnchor);
    int outermostMovable() const;
    void openPage();
    void reprintHeaders();
    void closePage();
    void pageBreak();
    void sendPages(bool all);
    void fillSnapshot(Snapshot& s) const;
    bool mayTrack(int level) const;
    void trackFrom(int level, Snapshot& snap) const;
    void takeAnchor();
    bool anchorHolds() const;
    bool anchorCanMove() const;
    void restore(const Snapshot& s);
    void rollback(int level);
    void rollbackToAnchor();
    void releaseRows();
    void readKeys(std::vector<QVariant>& keys);
    void accumulate();
    void resetValues(int level);
    Row currentRow() const;
    OpenPage& page();

    Report& m_report;
    DataSource* m_source;
    PageSink& m_sink;
    ValueFormatter m_formatter;
    FontCache m_fonts;
    std::shared_ptr<PageResources> m_resources;

    std::unique_ptr<CompiledBand> m_pageHeader;
    std::unique_ptr<CompiledBand> m_pageFooter;
    std::unique_ptr<CompiledBand> m_detail;
    std::unique_ptr<CompiledBand> m_summary;
    std::vector<std::unique_ptr<CompiledBand>> m_groupHeaders;
    std::vector<std::unique_ptr<CompiledBand>> m_groupFooters;
    std::vector<int> m_breakColumns;
    std::vector<std::pair<Sum*, int>> m_sums; // with its column
    std::vector<int> m_sumReset;              // group level, -1 never
    std::vector<Variable*> m_variables;
    std::vector<int> m_variableReset;
    std::vector<char> m_keepWithRows; // per group level
    std::vector<char> m_reprint;      // per group level
    bool m_anyKeepWithRows = false;

    Phase m_phase = Phase::Start;
    bool m_hasRows = false;
    qint64 m_row = -1;
    qint64 m_released = 0; // rows before it were released to the source
    int m_level = 0;
    int m_endLevel = 0;
    bool m_hasNext = false;
    int m_openLevels = 0;
    std::vector<QVariant> m_keys;
    std::vector<QVariant> m_nextKeys;
    std::vector<KeepState> m_keep;
    std::unique_ptr<Resume> m_resume;
    // Start of the current row's block, and whether a header that keeps
    // with its rows was placed since.
    std::unique_ptr<Snapshot> m_anchor;
    bool m_anchorValid = false;
    bool m_keptSinceAnchor = false;
    bool m_blockStart = false;
    int m_headersDone = 0;    // groups whose header has printed and footer not
    bool m_continued = false; // laying out reprinted headers
    bool m_placed = false;    // the last printBand put something on the page

    std::deque<OpenPage> m_pages; // not yet sent; the last one is being filled
    int m_pageNumber = 0;
    int m_y = 0;
    int m_sent = 0;
    QSize m_paper;
    int m_left = 0;
    int m_top = 0;
    int m_bottom = 0; // paper bottom margin line
    QDateTime m_printedAt;
    std::unique_ptr<BandLayout> m_layout;
    std::unique_ptr<BandLayout> m_pageLayout;
    std::vector<int> m_growth;
    std::vector<int> m_shift;
};

} // namespace norva::engine
