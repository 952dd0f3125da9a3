#pragma once

// The traceability movement report without windows: the stored movement
// query Q_Relatorio, the company list Q_Empresa, the boxes of a shipping list
// Q_CaixasRomaneio, and the run that binds a set of filters to the query.

#include "movementrows.h"
#include "query.h"

#include <QDate>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

namespace norva::report {

// The stored text of the movement query, every optional block on.
QString storedMovementQuery();
// Texts of the company list and of the boxes of a shipping list, line by line.
QStringList empresaQueryText();
QStringList caixasRomaneioQueryText();

class MovementEngine;

// What the user chose in the report window.
struct MovementFilters
{
    qint64 empresa = 0;   // company code, 0 for "<Todas>"
    QString empresaTexto; // the company's text in the company list
    QDate dataInicial;    // production period
    QDate dataFinal;
    QDate dataBase;                        // last invoice date of the shipments counted
    qint64 familia = 0;                    // family code, 0 for all
    QString produto = QStringLiteral("0"); // text of the product field
    qint64 mix = 0;                        // product mix, 0 for any (with mixProduto)
    qint64 romaneio = 0;                   // shipping-list number, 0 for all
    qint64 destino = 0;                    // destination country code, 0 for all
    qint64 camara = 0;                     // chamber number, 0 for all
    QString romaneioTexto;                 // date and plate of the shipping list (its label)
    bool mixProduto = false;               // "Mix de Produto"
    bool filtraRomaneio = false;           // "Romaneio": restrict to the boxes of one list
    bool layoutRomaneio = false;           // "Visualizar Romaneio"
    bool quebraFamilia = true;             // "Incluir Quebra por Família"
    bool semRastreabilidade = false;       // "Incluir Produtos sem Código Rastreabilidade"
    bool quebraCamara = false;             // "Incluir quebra por Câmara"
};

// Header texts and visibility that a run gives both layouts.
struct HeaderTexts
{
    QString periodoCaption; // "Data Produção:" or "Romaneio:"
    QString periodoValue;   // "dd/mm/yyyy a dd/mm/yyyy" or the shipping list's label
    bool dataBaseVisible = true;
    QString dataBaseValue; // base date in the short date pattern
    QString empresaValue;  // "code - list text"
    bool familyBandsVisible = true;
    bool chamberBandsVisible = false;
    bool layoutRomaneio = false;
};

// One company of the company list.
struct Empresa
{
    qint64 codigo = 0;
    QString razaoSocial;
};

// The company list as the connected user may see it ("<Todas>" included).
QList<Empresa> empresas();

// The label of a shipping list, "dd/mm/yyyy - PLATE" (its day in the
// module's short date pattern and its vehicle plate), when it belongs to the
// company (or any company for 0); an empty text when there is no such
// shipping list.
QString descricaoRomaneio(qint64 romaneio, qint64 empresa);

// The run of the report: owns Q_Relatorio (the movements of the boxes, one
// row per box movement, with the fifteen parameters and the three optional
// blocks) and Q_CaixasRomaneio on the connection "Data_Base". A run reads the
// movements and the small tables they refer to once, groups, sums and
// balances them in memory, and keeps the finished rows for rows().
class MovementReportRun : public QObject
{
    Q_OBJECT
public:
    explicit MovementReportRun(QObject* parent = nullptr);
    ~MovementReportRun() override;

    // Shows a warning to the user; the window sets a message box, the
    // batch front end prints it. After the warning the run ends with Abort.
    void setWarning(std::function<void(const QString&)> warning) { m_warning = std::move(warning); }

    // Kept for callers of the row-by-row reading: the rows are always held
    // compactly and read forward, so this changes nothing.
    void setUniDirectional(bool on);

    // Receives the number of movements read now and then during a run.
    void setProgress(std::function<void(qint64 movements)> progress)
    {
        m_progress = std::move(progress);
    }

    // Runs the report; rows() gives its rows afterwards.
    HeaderTexts run(const MovementFilters& filters);

    // A long period is read on two connections at once where the database
    // allows it (on by default); off, it is read on one. Either way the rows
    // are the same, in the same order.
    void setParallelRead(bool on) { m_parallelRead = on; }
    // Whether the last run read on two connections.
    bool lastRunReadInParallel() const { return m_readInParallel; }

    // A cursor over the rows of the last run, before its first row (no rows
    // before the first run). Each call gives an independent cursor.
    MovementRows rows() const;
    qint64 rowCount() const;

    db::Query& Q_Relatorio() { return *m_relatorio; }
    db::Query& Q_CaixasRomaneio() { return *m_caixas; }
    const QString& vSqlRelatorio() const { return m_sql; }

private:
    bool readInParallel(const MovementFilters& f, QDate from, QDate to, MovementEngine& engine);

    db::Query* m_relatorio;
    db::Query* m_caixas;
    QString m_sql;
    std::function<void(const QString&)> m_warning;
    std::function<void(qint64)> m_progress;
    std::shared_ptr<const MovementResult> m_result;
    bool m_parallelRead = true;
    bool m_readInParallel = false;
};

} // namespace norva::report
