#pragma once

// What the page viewer and preview tests share: the application, and a
// report whose pages are easy to tell apart.

#include "qtenvironment.h"
#include "report.h"

#include <QApplication>
#include <QString>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>

inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace norva::test {

using WidgetEnvironment = QtEnvironment<QApplication>;

// Pages of 100 x 100 mm: a header with "Página N" and seven rows,
// "Linha 1", "Linha 2"... on each page. Counts its runs.
struct PagedReport
{
    engine::TableDataSource data{{"LINHA"}};
    engine::Report report{QStringLiteral("teste")};
    int runs = 0;

    explicit PagedReport(int pages)
    {
        for (int i = 1; i <= pages * 7; ++i)
            data.appendRow({QStringLiteral("Linha %1").arg(i)});
        report.setDataSource(&data);
        engine::PageSetup& s = report.pageSetup();
        s.paper = QPageSize::Custom;
        s.customSize = QSizeF(100, 100);
        s.marginLeft = s.marginTop = s.marginRight = s.marginBottom = 10;
        engine::Band& h = report.pageHeader();
        h.setHeight(10);
        h.addLabel("titulo", {0, 0, 30, 5}, "Página");
        h.addSystemText("numero", {30, 0, 20, 5}, engine::SystemText::Field::PageNumber);
        report.detail().setHeight(10);
        report.detail().addDataText("linha", {0, 0, 60, 5}, "LINHA");
        report.detail().addRect("celula", {0, 0, 80, 10});
        report.setBeforePrint([this](const engine::Row&) { ++runs; });
    }
};

} // namespace norva::test
