#pragma once

// The printed trace as a report template of the engine: a page header with
// the start of the trace and its moment, the summary, then the detail
// grouped by level. No widgets: the preview, the printer and the batch
// program take the same template.

#include "trace.h"

#include <QString>
#include <memory>

namespace norva::engine {
class Report;
class TableDataSource;
} // namespace norva::engine

namespace norva::trace {

// The template over the rows of one trace, captions in a language (1
// Portuguese, 2 Spanish, 3 English). With summaryOnly the detail is left out.
class TraceLayout
{
public:
    TraceLayout(const TraceResult& result, int language = 1, bool summaryOnly = false);
    ~TraceLayout();
    TraceLayout(const TraceLayout&) = delete;
    TraceLayout& operator=(const TraceLayout&) = delete;

    engine::Report& report() { return *m_report; }
    // Rows of the printed report (summary lines, then boxes).
    qint64 rowCount() const;

private:
    std::unique_ptr<engine::TableDataSource> m_rows;
    std::unique_ptr<engine::Report> m_report;
};

// Captions of the trace in a language: direction, sections, states, links.
QString directionCaption(Direction d, int language);
QString startCaption(const TraceResult& result, int language);
QString sectionCaption(const QString& secao, int language);

// Writes the layout of a trace to a PDF file ("-" for standard output)
// through OutputFile; returns the number of pages. Raises OutputError.
int writeTracePdf(const TraceResult& result, const QString& path, int language = 1,
                  bool summaryOnly = false);

} // namespace norva::trace
