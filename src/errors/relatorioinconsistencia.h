#pragma once

// The printout of the accounting inconsistencies, as a report template of the
// report engine, and the rows it reads: plain code, without widgets.

#include "datasource.h"
#include "report.h"

#include <QString>
#include <QStringList>
#include <memory>

namespace norva {

namespace db {
class Query;
}

namespace errors {

// The list's query text, Q_Inconsistencia.
QStringList inconsistenciaQueryText();

// The characters of DESCRICAO_ERRO that the list's grid shows.
inline constexpr int kDescricaoGrade = 250;

// The company caption: NomeEmpresa of the server's current company.
QString empresaContabil();
// The period caption: the server's date, " a ", the server's date read a
// second time, both in the module's short date format.
QString periodoContabil();

// Rows of a query (from its first row to its last) held for a report run.
std::unique_ptr<engine::TableDataSource> rowsOf(db::Query& query);

// The report "Relatorio": A4 portrait, margins 6.35 mm left, right and top
// and 19.05 mm bottom; header with title, company and period captions
// (pplbEmpresa, pplbPeriodo) and column titles; one detail line per row that
// grows with the whole DESCRICAO_ERRO; footer with the printing date and time
// and the page number.
class RelatorioInconsistencia
{
public:
    RelatorioInconsistencia();

    engine::Report& report() { return m_report; }
    engine::Label* pplbEmpresa() const { return m_empresa; }
    engine::Label* pplbPeriodo() const { return m_periodo; }

private:
    engine::Report m_report;
    engine::Label* m_empresa = nullptr;
    engine::Label* m_periodo = nullptr;
};

} // namespace errors
} // namespace norva
