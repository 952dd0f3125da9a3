#pragma once

// Shared fixture of the lookup dialog tests: a database on each backend with
// families and shipping lists, the module's application object collecting
// errors, and a way to act inside a modal dialog.

#include "errors.h"
#include "moduleapplication.h"
#include "qtenvironment.h"
#include "query.h"
#include "testsupport.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QTest>
#include <QTimer>
#include <functional>

namespace norva::test {

class LookupDialogTest : public BackendTest
{
protected:
    void SetUp() override
    {
        BackendTest::SetUp();
        app = std::make_unique<ModuleApplication>();
        app->setExceptionHandler(
            [this](QObject*, const std::exception& e) { errors << QString::fromUtf8(e.what()); });
        addFamilies({{1, "AÇÃO", 1},
                     {2, "xABCy", 1},
                     {3, "Bovino", 0},
                     {4, "O'Brien", 1},
                     {5, nullptr, 1},
                     {6, "Suíno", 0}});
    }
    void TearDown() override
    {
        app.reset();
        BackendTest::TearDown();
    }

    struct Family
    {
        int code;
        const char* name;
        int active;
    };
    void addFamilies(const std::vector<Family>& families)
    {
        db::Query q;
        q.setSqlText(QStringLiteral("INSERT INTO NORVA_PCP.FAMILIA (ID_FAMILIA, CODIGO_FAMILIA, "
                                    "DESCRICAO, ATIVO) VALUES (:ID, :ID, :D, :A)"));
        m_db->startTransaction();
        for (const Family& f : families) {
            q.paramByName(QStringLiteral("ID")).setInteger(f.code);
            q.paramByName(QStringLiteral("D"))
                .setText(f.name ? QString::fromUtf8(f.name) : QString());
            q.paramByName(QStringLiteral("A")).setInteger(f.active ? 1 : 0);
            q.execSql();
        }
        m_db->commit();
    }

    // Every family row as text, to see that nothing changed.
    QStringList snapshot()
    {
        db::Query q;
        q.setSqlText(QStringLiteral("SELECT ID_FAMILIA, DESCRICAO, ATIVO FROM NORVA_PCP.FAMILIA "
                                    "ORDER BY ID_FAMILIA"));
        QStringList rows;
        for (q.open(); !q.eof(); q.next())
            rows << q.field(0).asString() + u'|' + q.field(1).asString() + u'|' +
                        q.field(2).asString();
        return rows;
    }

    // Runs `during` once the modal dialog is up, then calls `open` (which
    // shows it); a dialog still up after `during` is cancelled.
    template <class Dialog, class Open>
    auto whileOpen(Dialog& d, const std::function<void()>& during, Open open)
    {
        bool ran = false;
        QTimer::singleShot(0, &d, [&] {
            if (!QTest::qWaitForWindowExposed(&d)) {
                ADD_FAILURE() << "dialog not shown";
                d.reject();
                return;
            }
            QApplication::processEvents();
            during();
            ran = true;
            if (d.isVisible())
                d.reject();
        });
        auto result = open();
        EXPECT_TRUE(ran) << "the dialog did not run";
        return result;
    }

    // Codes (column 0 of the query) of the rows the grid shows, as far as read.
    static QList<qlonglong> shownCodes(QAbstractItemView* grid, db::Query& q)
    {
        QList<qlonglong> codes;
        const int rows = grid->model()->rowCount();
        for (int r = 0; r < rows; ++r)
            codes << q.cachedValue(r, 0).toLongLong();
        return codes;
    }

    static void screenshot(QWidget* w, const QString& name)
    {
        w->grab().save(QDir::temp().filePath(name + QStringLiteral(".png")));
    }

    std::unique_ptr<ModuleApplication> app;
    QStringList errors;
};

} // namespace norva::test
