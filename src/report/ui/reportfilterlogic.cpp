/*
 * Turns each code field of the report window into two things: the lookup query its button opens,
 * and the table, columns and condition used to check a typed code. It then decides, from the
 * lookup's result, what the field's label and text become. lookupFor and validationFor switch over
 * the same six fields, and exitActs keeps the mix field inert while its box is unchecked.
 */
#include "reportfilterlogic.h"

namespace norva::report {

namespace {

// Wraps the number in single quotes for comparison with the company column; 15 becomes '15'.
QString quotedKey(qint64 empresa)
{
    // The company key is the program's own number, never text typed by a user.
    return u'\'' + QString::number(empresa) + u'\'';
}

} // namespace

QString romaneioNaoEncontrado()
{
    return QStringLiteral("Romaneio não encontrado ou não cadastrado no sistema!");
}

// familia is read only by the product lookup and empresa only by the shipping-list lookup; the
// other fields ignore both.
LookupCall lookupFor(CodeField field, qint64 familia, qint64 empresa)
{
    LookupCall s;
    switch (field) {
    case CodeField::Familia:
        s.multipleChoice = true;
        s.sql = QStringLiteral("select /*PRG#8480*/ codigo_familia \"Código\", descricao "
                               "\"Descrição\", ativo   from norva_pcp.familia ");
        break;
    case CodeField::Produto: {
        // The family is the field's number, written as a number.
        const QString f = QString::number(familia);
        // DECODE makes a family of 0 match every family. With familia 0 the condition reads
        // f.codigo_familia = DECODE(0, 0, f.codigo_familia, 0), which compares the column with
        // itself; with 7 it compares it with 7.
        s.sql = QStringLiteral("select /*PRG#8480*/ p.codigo_produto \"Código\" , p.descricao "
                               "\"Descrição\" from norva_ven.produto p,  norva_pcp.grupo g, "
                               "norva_pcp.familia f  WHERE p.Id_Grupo = g.id_grupo AND "
                               "g.id_familia = f.Id_Familia    AND f.codigo_familia   = DECODE(") +
                f + QStringLiteral(", 0, f.codigo_familia,") + f + QStringLiteral(") ");
        s.defaultOperator = 3;
        break;
    }
    case CodeField::Camara:
        s.sql = QStringLiteral("select /*PRG#8480*/ numero_camara \"Código\", descricao "
                               "\"Descrição\" from norva_mat.camara ");
        s.defaultOperator = 3;
        break;
    case CodeField::Mix:
        s.sql = QStringLiteral("SELECT pm.id_produto_mix \"Código\",        pm.descricao "
                               "\"Descrição\"    FROM norva_ven.produto_mix pm  ORDER BY "
                               "pm.id_produto_mix ASC");
        s.defaultOperator = 1;
        s.onlyWhenEnabled = true;
        s.focusFieldFirst = false;
        break;
    case CodeField::Romaneio:
        s.sql = QStringLiteral("SELECT r.sequencial_romaneio \"Código\",        trunc(r.data) "
                               "\"Data\",        r.placa_veiculo \"Placa Veículo\"   FROM "
                               "norva_ven.romaneio r ");
        // A company key of 0 drops the WHERE clause, so the lookup lists every company's shipping
        // lists.
        if (empresa != 0)
            s.sql += QStringLiteral(" WHERE r.codigo_empresa = ") + quotedKey(empresa);
        s.sql += QStringLiteral(" ORDER BY r.data DESC");
        s.defaultOperator = 1;
        s.onlyWhenEnabled = true;
        break;
    case CodeField::Destino:
        s.sql = QStringLiteral(
            "SELECT codigo_pais \"Código\", descricao \"Nome\" FROM norva_fis.pais ");
        s.defaultOperator = 3;
        s.onlyWhenEnabled = true;
        break;
    }
    return s;
}

CodeCheck validationFor(CodeField field, qint64 empresa)
{
    const QString todos = QStringLiteral("< Todos >");
    const QString todas = QStringLiteral("< Todas >");
    switch (field) {
    case CodeField::Familia:
        return {QStringLiteral("NORVA_pcp.FAMILIA"),
                QStringLiteral("descricao"),
                QStringLiteral("codigo_familia"),
                {},
                todas,
                {}};
    case CodeField::Produto:
        return {QStringLiteral("NORVA_VEN.PRODUTO"),
                QStringLiteral("DESCRICAO"),
                QStringLiteral("CODIGO_PRODUTO"),
                {},
                todos,
                {}};
    case CodeField::Camara:
        return {QStringLiteral("NORVA_MAT.CAMARA"),
                QStringLiteral("DESCRICAO"),
                QStringLiteral("NUMERO_CAMARA"),
                {},
                todas,
                {}};
    case CodeField::Mix:
        return {QStringLiteral("NORVA_VEN.PRODUTO_MIX"),
                QStringLiteral("DESCRICAO"),
                QStringLiteral("ID_PRODUTO_MIX"),
                {},
                todos,
                QStringLiteral("Mix de Produto não encontrado ou não cadastrado no sistema!")};
    case CodeField::Romaneio: {
        const QString k = quotedKey(empresa);
        return {QStringLiteral("NORVA_VEN.ROMANEIO"),
                QStringLiteral("DATA || ' - ' || PLACA_VEICULO"),
                QStringLiteral("SEQUENCIAL_ROMANEIO"),
                QStringLiteral(" CODIGO_EMPRESA = DECODE(") + k +
                    QStringLiteral(", 0, CODIGO_EMPRESA, ") + k + u')',
                todos,
                romaneioNaoEncontrado()};
    }
    case CodeField::Destino:
        return {QStringLiteral("NORVA_FIS.PAIS"),
                QStringLiteral("DESCRICAO"),
                QStringLiteral("CODIGO_PAIS"),
                {},
                todos,
                QStringLiteral("Destino não encontrado ou não cadastrado no sistema!")};
    }
    // Reached only for a value outside the enumeration, since every named field returns inside the
    // switch.
    return {};
}

bool exitActs(CodeField field, bool mixChecked)
{
    return field != CodeField::Mix || mixChecked;
}

ExitOutcome exitOutcome(CodeField field, qint64 value, const QVariant& found)
{
    // Company 0 is enough here because only the condition depends on the company, and this
    // function reads just allText and warning.
    const CodeCheck v = validationFor(field, 0);
    if (value == 0)
        return {v.allText, {}, false};
    if (found.isValid() && !found.isNull())
        return {found.toString(), {}, false};
    // Family, product and chamber have no warning, so an unknown code only blanks the label. Mix,
    // shipping list and destination warn and clear the field.
    if (v.warning.isEmpty())
        return {QString(), {}, false}; // the label empties, the code stays
    return {QString(), v.warning, true};
}

} // namespace norva::report
