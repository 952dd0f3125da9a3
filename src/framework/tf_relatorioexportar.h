#pragma once

// The export window "Exportar": the user picks a format (Excel or PDF) and a
// target file and presses "&Salvar" (the consult window's "&Localizar"
// button). The work is done by the export routines of src/export; this
// window only gathers the two choices. Its messages are the module's message
// boxes, in the session's language.

#include "basewindows.h"
#include "exportactions.h"

#include <functional>

class QComboBox;
class QFileDialog;
class QLabel;
class QLineEdit;
class QToolButton;

namespace norva {

namespace db {
class Query;
}
namespace engine {
class Report;
}

class TF_RelatorioExportar : public TF_Consult_Form5
{
    Q_OBJECT
public:
    explicit TF_RelatorioExportar(QWidget* parent = nullptr);
    ~TF_RelatorioExportar() override;

    QLabel* Label1;
    QComboBox* cxComboFormaExportar; // "Excel" (0), "PDF" (1)
    QLabel* Label11;
    QLineEdit* caminho;
    QToolButton* b_arquivo;
    QFileDialog* SaveDialog1;

    // What is exported: the query's rows to a spreadsheet, the report to PDF.
    db::Query* Q_Registro = nullptr;
    engine::Report* ppRelatorio = nullptr;
    // Columns of the automation export (0: all); the two formats here do not
    // use it.
    int NumeroTotalColunas = 0;

    void FormCreate(QObject* Sender) override;
    void FormShow(QObject* Sender) override;
    void FormDestroy(QObject* Sender) override;
    // The save dialog; a confirmed name goes into the path box.
    void b_arquivoClick(QObject* Sender);
    // "&Salvar": the export of the chosen format to the path.
    void B_LocalizaClick(QObject* Sender) override;

    // The messages of the export, shown in the module's message boxes.
    exporting::ExportMessages& messages() { return *m_messages; }

private:
    std::unique_ptr<exporting::ExportMessages> m_messages;
};

// Opens the export window modally for the query, the report and the column
// count, and releases it when it closes. A report window (TF_Print_Form5)
// that offers export binds it to B_Exportar->OnClick and shows the button.
void exportar_relatorio(db::Query* Q_Registro, engine::Report* ppRelatorio, int NumeroTotalColunas,
                        QWidget* parent = nullptr);

} // namespace norva
