#pragma once

// The recall trace window "Rastreamento de Lote": a traceability code (F3
// lists the codes), the direction, the summary and the detail of the trace,
// the printed trace through the print window base, and the export of the
// detail to XLSX or CSV.

#include "tf_print_form5.h"
#include "trace.h"

#include <QString>
#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QTableView;
class QToolButton;

namespace norva {

class LangTranslator;

namespace trace {
class TraceTableModel;
}

// Keys: F3 in the code field (or its button) opens the single-choice lookup
// of codes; Enter in the code field runs the trace into the grids.
// "&Visualiza" and "&Imprime" run the trace when the code or the direction
// changed since the last one and show or print its layout; "E&xportar"
// writes the detail to the file the user names (.csv or .xlsx).
class TF_RastreioRastreabilidade : public TF_Print_Form5
{
    Q_OBJECT
public:
    explicit TF_RastreioRastreabilidade(QWidget* parent = nullptr);
    ~TF_RastreioRastreabilidade() override;

    QLabel* lblCodigo;
    QLineEdit* edtCodigo;
    QToolButton* btnCodigo;
    QLabel* lblSentido;
    QComboBox* cmbSentido; // both, back, forward
    QLabel* txtResultado;
    QLabel* lblResumo;
    QTableView* grdResumo;
    QLabel* lblDetalhe;
    QTableView* grdDetalhe;
    LangTranslator* const siLang;

    // Runs the trace of the code and direction in the fields into the grids.
    void Rastrear();
    // The last trace (empty before the first).
    const trace::TraceResult& result() const { return m_result; }
    trace::Direction direction() const;
    // Captions in a language (1 Portuguese, 2 Spanish, 3 English); the window
    // follows the session's language dispatcher by itself.
    void setLanguage(int language);
    // The company whose production items the trace follows (0: any).
    void setEmpresa(qint64 empresa) { m_empresa = empresa; }

    // The file the export writes to; by default a save dialog. Empty: no
    // export.
    std::function<QString()> exportPathChooser;

    void B_VisualizaClick(QObject* Sender) override;
    void B_ExportarClick(QObject* Sender);
    void btnCodigoClick(QObject* Sender);
    // Enter in the code field runs the trace; elsewhere the Enter convention.
    void FormKeyPress(QObject* Sender, QChar& Key) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ensureTrace();
    void applyLanguage();
    int language() const;

    trace::TraceResult m_result;
    bool m_traced = false;
    qint64 m_empresa = 0;
    trace::TraceTableModel* m_resumo;
    trace::TraceTableModel* m_detalhe;
};

} // namespace norva
