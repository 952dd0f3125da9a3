/*
 * Turns the lookup dialogs' choices into SQL text. searchCondition builds a WHERE line from a
 * field, its kind, an operator and the case choice, with Predicado supplying the comparison and
 * the bound value. applySearch then places that line after the last WHERE marker of a statement
 * framed by framedSql or framedReportSql, and applySort rewrites everything from the ORDER BY
 * marker on. toggledSortSql works on free SQL text instead of marker lines, alternating a field's
 * direction on each call.
 */
#include "lookupsql.h"

namespace norva::lookup {

namespace {

// The Portuguese operator names, matched against the operator list's item data.
const QString kContendo = QStringLiteral("Contendo");
const QString kIniciado = QStringLiteral("Iniciado");
const QString kFinalizado = QStringLiteral("Finalizado");

bool isComparisonOperator(const QString& op)
{
    static const QStringList ops = {QStringLiteral("="),  QStringLiteral("<"),
                                    QStringLiteral("<="), QStringLiteral(">"),
                                    QStringLiteral(">="), QStringLiteral("<>")};
    return ops.contains(op);
}

bool isLikeOperator(const QString& op)
{
    return op == kContendo || op == kIniciado || op == kFinalizado;
}

bool isBlankOrControl(QChar c)
{
    // Code points up to 0x20 cover the ASCII controls and space, the control category adds DEL and
    // the C1 range, and isSpace adds other Unicode spaces such as the no-break space.
    return c.unicode() <= 0x20 || c.category() == QChar::Other_Control || c.isSpace();
}

} // namespace

// The two lists differ only in which pattern operator leads.
QStringList operatorsStartingWithIniciado()
{
    return {kIniciado,           kFinalizado,          kContendo,
            QStringLiteral("="), QStringLiteral("<"),  QStringLiteral("<="),
            QStringLiteral(">"), QStringLiteral(">="), QStringLiteral("<>")};
}

QStringList operatorsStartingWithContendo()
{
    return {kContendo,           kIniciado,
            kFinalizado,         QStringLiteral("="),
            QStringLiteral("<"), QStringLiteral("<="),
            QStringLiteral(">"), QStringLiteral(">="),
            QStringLiteral("<>")};
}

// Example: "\t ana \n" gives "ana"; a text of blanks only gives an empty one.
QString trimSearchText(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlankOrControl(text.at(begin)))
        ++begin;
    while (end > begin && isBlankOrControl(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

Comparison Predicado(const QString& operador, const QString& valor, const QString& valueExpression)
{
    const QString v = trimSearchText(valor);
    if (v.size() > kMaxSearchText)
        throw SearchError(QStringLiteral("O texto da pesquisa passa de %1 caracteres.")
                              .arg(kMaxSearchText)
                              .toStdString());
    // The backslash is the pattern's escape character on every backend (it
    // is PostgreSQL's default one): doubled, a typed backslash is a plain
    // character everywhere, and a text ending with one stays a valid pattern.
    const QString like = QStringLiteral("LIKE ") + valueExpression + QStringLiteral(" ESCAPE '\\'");
    QString pattern = v;
    // Example: Iniciado with " a\b " gives the pattern "a\\b%"; a comparison operator takes the
    // trimmed text as typed, with no doubling.
    pattern.replace(u'\\', QStringLiteral("\\\\"));
    if (operador == kContendo)
        return {like, u'%' + pattern + u'%'};
    if (operador == kIniciado)
        return {like, pattern + u'%'};
    if (operador == kFinalizado)
        return {like, u'%' + pattern};
    if (isComparisonOperator(operador))
        return {operador + u' ' + valueExpression, v};
    throw SearchError(
        QStringLiteral("Operador de pesquisa inválido: \"%1\".").arg(operador).toStdString());
}

QString quoteIdentifier(const QString& name)
{
    QString inner = name;
    inner.replace(u'"', QStringLiteral("\"\""));
    return u'"' + inner + u'"';
}

SearchCondition searchCondition(const QString& fieldName, ColumnKind kind, const QString& operador,
                                CaseChoice caseChoice, const QString& searchText)
{
    if (fieldName.isEmpty())
        throw SearchError("Nenhum campo escolhido para a pesquisa.");
    QString column = quoteIdentifier(fieldName);
    QString value = u':' + QLatin1String(kSearchParam);
    const QString dateFormat = QStringLiteral("'DD/MM/YYYY'");
    // A number or date column becomes text through TO_CHAR, dates as DD/MM/YYYY, when a case
    // function or a pattern is applied; with an exact comparison a date column stays as it is and
    // the value is parsed by TO_DATE instead, while a number compares directly.
    if (kind != ColumnKind::Text) {
        if (caseChoice != CaseChoice::Identical || isLikeOperator(operador))
            column = QStringLiteral("TO_CHAR(") + column +
                     (kind == ColumnKind::Date ? QStringLiteral(", ") + dateFormat : QString()) +
                     u')';
        else if (kind == ColumnKind::Date)
            value = QStringLiteral("TO_DATE(") + value + QStringLiteral(", ") + dateFormat + u')';
    }
    switch (caseChoice) {
    case CaseChoice::Upper:
        column = QStringLiteral("Upper(") + column + u')';
        value = QStringLiteral("Upper(") + value + u')';
        break;
    case CaseChoice::Lower:
        column = QStringLiteral("Lower(") + column + u')';
        value = QStringLiteral("Lower(") + value + u')';
        break;
    case CaseChoice::Identical:
        break;
    }
    const Comparison c = Predicado(operador, searchText, value);
    // Example: field Nome of text kind, Contendo, Upper and "ana" give a line starting WHERE
    // Upper("Nome") LIKE Upper( followed by the parameter, with the value "%ana%".
    return {QStringLiteral("WHERE ") + column + u' ' + c.text, c.value};
}

QStringList framedSql(const QString& callerSql, const QString& orderField)
{
    // The caller's statement becomes a subquery followed by the WHERE and ORDER BY marker lines,
    // five lines in all or six with an order field, which is trimmed before quoting.
    QStringList lines = {QStringLiteral("SELECT * FROM ("), callerSql, QStringLiteral(")"),
                         QLatin1String(kWhereMarker), QLatin1String(kOrderByMarker)};
    if (!orderField.isEmpty())
        lines.append(QStringLiteral("ORDER BY ") + quoteIdentifier(orderField.trimmed()));
    return lines;
}

QStringList framedReportSql(const QString& callerSql)
{
    return {QStringLiteral("SELECT T.*  FROM ("), callerSql, QStringLiteral(") T "),
            QLatin1String(kWhereMarker), QLatin1String(kOrderByMarker)};
}

int lastLineContaining(const QStringList& lines, const QString& marker)
{
    // Scans from the end, so the last line containing the marker as a substring wins; -1 when none
    // does.
    for (qsizetype i = lines.size() - 1; i >= 0; --i)
        if (lines.at(i).contains(marker))
            return int(i);
    return -1;
}

void applySearch(QStringList& lines, const QString& conditionLine)
{
    const QString whereMarker = QLatin1String(kWhereMarker);
    int w = lastLineContaining(lines, whereMarker);
    const int o = lastLineContaining(lines, QLatin1String(kOrderByMarker));
    if (w < 0) {
        // No place kept for a condition: it goes before the order, if any.
        w = o >= 0 ? o : int(lines.size());
    } else {
        // The marker and an earlier condition, up to the ORDER BY marker.
        lines.remove(w, (o > w ? o : int(lines.size())) - w);
    }
    lines.insert(w, whereMarker);
    lines.insert(w + 1, conditionLine);
}

void applySort(QStringList& lines, const QString& fieldName)
{
    const int o = lastLineContaining(lines, QLatin1String(kOrderByMarker));
    // Everything from the ORDER BY marker on is replaced; the condition between the markers, and
    // so the bound search value, stays.
    if (o >= 0)
        lines.erase(lines.begin() + o, lines.end());
    else
        lines.append(QLatin1String(kWhereMarker));
    lines.append(QLatin1String(kOrderByMarker));
    lines.append(QStringLiteral("ORDER BY ") + quoteIdentifier(fieldName));
}

QString wordSearchValue(const QString& upperText, SearchMode mode)
{
    const QString t = trimSearchText(upperText);
    switch (mode) {
    case SearchMode::Conteudo:
        return u'%' + t + u'%';
    case SearchMode::IniciadoPor:
        return t + u'%';
    case SearchMode::FinalizadoPor:
        return u'%' + t;
    }
    return t;
}

QString toggledSortSql(const QString& text, const QString& fieldName)
{
    // The text as lines each ending with a line break; "the end" below is the
    // text less that final break.
    QString t = text;
    if (!t.endsWith(u'\n'))
        t += u'\n';
    const qsizetype end = t.size() - 1;
    const QString lower = t.toLower();
    // Both keywords are found on a lowered copy as plain substrings, so the match ignores case,
    // and the first "where" counts.
    const qsizetype w = lower.indexOf(QLatin1String("where"));
    // The order clause is looked for after the condition: an "order by" before
    // the first "where" (a window function's) would otherwise cut the
    // condition off and list rows the statement excludes.
    const qsizetype o = lower.indexOf(QLatin1String("order by"), w >= 0 ? w : 0);
    // A part from `from` up to `to` (exclusive); empty when the bounds cross.
    auto part = [&t](qsizetype from, qsizetype to) {
        return to > from ? t.mid(from, to - from) : QString();
    };
    // Each part starts at the second character after its keyword.
    const qsizetype afterWhere = w + 6;
    const qsizetype afterOrder = o + 9;

    QString condition;
    QString order;
    QString head = t;
    if (w >= 0 && o < 0) {
        condition = part(afterWhere, end);
        head = t.left(w);
    } else if (o >= 0 && w < 0) {
        order = part(afterOrder, end);
        head = t.left(o);
    } else if (w >= 0 && o >= 0) {
        condition = part(afterWhere, o);
        order = part(afterOrder, end);
        head = t.left(w);
    }

    // Trailing blanks of the head go, so that repeated sorts do not pile them up.
    qsizetype headEnd = head.size();
    while (headEnd > 0 && head.at(headEnd - 1).isSpace())
        --headEnd;
    QString result = head.left(headEnd);
    const QString trimmedCondition = condition.trimmed();
    if (!trimmedCondition.isEmpty())
        result += QStringLiteral(" where ") + trimmedCondition;
    const QString q = quoteIdentifier(fieldName);
    const QString ascending = QStringLiteral(" ASC /* ORDER ASC */");
    const QString direction = t.contains(QStringLiteral(" order by ") + q + ascending)
                                  ? QStringLiteral(" DESC /* ORDER DESC */")
                                  : ascending;
    if (order != q)
        result += QStringLiteral(" order by ") + q + direction;
    return result;
}

} // namespace norva::lookup
