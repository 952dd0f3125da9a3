// The demo data generator: deterministic, the same on both backends, and
// holding every kind of movement that the report lists.

#include "demogenerator.h"
#include "query.h"
#include "schema.h"
#include "testsupport.h"

#include <QCryptographicHash>

using namespace norva;
using namespace norva::db;

namespace {

// Asks for 3000 boxes, which the lote_entrada check in the first test expects; the seed test
// copies these options and changes only the seed.
const demo::Options kOptions{3000, 7, QDate(2026, 6, 30)};

// Ordered content of every table the generator fills.
const std::pair<const char*, const char*> kTables[] = {
    {"norva_fis.empresa", "codigo_empresa"},
    {"norva_fis.pais", "id_pais"},
    {"norva_pec.destino_abate", "id_destino_abate"},
    {"norva_mat.camara", "id_camara"},
    {"norva_mat.almoxarifado", "codigo_almoxarifado"},
    {"norva_pcp.familia", "id_familia"},
    {"norva_pcp.grupo", "id_grupo"},
    {"norva_ven.linha", "sequencial_linha"},
    {"norva_ven.produto", "sequencial_produto"},
    {"norva_ven.produto_mix_item", "id_produto_mix, sequencial_produto"},
    {"norva_ven.ordem_venda", "id_ordem_venda"},
    {"norva_ven.romaneio", "sequencial_romaneio"},
    {"norva_ven.pedido", "sequencial_pedido"},
    {"norva_ven.item_pedido", "sequencial_item_pedido"},
    {"norva_ven.item_pedido_lote", "id_item_pedido_lote"},
    {"norva_ven.recepcao_produto", "id_recepcao_produto"},
    {"norva_ven.item_recepcao_produto", "id_item_recepcao_produto"},
    {"norva_ven.item_lote_devolucao", "id_item_lote_devolucao"},
    {"norva_ven.boletim_ocorrencia_dev_item", "id_boletim_ocorrencia_dev_item"},
    {"norva_pcp.tabela_pcp", "id_tabela_pcp"},
    {"norva_pcp.item_tabela_pcp", "id_item_tabela_pcp"},
    {"norva_pcp.lote_entrada", "id_lote_entrada"},
    {"norva_pcp.ordem_producao", "id_ordem_producao"},
    {"norva_pec.pesagem_desossa", "id_pesagem_desossa"},
    {"norva_pcp.inventario", "id_inventario"},
    {"norva_pcp.inventario_produto", "id_inventario_produto"},
    {"norva_pcp.inventario_canceladas", "id_inventario_canceladas"},
    {"norva_pcp.parametro_rastreabilidade", "codigo_empresa"},
};

// Turns a cell into text that is the same on every backend, so the hashes can be compared: numbers
// get six fixed decimals (2.5 becomes "2.500000"), dates become ISO text and blobs become hex.
QString cellText(const Field& f)
{
    // A marker for null keeps a null cell apart from an empty string.
    if (f.isNull())
        return QStringLiteral("<null>");
    switch (f.type()) {
    case FieldType::Number:
        return QString::number(f.asFloat(), 'f', 6);
    case FieldType::Date:
        return f.asDateTime().toString(Qt::ISODate);
    case FieldType::Blob:
        return QString::fromLatin1(f.asBytes().toHex());
    default:
        return f.asString();
    }
}

// Gives one line per table, in kTables order, as "table rows sha1". When two databases differ, the
// differing line names the table that differs.
QStringList digests(Database& d)
{
    QStringList out;
    for (const auto& [table, key] : kTables) {
        Query q(&d);
        // Sorting by the key from kTables makes the row order independent of how each backend
        // scans. One table has a two-column key.
        q.setSqlText(QStringLiteral("select * from %1 order by %2")
                         .arg(QLatin1String(table), QLatin1String(key)));
        q.open();
        QCryptographicHash h(QCryptographicHash::Sha1);
        int rows = 0;
        // The row count advances along with the cursor. The '|' after each cell keeps "ab","c"
        // from hashing like "a","bc".
        for (; !q.eof(); q.next(), ++rows)
            for (int i = 0; i < q.fieldCount(); ++i)
                h.addData(cellText(q.field(i)).toUtf8() + '|');
        // The row count stays readable outside the hash so the first test can match it by prefix.
        out << QStringLiteral("%1 %2 %3")
                   .arg(QLatin1String(table))
                   .arg(rows)
                   .arg(QString::fromLatin1(h.result().toHex()));
    }
    return out;
}

// Opens a database on the given server (a SQLite folder path or a PostgreSQL uri) and fills it
// using kOptions.
std::unique_ptr<Database> generated(const QString& server, const QString& name)
{
    auto d = std::make_unique<Database>();
    d->setDatabaseName(name);
    d->setParams({QStringLiteral("SERVER NAME=") + server});
    d->open();
    demo::generate(d->connection(), kOptions);
    return d;
}

} // namespace

// Two SQLite folders show that repeated runs give the same rows. The PostgreSQL database shows
// that the second backend gives the same rows too.
TEST(DemoGenerator, SameOptionsGiveTheSameRowsOnBothBackends)
{
    test::SqliteFolder a, b;
    test::PgDatabase pg;
    auto da = generated(a.path(), QStringLiteral("A"));
    auto db = generated(b.path(), QStringLiteral("B"));
    auto dp = generated(pg.uri(), QStringLiteral("P"));
    const QStringList ref = digests(*da);
    EXPECT_EQ(digests(*db), ref);
    EXPECT_EQ(digests(*dp), ref);
    // The trailing space makes the match exact, so a count such as 30000 would not pass as 3000.
    EXPECT_TRUE(std::any_of(ref.begin(), ref.end(), [](const QString& s) {
        return s.startsWith(QLatin1String("norva_pcp.lote_entrada 3000 "));
    }));

    // Another seed gives other data.
    test::SqliteFolder c;
    // Built by hand because generated always uses kOptions.
    auto dc = std::make_unique<Database>();
    dc->setDatabaseName(QStringLiteral("C"));
    dc->setParams({QStringLiteral("SERVER NAME=") + c.path()});
    dc->open();
    demo::Options other = kOptions;
    other.seed = 8;
    demo::generate(dc->connection(), other);
    // Only the seed differs from the reference run, so any digest change comes from the seed.
    EXPECT_NE(digests(*dc), ref);
}

// Every box source must hold at least one box with a production date and at least one without.
TEST(DemoGenerator, EveryMovementKindOccurs)
{
    test::SqliteFolder folder;
    auto d = generated(folder.path(), QStringLiteral("Data_Base"));
    // Box sources of the report's fourteen movements, each split by whether
    // the production item has a production date.
    const QString entry = QStringLiteral(
        "select count(*) from NORVA_PCP.LOTE_ENTRADA LE, NORVA_PCP.ITEM_TABELA_PCP IT, "
        "NORVA_PCP.TABELA_PCP T where LE.ID_ITEM_TABELA_PCP = IT.ID_ITEM_TABELA_PCP and "
        "T.ID_TABELA_PCP = IT.ID_TABELA_PCP and LE.ID_REQUISICAO_PRODUTO_ITEM is null and %1 and "
        "IT.DATA_PRODUCAO is %2");
    // Each entry is put into the %1 slot of entry. nvl counts a table with no OPERACAO as 'P', so
    // it is not 'R'. The last kind has no nvl, so tables whose OPERACAO is null fail its <> 'R'
    // and are left out.
    const QStringList kinds = {
        QStringLiteral("LE.ID_ITEM_RECEPCAO_PRODUTO is null and LE.ID_ITEM_LOTE_DEVOLUCAO is null "
                       "and nvl(T.OPERACAO,'P') <> 'R'"),
        QStringLiteral("LE.ID_ITEM_RECEPCAO_PRODUTO is null and LE.ID_ITEM_LOTE_DEVOLUCAO is null "
                       "and nvl(T.OPERACAO,'P') = 'R'"),
        QStringLiteral("LE.ID_ITEM_RECEPCAO_PRODUTO is not null"),
        QStringLiteral("LE.ID_ITEM_LOTE_DEVOLUCAO is not null"),
        QStringLiteral("LE.ID_LOTE_ENTRADA in (select ID_LOTE_ENTRADA from "
                       "NORVA_PCP.INVENTARIO_CANCELADAS)"),
        QStringLiteral(
            "LE.ID_LOTE_ENTRADA in (select ID_LOTE_ENTRADA from NORVA_PEC.PESAGEM_DESOSSA)"),
        QStringLiteral("LE.ID_ITEM_PEDIDO_LOTE is not null and LE.ID_ITEM_LOTE_DEVOLUCAO is null"),
        QStringLiteral("LE.ID_ITEM_PEDIDO_LOTE is not null and LE.ID_ITEM_LOTE_DEVOLUCAO is not "
                       "null and T.OPERACAO <> 'R'"),
    };
    // Eight kinds times two date cases gives sixteen counts. A failure message names the kind and
    // the date case.
    for (const QString& kind : kinds)
        for (const char* date : {"not null", "null"}) {
            Query q(d.get());
            // The two-argument arg fills %1 and %2 in one pass, so text put in by the kind is not
            // replaced again.
            q.setSqlText(entry.arg(kind, QLatin1String(date)));
            q.open();
            EXPECT_GT(q.field(0).asInteger(), 0) << kind.toStdString() << " / " << date;
        }
    // Checks that optional columns are sometimes null, that both ORIGEM 'T' lines and other lines
    // have boxes, and that there are at least two companies: the distinct count minus one must be
    // above zero.
    const QStringList others = {
        QStringLiteral(
            "select count(*) from NORVA_PCP.ITEM_TABELA_PCP where RASTREABILIDADE is null"),
        QStringLiteral("select count(*) from NORVA_PCP.LOTE_ENTRADA where ID_CAMARA is null"),
        QStringLiteral(
            "select count(*) from NORVA_PCP.LOTE_ENTRADA where CERTIFICADO_SANITARIO is null"),
        QStringLiteral("select count(*) from NORVA_PCP.LOTE_ENTRADA LE, NORVA_VEN.PRODUTO P, "
                       "NORVA_VEN.LINHA L where P.SEQUENCIAL_PRODUTO = LE.SEQUENCIAL_PRODUTO and "
                       "L.SEQUENCIAL_LINHA = P.SEQUENCIAL_LINHA and L.ORIGEM = 'T'"),
        QStringLiteral("select count(*) from NORVA_PCP.LOTE_ENTRADA LE, NORVA_VEN.PRODUTO P, "
                       "NORVA_VEN.LINHA L where P.SEQUENCIAL_PRODUTO = LE.SEQUENCIAL_PRODUTO and "
                       "L.SEQUENCIAL_LINHA = P.SEQUENCIAL_LINHA and L.ORIGEM <> 'T'"),
        QStringLiteral("select count(distinct CODIGO_EMPRESA) - 1 from NORVA_PCP.TABELA_PCP"),
        QStringLiteral(
            "select count(*) from NORVA_PCP.ITEM_TABELA_PCP where CODIGO_EMPRESA is null"),
    };
    // Each query returns a single count, and that count must be positive.
    for (const QString& sql : others) {
        Query q(d.get());
        q.setSqlText(sql);
        q.open();
        EXPECT_GT(q.field(0).asInteger(), 0) << sql.toStdString();
    }
}
