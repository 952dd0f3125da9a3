#pragma once

#include "basewindows.h"
#include "relatorioinconsistencia.h"

#include <QString>
#include <memory>

class QLabel;
class QPrinter;
class QTableView;

namespace norva {

namespace db {
class Query;
}
class QueryGridModel;

// "Inconsistências Contábeis": the accounting inconsistencies that the server
// recorded for this database session, listed and printable. The error dialog
// creates it for one showing, between recording and clearing them.
class TF_ProcessarContabilizacaoInconsistencia : public TF_Single_Form5
{
    Q_OBJECT
    Q_PROPERTY(QString sEmpresaContabil MEMBER sEmpresaContabil)
    Q_PROPERTY(QString sPeriodoContabil MEMBER sPeriodoContabil)
public:
    explicit TF_ProcessarContabilizacaoInconsistencia(QWidget* parent = nullptr);
    ~TF_ProcessarContabilizacaoInconsistencia() override;

    // The grid's columns: title, field and width (0: the rest of the grid).
    struct Column
    {
        QString title;
        QString field;
        int width;
    };
    static const QList<Column>& gridColumns();
    // The footer's text: the number of rows, "Total:,0".
    static QString totalText(int rows);

    QString sEmpresaContabil;
    QString sPeriodoContabil;

    QFrame* ToolButton1;
    SpeedButton* B_Imprime;
    db::Query* Q_Inconsistencia;
    QueryGridModel* DS_Inconsistencia;
    QWidget* cxGrid1;
    QTableView* cxGrid1DBTableView1;
    QLabel* cxGrid1Footer;

    // The report and the rows it prints.
    errors::RelatorioInconsistencia Relatorio;

    // The creation step (runs once, whoever calls it first): the base
    // window's step, the company and period captions, the list opened.
    void FormCreate(QObject* Sender) override;
    void FormShow(QObject* Sender) override;
    void B_ImprimeClick(QObject* Sender);
    void RelatorioBeforePrint();

private:
    void refreshFooter();
    void placeFooter();
    bool m_createRan = false;
    std::unique_ptr<engine::TableDataSource> m_rows;
    std::unique_ptr<QPrinter> m_printer;
};

// The window while the error dialog shows it.
extern TF_ProcessarContabilizacaoInconsistencia* F_ProcessarContabilizacaoInconsistencia;

} // namespace norva
