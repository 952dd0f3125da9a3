#pragma once

// The two layouts of the traceability movement report as report templates of
// the engine, with their handlers: ppReport1, the movement layout with family,
// chamber and product totals, and ppReport2, the shipping-list layout broken
// down by traceability code and destination. No widgets: the preview, the
// printer and the batch front end all take the same template.

#include "movementreport.h"
#include "report.h"

#include <QImage>
#include <functional>
#include <memory>
#include <optional>

namespace norva::report {

enum class LayoutKind
{
    Movimentacao, // ppReport1
    Romaneio,     // ppReport2, "Visualizar Romaneio"
};

// The template of ppReport1 or ppReport2 with the header handlers of a run.
//
// apply() takes what a run decided (header texts, the family bands). The
// report-start handler loads the logo once in the layout's life and shows or
// hides the chamber bands; the page-header handler writes the base date and
// the company on every page. The group footer handlers compute the balances
// from the footer's own sums and are part of the template.
class MovementLayout
{
public:
    explicit MovementLayout(LayoutKind kind);
    ~MovementLayout();
    MovementLayout(const MovementLayout&) = delete;
    MovementLayout& operator=(const MovementLayout&) = delete;

    LayoutKind kind() const { return m_kind; }
    engine::Report& report() { return *m_report; }

    // The header texts and band visibility of a run.
    void apply(const HeaderTexts& header);
    const HeaderTexts& header() const { return m_header; }

    // Where the logo comes from (LogotipoEmpresa by default); nothing, or a
    // failure, leaves the logo box empty.
    void setLogoSource(std::function<std::optional<QImage>()> source)
    {
        m_logoSource = std::move(source);
    }
    // 1 once the logo was loaded (the image's tag): it is not loaded again.
    int logoTag() const { return m_logoTag; }

    // The language of the texts the layout adds to the report's own (the
    // mark of a continued caption): 1 Portuguese, 2 Spanish, 3 English; 0
    // (the default) follows the session's language switch at each run.
    void setLanguage(int language) { m_language = language; }
    int language() const;

    // Component names of the header elements the run fills.
    struct HeaderNames
    {
        const char* periodoCaption;
        const char* periodoValue;
        const char* dataBaseCaption;
        const char* dataBaseValue;
        const char* empresaValue;
        const char* logo;
    };
    const HeaderNames& headerNames() const;

private:
    void reportStart();
    void pageHeader();

    LayoutKind m_kind;
    std::unique_ptr<engine::Report> m_report;
    HeaderTexts m_header;
    std::function<std::optional<QImage>()> m_logoSource;
    int m_logoTag = 0;
    int m_language = 0;
    engine::Image* m_logo = nullptr;
    engine::Label* m_dataBaseValue = nullptr;
    engine::Label* m_empresaValue = nullptr;
};

// The bare templates, without the run's handlers: their group footer handlers
// (balances, traceability labels) are included.
std::unique_ptr<engine::Report> buildPpReport1();
std::unique_ptr<engine::Report> buildPpReport2();

} // namespace norva::report
