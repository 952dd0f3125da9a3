#include "xlsxoutput.h"

#include "errors.h"
#include "movementrows.h"
#include "outputfile.h"
#include "xlsxexport.h"

#include <QElapsedTimer>
#include <cstdio>

namespace norva::batch {

namespace {

// The report's rows as the spreadsheet writer reads them.
class MovementRowSource : public exporting::RowSource
{
public:
    explicit MovementRowSource(report::MovementRows& rows) : m_rows(rows) {}
    int columnCount() const override { return m_rows.columnCount(); }
    QString columnName(int column) const override { return m_rows.columnName(column); }
    bool next() override { return m_rows.next(); }
    QVariant value(int column) const override { return m_rows.value(column); }
    QString text(int column) const override { return m_rows.text(column); }

private:
    report::MovementRows& m_rows;
};

} // namespace

int writeXlsxOutput(report::MovementRows& rows, const QString& file,
                    const std::function<void(const QString&)>& progress)
{
    QElapsedTimer timer;
    timer.start();
    exporting::XlsxOptions options;
    options.progress = [&](qint64 n) { progress(QStringLiteral("%1 linhas...").arg(n)); };
    try {
        MovementRowSource source(rows);
        const exporting::XlsxSummary s = exporting::writeRowsXlsx(source, file, options);
        if (s.dataSheets > 1)
            progress(QStringLiteral("%1 planilhas: cada uma comporta %2 linhas.")
                         .arg(s.dataSheets)
                         .arg(exporting::kMaxSheetRows));
        if (s.cutTexts > 0)
            progress(QStringLiteral("%1 textos cortados em %2 caracteres.")
                         .arg(s.cutTexts)
                         .arg(exporting::kMaxCellText));
        progress(QStringLiteral("%1 linhas gravadas em %2 s.")
                     .arg(s.rows)
                     .arg(double(timer.elapsed()) / 1000.0, 0, 'f', 1));
        return 0;
    } catch (const db::DatabaseError&) {
        throw; // reported as every database error of the run
    } catch (const std::runtime_error& e) {
        std::fprintf(stderr, "Não foi possível gravar %s: %s\n", qUtf8Printable(file), e.what());
        return 1;
    }
}

} // namespace norva::batch
