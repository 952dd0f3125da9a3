#pragma once

#include "relatorioinconsistencia.h"

#include <QAbstractTableModel>
#include <QDialog>
#include <QString>
#include <memory>

class QLabel;
class QPrinter;
class QTableView;
class QToolButton;

namespace norva {

namespace db {
class Query;
}

// The grid's rows: the columns of the inconsistency list as the window shows
// them, read from the query when it is (re)loaded.
class InconsistenciaGridModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    struct Column
    {
        QString header;
        QString field;
        int width; // 0: the rest of the grid
    };
    static const QList<Column>& columns();

    explicit InconsistenciaGridModel(QObject* parent = nullptr);
    // Reads every row of the query.
    void load(db::Query& query);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    QList<QVariantList> m_rows;
};

// "Inconsistências Contábeis": the accounting inconsistencies that the server
// recorded for this database session, listed and printable. The error dialog
// creates it for one showing, between recording and clearing them.
class TF_ProcessarContabilizacaoInconsistencia : public QDialog
{
    Q_OBJECT
    Q_PROPERTY(QString sEmpresaContabil MEMBER sEmpresaContabil)
    Q_PROPERTY(QString sPeriodoContabil MEMBER sPeriodoContabil)
public:
    explicit TF_ProcessarContabilizacaoInconsistencia(QWidget* parent = nullptr);
    ~TF_ProcessarContabilizacaoInconsistencia() override;

    QString sEmpresaContabil;
    QString sPeriodoContabil;

    QToolButton* const B_Sair;
    QToolButton* const B_Imprime;
    db::Query* const Q_Inconsistencia;
    InconsistenciaGridModel* const DS_Inconsistencia;
    QWidget* const cxGrid1;
    QTableView* const cxGrid1DBTableView1;
    QLabel* const cxGrid1Footer;

    // The report and the rows it prints.
    errors::RelatorioInconsistencia Relatorio;

    // The creation step: the captions, and the list opened.
    void FormCreate();
    void FormShow();
    void B_ImprimeClick();
    void B_SairClick();
    void RelatorioBeforePrint();

    // The footer's text: the number of rows, "Total:,0".
    static QString totalText(int rows);

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void reloadGrid();
    void placeFooter();
    std::unique_ptr<engine::TableDataSource> m_rows;
    std::unique_ptr<QPrinter> m_printer;
};

// The window while the error dialog shows it.
extern TF_ProcessarContabilizacaoInconsistencia* F_ProcessarContabilizacaoInconsistencia;

} // namespace norva
