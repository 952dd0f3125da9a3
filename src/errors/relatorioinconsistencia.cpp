#include "relatorioinconsistencia.h"

#include "databasehelpers.h"
#include "formatsettings.h"
#include "query.h"

namespace norva::errors {

using namespace norva::engine;

QStringList inconsistenciaQueryText()
{
    return {
        QStringLiteral("select i.*,"),
        QStringLiteral("substr(i.descricao_erro, 1, 250) descricao"),
        QStringLiteral("from norva_fis.inconsistencia_contabilizacao i"),
        QStringLiteral("order by i.data,"),
        QStringLiteral("i.especie"),
    };
}

QString empresaContabil()
{
    return NomeEmpresa(EmpresaAtual().toDouble());
}

QString periodoContabil()
{
    const FormatSettings& fs = FormatSettings::current();
    const QString de = fs.formatDate(DataHoraServidor().date());
    const QString ate = fs.formatDate(DataHoraServidor().date());
    return de + QStringLiteral(" a ") + ate;
}

std::unique_ptr<TableDataSource> rowsOf(db::Query& query)
{
    QStringList columns;
    for (int i = 0; i < query.fieldCount(); ++i)
        columns << query.field(i).name();
    auto rows = std::make_unique<TableDataSource>(columns);
    if (!query.isActive())
        return rows;
    query.first();
    for (; !query.eof(); query.next()) {
        QVariantList values;
        values.reserve(columns.size());
        for (int i = 0; i < query.fieldCount(); ++i)
            values << query.field(i).value();
        rows->appendRow(values);
    }
    query.first();
    return rows;
}

RelatorioInconsistencia::RelatorioInconsistencia() : m_report(QStringLiteral("Relatorio"))
{
    PageSetup& page = m_report.pageSetup();
    page.paper = QPageSize::A4;
    page.orientation = QPageLayout::Portrait;
    page.marginLeft = page.marginRight = page.marginTop = 6.35;
    page.marginBottom = 19.05;
    const double width = page.printableRect().width(); // 197.3 mm

    const FontSpec titulo{.pointSize = 14, .bold = true};
    const FontSpec rotulo{.pointSize = 9, .bold = true};
    const FontSpec legenda{.pointSize = 9, .italic = true};
    const FontSpec coluna{.pointSize = 8, .bold = true};
    const FontSpec dado{.pointSize = 8};
    const FontSpec rodape{.pointSize = 7};

    // Columns: x, width.
    struct Col
    {
        double x, w;
    };
    const Col empresa{0, 14}, data{16, 17}, chave{35, 18}, especie{55, 30}, documento{87, 32},
        descricao{121, width - 121};

    Band& header = m_report.pageHeader();
    header.setHeight(24);
    header.addLabel(QStringLiteral("ppLabel1"), {0, 0, width, 7},
                    QStringLiteral("Relação Inconsistências Contabilização"), titulo,
                    Alignment::Center);
    header.addLine(QStringLiteral("ppLine1"), {0, 8, width, 0.5}, Line::Position::Top);
    header.addLabel(QStringLiteral("ppLabel2"), {0, 10, 16, 4.5}, QStringLiteral("Empresa:"),
                    rotulo);
    m_empresa = header.addLabel(QStringLiteral("pplbEmpresa"), {16, 10, 110, 4.5},
                                QStringLiteral("-"), legenda);
    header.addLabel(QStringLiteral("ppLabel3"), {130, 10, 16, 4.5}, QStringLiteral("Período:"),
                    rotulo);
    m_periodo = header.addLabel(QStringLiteral("pplbPeriodo"), {146, 10, width - 146, 4.5},
                                QStringLiteral("-"), legenda);
    header.addLine(QStringLiteral("ppLine2"), {0, 16.5, width, 0.5}, Line::Position::Top);
    header.addLabel(QStringLiteral("ppLabel4"), {empresa.x, 17.5, empresa.w, 4},
                    QStringLiteral("Empresa"), coluna, Alignment::Right);
    header.addLabel(QStringLiteral("ppLabel5"), {data.x, 17.5, data.w, 4}, QStringLiteral("Data"),
                    coluna);
    header.addLabel(QStringLiteral("ppLabel6"), {chave.x, 17.5, chave.w, 4},
                    QStringLiteral("Chave"), coluna, Alignment::Right);
    header.addLabel(QStringLiteral("ppLabel7"), {especie.x, 17.5, especie.w, 4},
                    QStringLiteral("Espécie"), coluna);
    header.addLabel(QStringLiteral("ppLabel8"), {documento.x, 17.5, documento.w, 4},
                    QStringLiteral("Documento"), coluna);
    header.addLabel(QStringLiteral("ppLabel9"), {descricao.x, 17.5, descricao.w, 4},
                    QStringLiteral("Descrição"), coluna);
    header.addLine(QStringLiteral("ppLine3"), {0, 22.5, width, 0.5}, Line::Position::Top);

    Band& detail = m_report.detail();
    detail.setHeight(4.6);
    detail.addDataText(QStringLiteral("ppDBText1"), {empresa.x, 0.3, empresa.w, 4},
                       QStringLiteral("CODIGO_EMPRESA"), dado, Alignment::Right);
    detail.addDataText(QStringLiteral("ppDBText2"), {data.x, 0.3, data.w, 4},
                       QStringLiteral("DATA"), dado);
    detail.addDataText(QStringLiteral("ppDBText3"), {chave.x, 0.3, chave.w, 4},
                       QStringLiteral("CHAVE"), dado, Alignment::Right);
    detail.addDataText(QStringLiteral("ppDBText4"), {especie.x, 0.3, especie.w, 4},
                       QStringLiteral("ESPECIE"), dado);
    detail.addDataText(QStringLiteral("ppDBText5"), {documento.x, 0.3, documento.w, 4},
                       QStringLiteral("DOCUMENTO"), dado);
    DataText* texto =
        detail.addDataText(QStringLiteral("ppDBMemo1"), {descricao.x, 0.3, descricao.w, 4},
                           QStringLiteral("DESCRICAO_ERRO"), dado);
    texto->setWrap(WrapMode::Words);

    Band& footer = m_report.pageFooter();
    footer.setHeight(6);
    footer.addLine(QStringLiteral("ppLine4"), {0, 0, width, 0.5}, Line::Position::Top);
    footer.addLabel(QStringLiteral("ppLabel10"), {0, 1.5, 70, 4},
                    QStringLiteral("Norva - Sistemas Corporativos - RB"), rodape);
    footer.addLabel(QStringLiteral("ppLabel11"), {95, 1.5, 13, 4}, QStringLiteral("Emissão:"),
                    rodape);
    footer.addSystemText(QStringLiteral("ppSystemVariable1"), {108, 1.5, 40, 4},
                         SystemText::Field::PrintDateTime, rodape);
    footer.addLabel(QStringLiteral("ppLabel12"), {width - 25, 1.5, 10, 4}, QStringLiteral("Pag.:"),
                    rodape);
    footer.addSystemText(QStringLiteral("ppSystemVariable2"), {width - 15, 1.5, 15, 4},
                         SystemText::Field::PageNumber, rodape, Alignment::Right);
}

} // namespace norva::errors
