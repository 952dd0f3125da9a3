#include "traceoutput.h"

#include "csvexport.h"
#include "outputfile.h"

#include <QIODevice>
#include <cerrno>

namespace norva::trace {

namespace {

QVariant id(qint64 v)
{
    return v == 0 ? QVariant() : QVariant(qlonglong(v));
}

QVariant textOrNull(const QString& s)
{
    return s.isEmpty() ? QVariant() : QVariant(s);
}

QVariant dateOrNull(const QDate& d)
{
    return d.isValid() ? QVariant(d) : QVariant();
}

QByteArray csvField(const QVariant& v)
{
    const QString s = report::csvValue(v);
    if (s.contains(u',') || s.contains(u'"') || s.contains(u'\n') || s.contains(u'\r'))
        return (u'"' + QString(s).replace(u'"', QStringLiteral("\"\"")) + u'"').toUtf8();
    return s.toUtf8();
}

} // namespace

TraceTable detailTable(const TraceResult& result)
{
    TraceTable t;
    t.columns = QStringList{"NIVEL",
                            "ID_LOTE_ENTRADA",
                            "RASTREABILIDADE",
                            "CODIGO_PRODUTO",
                            "DESCRICAO_PRODUTO",
                            "QUANTIDADE_PECAS",
                            "PESO_LIQUIDO",
                            "PESO_BRUTO",
                            "SITUACAO",
                            "LIGACAO",
                            "DOCUMENTO",
                            "ID_LOTE_ANTERIOR",
                            "DOCUMENTO_ENTRADA",
                            "DATA_ABATE",
                            "DATA_PRODUCAO",
                            "ID_TABELA_PCP",
                            "CODIGO_EMPRESA",
                            "DESTINO",
                            "CAMARA",
                            "SEQUENCIAL_PEDIDO",
                            "SEQUENCIAL_ROMANEIO",
                            "PLACA_VEICULO",
                            "DATA_FATURAMENTO",
                            "PAIS",
                            "SIGLA",
                            "ID_INVENTARIO",
                            "ALMOXARIFADO",
                            "OP_CONSUMO",
                            "MARCA"};
    t.rows.reserve(result.rows.size());
    for (const TraceRow& r : result.rows)
        t.rows.push_back({qlonglong(r.nivel),
                          qlonglong(r.idLoteEntrada),
                          textOrNull(r.rastreabilidade),
                          id(r.codigoProduto),
                          textOrNull(r.descricaoProduto),
                          r.quantidadePecas,
                          r.pesoLiquido,
                          r.pesoBruto,
                          situacaoText(r.situacao),
                          ligacaoText(r.ligacao),
                          textOrNull(r.documento),
                          id(r.idLoteAnterior),
                          textOrNull(r.documentoEntrada),
                          dateOrNull(r.dataAbate),
                          dateOrNull(r.dataProducao),
                          id(r.idTabelaPcp),
                          id(r.codigoEmpresa),
                          textOrNull(r.destino),
                          textOrNull(r.camara),
                          id(r.pedido),
                          id(r.romaneio),
                          textOrNull(r.placaVeiculo),
                          dateOrNull(r.dataFaturamento),
                          textOrNull(r.pais),
                          textOrNull(r.siglaDestino),
                          id(r.inventario),
                          textOrNull(r.descricaoAlmoxarifado),
                          id(r.tabelaConsumo),
                          textOrNull(r.marca)});
    return t;
}

TraceTable summaryTable(const TraceResult& result)
{
    TraceTable t;
    t.columns =
        QStringList{"SECAO", "CHAVE", "CAIXAS", "QUANTIDADE_PECAS", "PESO_LIQUIDO", "PESO_BRUTO"};
    for (const SummaryRow& s : result.summary)
        t.rows.push_back({s.secao, textOrNull(s.chave), qlonglong(s.caixas), s.quantidadePecas,
                          s.pesoLiquido, s.pesoBruto});
    return t;
}

void writeTableCsv(const TraceTable& table, QIODevice& out)
{
    auto write = [&](const QByteArray& bytes) {
        errno = 0;
        if (out.write(bytes) != bytes.size())
            throw OutputError(writeFailureReason(out).toStdString());
    };
    QByteArray line;
    for (int c = 0; c < table.columns.size(); ++c) {
        if (c > 0)
            line += ',';
        line += csvField(table.columns[c]);
    }
    write(line + "\r\n");
    for (const QVariantList& row : table.rows) {
        line.clear();
        for (int c = 0; c < row.size(); ++c) {
            if (c > 0)
                line += ',';
            line += csvField(row[c]);
        }
        write(line + "\r\n");
    }
}

void exportTableCsv(const TraceTable& table, const QString& path)
{
    OutputFile file(path);
    writeTableCsv(table, file.device());
    file.commit();
}

} // namespace norva::trace
