// The report window as a person uses it, through the loaded module library on
// both backends: its defaults, the code fields with their checks and lookups,
// the option boxes, the run to the preview and to a PDF through the print
// dialog, the shipping-list filter, the click guard, cancelling and the
// languages. Pictures go to $TMPDIR/norva-screenshots.

#include "demogenerator.h"
#include "moduletestsupport.h"
#include "qtenvironment.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <map>
#include <sqlite3.h>
#include <thread>

using namespace norva;
using namespace norva::test;

namespace {

const auto* const kQt = ::testing::AddGlobalTestEnvironment(new QtEnvironment<QApplication>);

// One demo plant per backend for the whole binary.
class Plants : public ::testing::Environment
{
public:
    // Builds the demo plant for a backend on its first request, with 1500 boxes and seed 7, and
    // returns that same session on every later call. Data written by one test therefore stays for
    // the next test on that backend, so each test that writes must undo its own rows, as
    // ReportWindowTest::TearDown does for key 1.
    static HostSession& get(db::BackendKind kind)
    {
        // operator[] inserts an empty pointer for a kind not seen yet, so the null check is what
        // tells a first call from a later one.
        std::unique_ptr<HostSession>& p = s_plants[kind];
        if (!p) {
            p = std::make_unique<HostSession>(kind);
            demo::Options options;
            options.boxes = 1500;
            options.seed = 7;
            // The demo data is generated on the session's own database connection before the
            // session is handed to any test.
            demo::generate(p->database().connection(), options);
        }
        return *p;
    }
    // gtest tears environments down in the reverse order of registration, so these sessions are
    // destroyed after the last test but before the Qt environment registered above goes away, not
    // at static destruction.
    void TearDown() override { s_plants.clear(); }

private:
    static inline std::map<db::BackendKind, std::unique_ptr<HostSession>> s_plants;
};
const auto* const kPlants = ::testing::AddGlobalTestEnvironment(new Plants);

QString screenshotDir()
{
    // mkpath also succeeds when the directory is already there, so each call just returns the same
    // path.
    const QString dir = QDir::temp().filePath(QStringLiteral("norva-screenshots"));
    QDir().mkpath(dir);
    return dir;
}

void screenshot(QWidget* w, const QString& name)
{
    // grab() renders the widget into a pixmap. A failed save is a non-fatal failure, so a missing
    // picture never stops the test that takes it.
    EXPECT_TRUE(w->grab().save(QDir(screenshotDir()).filePath(name + QStringLiteral(".png"))));
}

QString pdfText(const QString& file)
{
    QProcess p;
    // -layout keeps the page's columns on their lines, and "-" sends the text to standard output.
    // If pdftotext is absent or fails, the result is empty and every contains() check on it fails.
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), file, QStringLiteral("-")});
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Runs `act` on the first modal window named `name` that comes up (once).
class WhenShown : public QObject
{
public:
    // The 5 ms timer belongs to this object and fires only while an event loop runs, such as the
    // nested loop of the modal dialog being waited for. Destroying the object at the end of its
    // scope stops the watch.
    WhenShown(const QString& name, std::function<void(QWidget*)> act)
        : m_name(name), m_act(std::move(act))
    {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] { poll(); });
        m_timer.start();
    }
    // Set just before the action runs. Callers read it after the triggering click or key returns,
    // to learn whether the dialog came up at all.
    bool ran = false;

private:
    void poll()
    {
        QWidget* w = QApplication::activeModalWidget();
        // Only the active modal widget is looked at, so a dialog with the right name that is not
        // modal, or is hidden, is never acted on.
        if (ran || !w || !w->isVisible() || w->objectName() != m_name)
            return;
        // ran is set and the timer stopped before the action runs. A timeout that fires again
        // during a nested loop inside the action therefore returns at once.
        ran = true;
        m_timer.stop();
        // Lets the dialog finish showing and take its focus before the action sends keys to it.
        QApplication::processEvents();
        m_act(w);
    }
    QString m_name;
    std::function<void(QWidget*)> m_act;
    QTimer m_timer;
};

// Records and answers every message box (errors included) while it exists.
class MessageBoxes : public QObject
{
public:
    // Each new visible message box is recorded once and answered with its default button, or with
    // its first button when it has no default, so a run that shows a box does not wait on a
    // person.
    MessageBoxes()
    {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            // m_last stops the same box from being counted twice while it closes. Being a
            // QPointer, it turns null once that box is deleted, so a later box is never mistaken
            // for it.
            if (!box || !box->isVisible() || box == m_last)
                return;
            m_last = box;
            texts << box->text();
            // defaultButton() returns a QPushButton, so the cast is only an upcast.
            QAbstractButton* b = static_cast<QAbstractButton*>(box->defaultButton());
            if (!b && !box->buttons().isEmpty())
                b = box->buttons().front();
            QTest::mouseClick(b, Qt::LeftButton);
        });
        m_timer.start();
    }
    QStringList texts;

private:
    QTimer m_timer;
    QPointer<QMessageBox> m_last;
};

// Each test gets the report window freshly opened by a freshly loaded module on the shared plant
// of its backend. SetUp leaves that window active with Portuguese captions.
class ReportWindowTest : public ::testing::TestWithParam<db::BackendKind>
{
protected:
    // The plant the window runs on.
    virtual HostSession& plant() { return Plants::get(GetParam()); }

    void SetUp() override
    {
        host = &plant();
        module = std::make_unique<LoadedModule>();
        // The language is handed over before dbSync, which is what makes the window come up in
        // Portuguese. The caption test switches languages later by repeating the same two calls.
        host->handOver({QStringLiteral("LANGUAGE=1")});
        ASSERT_EQ(module->dbSync(host->handle()), 0) << module->lastError().toStdString();
        // report(0) opens the window, which the test then finds as the only report window. The
        // tests run against that window.
        ASSERT_EQ(module->report(0), 0) << module->lastError().toStdString();
        ASSERT_EQ(reportWindows().size(), 1);
        w = reportWindows().front();
        w->activateWindow();
        // Clicks, key presses and focus checks in the tests need the window to be active, not
        // merely shown.
        ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    }
    void TearDown() override
    {
        // The module is released before the rows are deleted, so the window and module are gone
        // when the host cleans up.
        module.reset();
        // The module's session rows of key 1 are the host's too.
        host->exec(QStringLiteral("delete from norva.clausula_in where chave = 1"));
    }

    template <class T = QWidget> T* child(const char* name) const
    {
        // Searches the window's whole tree by object name. A missing child records a non-fatal
        // failure naming it and comes back null.
        T* c = w->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(c, nullptr) << name;
        return c;
    }
    QLineEdit* edit(const char* name) const { return child<QLineEdit>(name); }
    // Unlike child(), this dereferences the label straight away.
    QString text(const char* name) const { return child<QLabel>(name)->text(); }
    QAbstractButton* button(const char* name) const { return child<QAbstractButton>(name); }
    // The object the tests read the run's state from, through its properties running, queriesOpen,
    // lastPageCount and lastRowsRead.
    QObject* run() const { return w->findChild<QObject*>(QStringLiteral("ReportWindowRun")); }

    // Types a code into a field and leaves it with Tab, as a person does.
    void type(const char* field, const QString& code)
    {
        QLineEdit* e = edit(field);
        // A message box shown before may have taken the activation.
        w->activateWindow();
        // The line edit can take focus only once its window is active again.
        ASSERT_TRUE(QTest::qWaitForWindowActive(w));
        e->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
        ASSERT_TRUE(e->hasFocus()) << field;
        // Select all, then Backspace empties the field, so the typed code replaces the old one
        // instead of being added to it. An empty code leaves the field empty.
        e->selectAll();
        QTest::keyClick(e, Qt::Key_Backspace);
        QTest::keyClicks(e, code);
        // Tab makes the field lose focus, which is when its code is checked and its label filled.
        // The processEvents after it lets that check, and any message box it raises, run before
        // the caller reads the label.
        QTest::keyClick(e, Qt::Key_Tab);
        QApplication::processEvents();
    }

    void click(const char* name) { QTest::mouseClick(button(name), Qt::LeftButton); }

    void chooseCompany(qint64 code)
    {
        // The loop does not stop at a match, so with two items of the same code the last one is
        // chosen. With no match at all the assertion fails.
        auto* combo = child<QComboBox>("DBLookupComboBox1");
        for (int i = 0; i < combo->count(); ++i)
            if (combo->itemData(i).toLongLong() == code)
                combo->setCurrentIndex(i);
        ASSERT_EQ(combo->currentData().toLongLong(), code);
    }

    // The date fields are the module's own class: reached through their
    // "date" property.
    QDate date(const char* name) const { return child(name)->property("date").toDate(); }
    // Setting the "date" property directly gives the start (cxDateEdit3), end (cxDateEdit1) and
    // base (cxDateEdit2) dates without typing over the input mask.
    void setPeriod(const QDate& from, const QDate& to, const QDate& base)
    {
        child("cxDateEdit3")->setProperty("date", from);
        child("cxDateEdit1")->setProperty("date", to);
        child("cxDateEdit2")->setProperty("date", base);
    }

    // Clicks "&Imprime" and prints to file through the print dialog; true
    // when the dialog came up.
    bool printTo(const QString& file, const std::function<void()>& whileRunning = {})
    {
        // The output file is set on the printer of the window's own print dialog before the click,
        // so the run writes a PDF there.
        auto* dialog = w->findChild<QPrintDialog*>(QStringLiteral("PrintDialog1"));
        EXPECT_NE(dialog, nullptr);
        if (!dialog)
            return false;
        dialog->printer()->setOutputFileName(file);
        // whileRunning is queued with a zero-delay timer on the window, so it runs from the event
        // loop only after accept() returns, that is, while the run started by accepting is going
        // on.
        WhenShown accept(QStringLiteral("ppPrintDialog"), [&](QWidget* d) {
            if (whileRunning)
                QTimer::singleShot(0, w, whileRunning);
            static_cast<QDialog*>(d)->accept();
        });
        // Any message box during the print is answered so the run cannot hang on it, and it counts
        // as a failure.
        MessageBoxes boxes;
        click("B_Imprime");
        EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join(u'\n').toStdString();
        // false means the print dialog never became the active modal widget, so nothing was
        // printed.
        return accept.ran;
    }

    QVariant hostValue(const QString& sql) { return host->value(sql); }

    HostSession* host = nullptr;
    std::unique_ptr<LoadedModule> module;
    QWidget* w = nullptr;
};

QString dmy(const QDate& d)
{
    // The same dd/MM/yyyy pattern as the date edits' displayFormat, which the first test checks.
    return d.toString(QStringLiteral("dd/MM/yyyy"));
}

} // namespace

TEST_P(ReportWindowTest, ShowsItsDefaultsInTheirPlaces)
{
    const QDate today = QDate::currentDate();
    // The start is one month back. addMonths clamps the day, so on 31 March 2026 it is 28 February
    // 2026.
    EXPECT_EQ(date("cxDateEdit3"), today.addMonths(-1));
    EXPECT_EQ(date("cxDateEdit1"), today);
    EXPECT_EQ(date("cxDateEdit2"), today);
    EXPECT_EQ(edit("cxDateEdit3")->displayText(), dmy(today.addMonths(-1)));
    EXPECT_TRUE(child("cxDateEdit1")->property("calendarPopup").toBool());
    EXPECT_EQ(child("cxDateEdit1")->property("displayFormat").toString(),
              QStringLiteral("dd/MM/yyyy"));

    // The company the server holds as current, in the list of the permitted.
    auto* combo = child<QComboBox>("DBLookupComboBox1");
    // Get_Empresa is read from the host's session, the same one the module was synced with.
    const qint64 current =
        hostValue(QStringLiteral("select NORVA.PKG_NORVA.Get_Empresa from dual")).toLongLong();
    EXPECT_EQ(combo->currentData().toLongLong(), current);
    // The "all companies" entry is the last item, and the first item's text begins with the
    // company code padded as "( 01)".
    EXPECT_EQ(combo->itemText(combo->count() - 1), QStringLiteral("<Todas>"));
    EXPECT_EQ(combo->itemText(0).left(5), QStringLiteral("( 01)"));

    // One row per code field: its lookup button, its description label, whether the pair starts
    // enabled, and the label text shown while the field holds 0.
    struct Field
    {
        const char* edit;
        const char* button;
        const char* label;
        bool enabled;
        const char* all;
    };
    // Only the family, product and destination fields start enabled. The mix, shipping-list and
    // chamber fields wait for their option boxes.
    const Field fields[] = {{"NumEdit1", "SpeedButton1", "Label7", true, "< Todas >"},
                            {"NumEdit2", "SpeedButton2", "Label8", true, "< Todos >"},
                            {"edtMixProduto", "btnMixProduto", "txtMixProduto", false, "< Todos >"},
                            {"edtRomaneio", "btnRomaneio", "txtRomaneio", false, "< Todos >"},
                            {"edtDestino", "btnDestino", "txtDestino", true, "< Todos >"},
                            {"neditCamara", "btnCamara", "txtCamaraTodas", false, "< Todas >"}};
    for (const Field& f : fields) {
        SCOPED_TRACE(f.edit);
        EXPECT_EQ(edit(f.edit)->isEnabled(), f.enabled);
        EXPECT_EQ(button(f.button)->isEnabled(), f.enabled);
        EXPECT_EQ(text(f.label), QString::fromUtf8(f.all));
        // "Value" is the numeric content of the code field, 0 until a code is entered.
        EXPECT_EQ(edit(f.edit)->property("Value").toDouble(), 0.0);
        // Only the horizontal bits of the alignment are compared, so the vertical alignment may be
        // anything.
        EXPECT_EQ(edit(f.edit)->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
        // Fields at 143, buttons at 234 (21 x 21), labels at 259, window
        // coordinates.
        auto at = [this](QWidget* c) { return c->mapTo(w, QPoint(0, 0)); };
        EXPECT_EQ(at(edit(f.edit)).x(), 143);
        EXPECT_EQ(at(button(f.button)).x(), 234);
        EXPECT_EQ(button(f.button)->size(), QSize(21, 21));
        EXPECT_EQ(at(child(f.label)).x(), 259);
        const QLabel* l = child<QLabel>(f.label);
        EXPECT_TRUE(l->font().bold());
        EXPECT_EQ(l->font().pointSize(), 8);
        // A bold 8-point label drawn in navy (0, 0, 128).
        EXPECT_EQ(l->palette().color(QPalette::WindowText), QColor(0, 0, 128));
    }
    // The disabled code fields report the colour name clBtnFace. The option-box test shows it
    // changes to clWindow once the mix field is enabled.
    EXPECT_EQ(edit("edtMixProduto")->property("Color").toString(), QStringLiteral("clBtnFace"));
    EXPECT_EQ(edit("edtRomaneio")->property("Color").toString(), QStringLiteral("clBtnFace"));
    EXPECT_TRUE(child<QCheckBox>("ckbIncluirFamilia")->isChecked());
    for (const char* box : {"ckbIncluirRastreabilidade", "cxRomaneio", "ckbIncluirCamara",
                            "ckbMixProduto", "chkRomaneio"})
        EXPECT_FALSE(child<QCheckBox>(box)->isChecked()) << box;
    // The caption begins with seven spaces, and the comparison is exact.
    EXPECT_EQ(child<QCheckBox>("chkRomaneio")->text(), QStringLiteral("       Romaneio"));

    // Captions end at 138; the client is 704 x 448.
    for (const char* c : {"Label2", "Label3", "Label4", "Label5", "Label6", "lblDestino"}) {
        const QLabel* l = child<QLabel>(c);
        // The point (width, 0) mapped to window coordinates is the caption's right edge.
        EXPECT_EQ(l->mapTo(w, QPoint(l->width(), 0)).x(), 138) << c;
        EXPECT_TRUE(l->alignment() & Qt::AlignRight) << c;
    }
    EXPECT_EQ(w->size(), QSize(704, 448));
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Movimentação de Produtos por Rastreabilidade"));

    // The stored text of the movement query, saved on show.
    EXPECT_TRUE(
        w->property("vSqlRelatorio").toString().contains(QStringLiteral("P_FILTRA_ROMANEIO")));

    // Tab goes through the enabled fields in the window's order.
    combo->setFocus(Qt::TabFocusReason);
    // The combo box's name opens the list, and twelve Tabs add twelve more, thirteen in all. The
    // disabled mix, shipping-list and chamber fields, and every lookup button, never take the
    // focus.
    QStringList order{QApplication::focusWidget()->objectName()};
    for (int i = 0; i < 12; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* f = QApplication::focusWidget();
        // Focus can land on an unnamed inner widget, so the walk climbs to the nearest named
        // ancestor. "?" marks a widget with no named ancestor.
        while (f && f->objectName().isEmpty())
            f = f->parentWidget(); // inside a date edit or the combo box
        order << (f ? f->objectName() : QStringLiteral("?"));
    }
    EXPECT_EQ(order.join(u' '),
              QStringLiteral("DBLookupComboBox1 cxDateEdit3 cxDateEdit1 cxDateEdit2 NumEdit1 "
                             "NumEdit2 ckbMixProduto chkRomaneio edtDestino ckbIncluirFamilia "
                             "ckbIncluirRastreabilidade cxRomaneio ckbIncluirCamara"));
    // Screenshots are taken on the SQLite run only, so each picture name is written once per
    // binary.
    if (GetParam() == db::BackendKind::Sqlite)
        screenshot(w, QStringLiteral("report_window_pt"));
}

TEST_P(ReportWindowTest, CodeFieldsCheckTheirCodesWhenLeft)
{
    chooseCompany(1);
    QCheckBox* mix = child<QCheckBox>("ckbMixProduto");
    // The click lands 4 pixels from the left edge at half height, where the check box's indicator
    // is, so it toggles the box whatever its caption is.
    QTest::mouseClick(mix, Qt::LeftButton, {}, QPoint(4, mix->height() / 2));
    ASSERT_TRUE(mix->isChecked());
    QTest::mouseClick(child<QCheckBox>("chkRomaneio"), Qt::LeftButton, {},
                      QPoint(4, child<QCheckBox>("chkRomaneio")->height() / 2));
    ASSERT_TRUE(edit("edtRomaneio")->isEnabled());
    QTest::mouseClick(child<QCheckBox>("ckbIncluirCamara"), Qt::LeftButton, {},
                      QPoint(4, child<QCheckBox>("ckbIncluirCamara")->height() / 2));
    ASSERT_TRUE(edit("neditCamara")->isEnabled());

    auto value = [this](const QString& sql) { return hostValue(sql).toString(); };
    // The lowest shipping list of company 1, the company chosen above, and the lowest of company
    // 2, which the window must refuse.
    const QString romaneio1 = value(QStringLiteral(
        "select min(sequencial_romaneio) from norva_ven.romaneio where codigo_empresa = 1"));
    const QString romaneio2 = value(QStringLiteral(
        "select min(sequencial_romaneio) from norva_ven.romaneio where codigo_empresa = 2"));
    // A shipping list reads "dd/mm/yyyy - PLATE" on both backends: its day
    // without the time of day, and its vehicle plate.
    const QVariant listDate = hostValue(
        QStringLiteral("select data from norva_ven.romaneio where sequencial_romaneio = ") +
        romaneio1);
    // One backend returns the date as a date-time, the other as text. In that case the first ten
    // characters are read as an ISO date, so "2026-11-03 08:15:00" gives 3 November 2026, shown as
    // "03/11/2026".
    QDate day = listDate.toDateTime().date();
    if (!day.isValid())
        day = QDate::fromString(listDate.toString().left(10), Qt::ISODate);
    ASSERT_TRUE(day.isValid()) << listDate.toString().toStdString();
    const QString romaneioText =
        dmy(day) + QStringLiteral(" - ") +
        value(QStringLiteral(
                  "select placa_veiculo from norva_ven.romaneio where sequencial_romaneio = ") +
              romaneio1);
    // The expected label itself must have the "dd/mm/yyyy - PLATE" form before any case relies on
    // it.
    ASSERT_TRUE(QRegularExpression(QStringLiteral("^\\d\\d/\\d\\d/\\d{4} - \\S+$"))
                    .match(romaneioText)
                    .hasMatch())
        << romaneioText.toStdString();
    struct Case
    {
        const char* field;
        const char* label;
        QString code;
        QString expected; // the label afterwards
        QString warning;  // the message shown, or empty
        bool cleared;     // the field was emptied
    };
    const QString mixWarning =
        QStringLiteral("Mix de Produto não encontrado ou não cadastrado no sistema!");
    const QString destWarning =
        QStringLiteral("Destino não encontrado ou não cadastrado no sistema!");
    const QString romWarning =
        QStringLiteral("Romaneio não encontrado ou não cadastrado no sistema!");
    // The cases run in order in the same window, each typed over the last. An unknown family,
    // product or chamber leaves an empty label and no message. An unknown mix, destination or
    // shipping list shows its warning and empties the field. A code of 0, or an empty product
    // field, shows the "all" text.
    const Case cases[] = {
        {"NumEdit1",
         "Label7",
         QStringLiteral("1"),
         value(QStringLiteral("select descricao from norva_pcp.familia where codigo_familia = 1")),
         {},
         false},
        {"NumEdit1", "Label7", QStringLiteral("999"), QString(), {}, false},
        {"NumEdit1", "Label7", QStringLiteral("0"), QStringLiteral("< Todas >"), {}, false},
        {"NumEdit2",
         "Label8",
         value(QStringLiteral("select min(codigo_produto) from norva_ven.produto")),
         value(QStringLiteral("select descricao from norva_ven.produto where codigo_produto = "
                              "(select min(codigo_produto) from norva_ven.produto)")),
         {},
         false},
        {"NumEdit2", "Label8", QStringLiteral("987654"), QString(), {}, false},
        {"NumEdit2", "Label8", QString(), QStringLiteral("< Todos >"), {}, false},
        {"neditCamara",
         "txtCamaraTodas",
         QStringLiteral("1"),
         value(QStringLiteral("select descricao from norva_mat.camara where numero_camara = 1")),
         {},
         false},
        {"neditCamara", "txtCamaraTodas", QStringLiteral("77"), QString(), {}, false},
        {"neditCamara",
         "txtCamaraTodas",
         QStringLiteral("0"),
         QStringLiteral("< Todas >"),
         {},
         false},
        {"edtMixProduto",
         "txtMixProduto",
         value(QStringLiteral("select min(id_produto_mix) from norva_ven.produto_mix")),
         value(QStringLiteral("select descricao from norva_ven.produto_mix where id_produto_mix "
                              "= (select min(id_produto_mix) from norva_ven.produto_mix)")),
         {},
         false},
        {"edtMixProduto", "txtMixProduto", QStringLiteral("4242"), QString(), mixWarning, true},
        {"edtMixProduto",
         "txtMixProduto",
         QStringLiteral("0"),
         QStringLiteral("< Todos >"),
         {},
         false},
        {"edtRomaneio", "txtRomaneio", romaneio1, romaneioText, {}, false},
        // A shipping list of another company is refused like an unknown one.
        {"edtRomaneio", "txtRomaneio", romaneio2, QString(), romWarning, true},
        {"edtRomaneio", "txtRomaneio", QStringLiteral("99999"), QString(), romWarning, true},
        {"edtRomaneio", "txtRomaneio", QStringLiteral("0"), QStringLiteral("< Todos >"), {}, false},
        {"edtDestino",
         "txtDestino",
         value(QStringLiteral("select min(codigo_pais) from norva_fis.pais")),
         value(QStringLiteral("select descricao from norva_fis.pais where codigo_pais = (select "
                              "min(codigo_pais) from norva_fis.pais)")),
         {},
         false},
        {"edtDestino", "txtDestino", QStringLiteral("4321"), QString(), destWarning, true},
        {"edtDestino", "txtDestino", QStringLiteral("0"), QStringLiteral("< Todos >"), {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " " + c.code.toStdString());
        // The watcher lives for one case only, so its seen list holds just the messages raised by
        // that case's typing.
        ModalWatcher watcher;
        type(c.field, c.code);
        EXPECT_EQ(text(c.label), c.expected);
        if (c.warning.isEmpty()) {
            EXPECT_TRUE(watcher.seen.isEmpty());
        } else {
            // Exactly one message per refused code. The assertion ends the test rather than
            // reading a message that is not there.
            ASSERT_EQ(watcher.seen.size(), 1);
            EXPECT_EQ(watcher.seen[0].text, c.warning);
        }
        // An unknown family, product or chamber keeps its code.
        EXPECT_EQ(edit(c.field)->text().isEmpty(), c.cleared || c.code.isEmpty());
    }

    // Unchecked, the mix field is not checked at all.
    QTest::mouseClick(mix, Qt::LeftButton, {}, QPoint(4, mix->height() / 2));
    ModalWatcher watcher;
    // "exited" is invoked directly, the way leaving the field with Tab would reach it, to show
    // that the unchecked mix field checks nothing and shows no message.
    QMetaObject::invokeMethod(edit("edtMixProduto"), "exited");
    EXPECT_TRUE(watcher.seen.isEmpty());
}

TEST_P(ReportWindowTest, LookupsFillTheFieldOrChangeNothing)
{
    // The lowest product code and its description, which the lookup search below must find and the
    // label must then show.
    const QString product =
        hostValue(QStringLiteral("select min(codigo_produto) from norva_ven.produto")).toString();
    const QString productName =
        hostValue(
            QStringLiteral("select descricao from norva_ven.produto where codigo_produto = ") +
            product)
            .toString();
    // Suffix that keeps the two backends' lookup screenshots apart.
    const QString lang =
        GetParam() == db::BackendKind::Sqlite ? QStringLiteral("sqlite") : QStringLiteral("pg");
    // Answers, and records, any message box for the whole test. The last check requires that none
    // came up.
    MessageBoxes boxes;

    // F3 in the product field: the single-choice dialog; a search that finds
    // one row confirms it, and the label follows at once.
    {
        WhenShown answer(QStringLiteral("F_PesquisaGlobal5"), [&](QWidget* d) {
            screenshot(w, QStringLiteral("report_window_lookup_") + lang);
            screenshot(d, QStringLiteral("report_lookup_produto_") + lang);
            auto* search = d->findChild<QLineEdit*>(QStringLiteral("Word_Search"));
            ASSERT_NE(search, nullptr);
            // The dialog opens with the focus already in its search field, so a person can type
            // straight away.
            ASSERT_TRUE(search->hasFocus());
            search->setText(productName);
            QTest::keyClick(search, Qt::Key_Return);
            // If the search finds a single row, Return confirms it and the dialog closes. If the
            // dialog is still visible, a second Return on its focus widget confirms the current
            // row.
            if (d->isVisible()) // more than one row: the first is confirmed
                QTest::keyClick(d->focusWidget() ? d->focusWidget() : d, Qt::Key_Return);
        });
        edit("NumEdit2")->setFocus(Qt::TabFocusReason);
        QTest::keyClick(edit("NumEdit2"), Qt::Key_F3);
        // F3 opens the lookup modally, so the key click returns only after the answer above has
        // closed the dialog.
        ASSERT_TRUE(answer.ran);
    }
    // The chosen product lands as the field's numeric value, and the label is filled at once,
    // without leaving the field.
    EXPECT_EQ(edit("NumEdit2")->property("Value").toDouble(), product.toDouble());
    EXPECT_EQ(text("Label8"), productName);

    // Cancelled with Escape: nothing changes.
    for (const char* field : {"NumEdit2", "edtDestino", "NumEdit1"}) {
        SCOPED_TRACE(field);
        const QString before = edit(field)->text();
        // The family field opens the multiple-choice dialog, named F_PesquisaGlobal5Report. The
        // product and destination fields open the single-choice F_PesquisaGlobal5.
        const QString name = QString::fromLatin1(field) == QLatin1String("NumEdit1")
                                 ? QStringLiteral("F_PesquisaGlobal5Report")
                                 : QStringLiteral("F_PesquisaGlobal5");
        WhenShown cancel(name, [](QWidget* d) { QTest::keyClick(d, Qt::Key_Escape); });
        edit(field)->setFocus(Qt::TabFocusReason);
        QTest::keyClick(edit(field), Qt::Key_F3);
        EXPECT_TRUE(cancel.ran);
        // Escape closes the lookup and keeps the text the field had before F3, whatever it was.
        EXPECT_EQ(edit(field)->text(), before);
    }

    // The family button: the multiple-choice dialog in single choice; Enter
    // in the grid confirms the current row.
    {
        WhenShown answer(QStringLiteral("F_PesquisaGlobal5Report"), [&](QWidget* d) {
            screenshot(d, QStringLiteral("report_lookup_familia_") + lang);
            auto* grid = d->findChild<QWidget*>(QStringLiteral("cxGrid1"));
            ASSERT_NE(grid, nullptr);
            grid->setFocus();
            // Down moves off the grid's starting row before Return confirms, so no particular
            // family is expected. Only a code above 0 whose label matches the database is.
            QTest::keyClick(grid, Qt::Key_Down);
            QTest::keyClick(grid, Qt::Key_Return);
        });
        click("SpeedButton1");
        ASSERT_TRUE(answer.ran);
    }
    const double family = edit("NumEdit1")->property("Value").toDouble();
    EXPECT_GT(family, 0);
    EXPECT_EQ(text("Label7"),
              hostValue(QStringLiteral("select descricao from norva_pcp.familia where "
                                       "codigo_familia = ") +
                        QString::number(family))
                  .toString());

    // The destination button with a search; the mix button does nothing while
    // it is disabled.
    {
        // The alphabetically first country name, so the search has a name known to exist.
        const QString country =
            hostValue(QStringLiteral("select min(descricao) from norva_fis.pais")).toString();
        WhenShown answer(QStringLiteral("F_PesquisaGlobal5"), [&](QWidget* d) {
            auto* search = d->findChild<QLineEdit*>(QStringLiteral("Word_Search"));
            search->setText(country);
            QTest::keyClick(search, Qt::Key_Return);
            if (d->isVisible())
                QTest::keyClick(d->focusWidget() ? d->focusWidget() : d, Qt::Key_Return);
        });
        click("btnDestino");
        ASSERT_TRUE(answer.ran);
        EXPECT_EQ(text("txtDestino"), country);
    }
    // Fails the test, and closes the dialog, if the disabled mix lookup opens anyway.
    WhenShown never(QStringLiteral("F_PesquisaGlobal5"), [](QWidget* d) {
        ADD_FAILURE() << "a disabled lookup opened";
        QTest::keyClick(d, Qt::Key_Escape);
    });
    // QAbstractButton::click() does nothing on a disabled button, so this holds as long as
    // btnMixProduto stays disabled.
    button("btnMixProduto")->click();
    // 30 ms lets the 5 ms poll run several times before ran is read.
    QTest::qWait(30);
    EXPECT_FALSE(never.ran);
    EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join(u'\n').toStdString();
}

TEST_P(ReportWindowTest, OptionBoxesEnableAndClearTheirFields)
{
    auto box = [this](const char* name) { return child<QCheckBox>(name); };
    // Clicks at the indicator, like the clicks in the code-field test.
    auto tick = [this](QCheckBox* b) {
        QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(4, b->height() / 2));
    };
    // Chamber 1 is expected to exist: the code-field test reads its description.
    const QString chamber = QStringLiteral("1");

    // "Incluir quebra por Câmara" enables the chamber; unticked it clears it.
    tick(box("ckbIncluirCamara"));
    EXPECT_TRUE(edit("neditCamara")->isEnabled());
    EXPECT_TRUE(button("btnCamara")->isEnabled());
    type("neditCamara", chamber);
    EXPECT_NE(text("txtCamaraTodas"), QStringLiteral("< Todas >"));
    // Unticking the chamber box disables the field and resets it, value 0 and label "all", not
    // just greys it out.
    tick(box("ckbIncluirCamara"));
    EXPECT_FALSE(edit("neditCamara")->isEnabled());
    EXPECT_EQ(edit("neditCamara")->property("Value").toDouble(), 0.0);
    EXPECT_EQ(text("txtCamaraTodas"), QStringLiteral("< Todas >"));

    // "Visualizar Romaneio" does the same; the family and traceability boxes
    // look only at the chamber box, so they disable it again.
    for (const char* other : {"ckbIncluirFamilia", "ckbIncluirRastreabilidade"}) {
        SCOPED_TRACE(other);
        tick(box("cxRomaneio"));
        EXPECT_TRUE(edit("neditCamara")->isEnabled());
        type("neditCamara", chamber);
        tick(box(other));
        EXPECT_FALSE(edit("neditCamara")->isEnabled());
        // The reset field shows "0" as its text, not an empty text.
        EXPECT_EQ(edit("neditCamara")->text(), QStringLiteral("0"));
        EXPECT_EQ(text("txtCamaraTodas"), QStringLiteral("< Todas >"));
        tick(box("cxRomaneio"));
        tick(box(other));
    }

    // "Mix de Produto" starts from 0 both ways.
    tick(box("ckbMixProduto"));
    EXPECT_TRUE(edit("edtMixProduto")->isEnabled());
    EXPECT_TRUE(button("btnMixProduto")->isEnabled());
    // Enabling the mix field also switches its colour name from clBtnFace to clWindow, and
    // disabling it switches it back.
    EXPECT_EQ(edit("edtMixProduto")->property("Color").toString(), QStringLiteral("clWindow"));
    type("edtMixProduto",
         hostValue(QStringLiteral("select min(id_produto_mix) from norva_ven.produto_mix"))
             .toString());
    EXPECT_NE(text("txtMixProduto"), QStringLiteral("< Todos >"));
    tick(box("ckbMixProduto"));
    EXPECT_FALSE(edit("edtMixProduto")->isEnabled());
    EXPECT_EQ(edit("edtMixProduto")->property("Color").toString(), QStringLiteral("clBtnFace"));
    EXPECT_EQ(edit("edtMixProduto")->property("Value").toDouble(), 0.0);
    EXPECT_EQ(text("txtMixProduto"), QStringLiteral("< Todos >"));

    // "Romaneio" swaps the shipping list and the dates; the number stays.
    tick(box("chkRomaneio"));
    EXPECT_TRUE(edit("edtRomaneio")->isEnabled());
    EXPECT_TRUE(button("btnRomaneio")->isEnabled());
    for (const char* d : {"cxDateEdit1", "cxDateEdit2", "cxDateEdit3"})
        EXPECT_FALSE(child(d)->isEnabled()) << d;
    // Set directly, so no check on leaving runs, and the number only has to survive the untick.
    edit("edtRomaneio")->setText(QStringLiteral("12"));
    tick(box("chkRomaneio"));
    EXPECT_FALSE(edit("edtRomaneio")->isEnabled());
    // Unlike the chamber and mix fields, the shipping-list number is kept when its box is
    // unticked.
    EXPECT_EQ(edit("edtRomaneio")->text(), QStringLiteral("12"));
    for (const char* d : {"cxDateEdit1", "cxDateEdit2", "cxDateEdit3"})
        EXPECT_TRUE(child(d)->isEnabled()) << d;
}

TEST_P(ReportWindowTest, PreviewAndPrintCarryTheFiltersInTheirHeaders)
{
    const QDate to = QDate::currentDate();
    const QDate from = to.addMonths(-2);
    // The base date is yesterday, different from the end date, so the header check below can tell
    // the two apart.
    const QDate base = to.addDays(-1);
    chooseCompany(1);
    setPeriod(from, to, base);

    // The preview opens on the first page while the rest is laid out.
    int previews = 0;
    QString status;
    {
        WhenShown look(QStringLiteral("F_Preview"), [&](QWidget* p) {
            ++previews;
            auto* line = p->findChild<QLabel*>(QStringLiteral("L_Status"));
            ASSERT_NE(line, nullptr);
            // The status line shows either a page ("Página ...") or that pages are still being
            // worked out ("Calculando..."), allowed up to 20 s to get there.
            QTRY_VERIFY_WITH_TIMEOUT(line->text().startsWith(QStringLiteral("Página ")) ||
                                         line->text().startsWith(QStringLiteral("Calculando")),
                                     20000);
            status = line->text();
            if (GetParam() == db::BackendKind::Sqlite)
                screenshot(p, QStringLiteral("report_preview_pt"));
            // Escape closes the preview, which ends the run started by B_Visualiza.
            QTest::keyClick(p, Qt::Key_Escape);
        });
        click("B_Visualiza");
        ASSERT_TRUE(look.ran);
    }
    // Exactly one preview came up for the single click.
    EXPECT_EQ(previews, 1);
    EXPECT_FALSE(status.isEmpty());
    // Closing the preview leaves no query of the run open.
    EXPECT_FALSE(run()->property("queriesOpen").toBool());

    // Printed to a file through the print dialog.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("relatorio.pdf"));
    ASSERT_TRUE(printTo(file));
    ASSERT_TRUE(QFile::exists(file));
    const QString pdf = pdfText(file);
    // The header carries the production period as "from a to", the base date, and the company
    // chosen as "1 - ( 01) ". The first 2000 characters of the text are printed on a failure.
    EXPECT_TRUE(pdf.contains(QStringLiteral("Data Produção:"))) << pdf.left(2000).toStdString();
    EXPECT_TRUE(pdf.contains(dmy(from) + QStringLiteral(" a ") + dmy(to)));
    EXPECT_TRUE(pdf.contains(QStringLiteral("Data Base:")));
    EXPECT_TRUE(pdf.contains(dmy(base)));
    EXPECT_TRUE(pdf.contains(QStringLiteral("1 - ( 01) ")));
    EXPECT_GT(run()->property("lastPageCount").toInt(), 0);
    EXPECT_FALSE(run()->property("queriesOpen").toBool());
    // No temporary file is left beside it.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);

    // A cancelled print dialog prints nothing.
    QFile::remove(file);
    WhenShown reject(QStringLiteral("ppPrintDialog"),
                     [](QWidget* d) { static_cast<QDialog*>(d)->reject(); });
    click("B_Imprime");
    EXPECT_TRUE(reject.ran);
    EXPECT_FALSE(QFile::exists(file));
}

TEST_P(ReportWindowTest, ShippingListFilterNeedsANumberAndTakesItsDates)
{
    auto* list = child<QCheckBox>("chkRomaneio");
    QTest::mouseClick(list, Qt::LeftButton, {}, QPoint(4, list->height() / 2));
    // The date fields are disabled from here on, as the option-box test shows.
    ASSERT_TRUE(list->isChecked());

    // Without a number: the warning, and nothing else.
    {
        ModalWatcher watcher;
        click("B_Visualiza");
        // Without a shipping-list number, the warning must be the only message. Nothing more
        // should follow it.
        ASSERT_EQ(watcher.seen.size(), 1);
        EXPECT_EQ(watcher.seen[0].text, QStringLiteral("Informe um Romaneio!"));
    }

    // With one: its lots go to key 1, and the header names the list.
    const qint64 company =
        hostValue(QStringLiteral("select r.codigo_empresa from norva_ven.romaneio r where "
                                 "r.sequencial_romaneio = (select min(sequencial_romaneio) from "
                                 "norva_ven.romaneio r2 where exists (select 1 from "
                                 "norva_ven.pedido pe where pe.sequencial_romaneio = "
                                 "r2.sequencial_romaneio))"))
            .toLongLong();
    const QString number =
        hostValue(QStringLiteral("select min(sequencial_romaneio) from norva_ven.romaneio "
                                 "r2 where exists (select 1 from norva_ven.pedido pe where "
                                 "pe.sequencial_romaneio = r2.sequencial_romaneio)"))
            .toString();
    chooseCompany(company);
    type("edtRomaneio", number);
    const QString label = text("txtRomaneio");
    ASSERT_TRUE(
        QRegularExpression(QStringLiteral("^\\d\\d/\\d\\d/\\d{4} - \\S+$")).match(label).hasMatch())
        << label.toStdString();
    // The dates of the window are not used: a period without production.
    setPeriod(QDate(2000, 1, 1), QDate(2000, 1, 2), QDate(2000, 1, 2));

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("romaneio.pdf"));
    ASSERT_TRUE(printTo(file));
    const QString pdf = pdfText(file);
    EXPECT_TRUE(pdf.contains(QStringLiteral("Romaneio:"))) << pdf.left(2000).toStdString();
    EXPECT_TRUE(pdf.contains(label));
    // A shipping-list run has no base date in its header.
    EXPECT_FALSE(pdf.contains(QStringLiteral("Data Base:")));
    EXPECT_GT(run()->property("lastRowsRead").toLongLong(), 0);

    // Counts every lot of the list's orders, from order to order item to item lot to entry lot.
    // The run must have put exactly that many rows under key 1, and they stay there until TearDown
    // deletes them.
    const qint64 lots =
        hostValue(QStringLiteral("select count(*) from norva_ven.pedido pe, "
                                 "norva_ven.item_pedido it, norva_ven.item_pedido_lote itl, "
                                 "norva_pcp.lote_entrada le where pe.sequencial_romaneio = ") +
                  number +
                  QStringLiteral(" and pe.sequencial_pedido = it.sequencial_pedido "
                                 "and it.sequencial_item_pedido = "
                                 "itl.sequencial_item_pedido and "
                                 "le.id_item_pedido_lote = itl.id_item_pedido_lote"))
            .toLongLong();
    EXPECT_GT(lots, 0);
    EXPECT_EQ(hostValue(QStringLiteral("select count(*) from norva.clausula_in where chave = 1"))
                  .toLongLong(),
              lots);
}

TEST_P(ReportWindowTest, DatesAreTypedOverTheMaskAndThePeriodIsCheckedBeforeTheRun)
{
    // A key and its modifiers, for keys that come before the digits.
    struct Key
    {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers = Qt::NoModifier;
    };
    // One field's typing: how the focus gets there, the keys, the digits.
    struct Typing
    {
        const char* field;
        const char* backtabFrom; // Shift+Tab from this field, or null: a click
        std::vector<Key> keys;
        const char* typed;
    };
    // The language is given by its number: 1 Portuguese, 2 Spanish, 3 English, as the captions
    // test shows. start, end and base are the three date properties expected after the click, an
    // invalid QDate for an emptied field.
    struct Case
    {
        const char* what;
        int language;
        std::vector<Typing> typing;
        const char* warning; // empty: the preview opens
        const char* focus;   // the field with the focus after the warning
        QDate start, end, base;
    };
    // Every case starts from these dates, set again by property before its typing.
    const QDate start(2026, 11, 1), end(2026, 11, 30), base(2026, 12, 1);
    const Key ctrlA{Qt::Key_A, Qt::ControlModifier};
    // Typing goes over the mask. In "a whole period typed", End, Backspace and "7" replace the
    // last digit of the base date, so 01/12/2026 becomes 01/12/2027. In the Shift+Tab case,
    // "31022026" is not a date, so the end keeps 30/11/2026 and the warning quotes the typed text.
    const Case cases[] = {
        {"an empty start",
         1,
         {{"cxDateEdit3", nullptr, {ctrlA, {Qt::Key_Delete}}, ""}},
         "Informe a data inicial da produção.",
         "cxDateEdit3",
         {},
         end,
         base},
        {"an empty end",
         1,
         {{"cxDateEdit1", nullptr, {ctrlA, {Qt::Key_Backspace}}, ""}},
         "Informe a data final da produção.",
         "cxDateEdit1",
         start,
         {},
         base},
        {"an empty base date",
         2,
         {{"cxDateEdit2", nullptr, {ctrlA, {Qt::Key_Delete}}, ""}},
         "Informe la fecha base.",
         "cxDateEdit2",
         start,
         end,
         {}},
        {"a start after the end",
         1,
         {{"cxDateEdit3", nullptr, {{Qt::Key_Home}}, "31122026"},
          {"cxDateEdit1", nullptr, {ctrlA}, "01122026"}},
         "A data inicial da produção é posterior à data final.",
         "cxDateEdit3",
         {2026, 12, 31},
         {2026, 12, 1},
         base},
        {"a start after the end, in English",
         3,
         {{"cxDateEdit3", nullptr, {ctrlA}, "02122026"}},
         "The production start date is after the end date.",
         "cxDateEdit3",
         {2026, 12, 2},
         end,
         base},
        {"an impossible end reached with Shift+Tab",
         1,
         {{"cxDateEdit1", "cxDateEdit2", {}, "31022026"}},
         "'31/02/2026' não é uma data válida.",
         "cxDateEdit1",
         start,
         end,
         base},
        {"a whole period typed",
         1,
         {{"cxDateEdit3", nullptr, {{Qt::Key_Home}}, "02112026"},
          {"cxDateEdit1", nullptr, {ctrlA}, "29112026"},
          {"cxDateEdit2", nullptr, {{Qt::Key_End}, {Qt::Key_Backspace}}, "7"}},
         "",
         nullptr,
         {2026, 11, 2},
         {2026, 11, 29},
         {2027, 12, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case switches the language the same way SetUp does, so the warnings come in that
        // language.
        host->handOver({QStringLiteral("LANGUAGE=") + QString::number(c.language)});
        ASSERT_EQ(module->dbSync(host->handle()), 0) << module->lastError().toStdString();
        setPeriod(start, end, base);
        // The message box of the previous case may have kept the activation, and the typing below
        // needs an active window.
        w->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(w));
        for (const Typing& t : c.typing) {
            QLineEdit* field = edit(t.field);
            if (t.backtabFrom) {
                QWidget* from = child(t.backtabFrom);
                from->setFocus(Qt::OtherFocusReason);
                // Shift+Tab from the base date must land on the end date, the field before it in
                // the tab order.
                QTest::keyClick(from, Qt::Key_Backtab, Qt::ShiftModifier);
            } else {
                // A click a quarter of the way into the field gives it the focus the way a person
                // would.
                QTest::mouseClick(field, Qt::LeftButton, {},
                                  QPoint(field->width() / 4, field->height() / 2));
            }
            ASSERT_TRUE(field->hasFocus()) << t.field;
            for (const Key& k : t.keys)
                QTest::keyClick(field, k.key, k.modifiers);
            // The digits are typed over the mask without separators. The field adds the slashes
            // itself.
            QTest::keyClicks(field, QString::fromUtf8(t.typed));
        }
        MessageBoxes boxes;
        // Both watchers are created only after the typing, so they see only what the click on
        // B_Visualiza brings up.
        WhenShown preview(QStringLiteral("F_Preview"),
                          [](QWidget* p) { QTest::keyClick(p, Qt::Key_Escape); });
        click("B_Visualiza");
        // A case with an empty warning expects the preview. Any other expects exactly that warning
        // and no preview.
        if (*c.warning) {
            // The warning alone: no query, no preview.
            EXPECT_EQ(boxes.texts, QStringList{QString::fromUtf8(c.warning)});
            EXPECT_FALSE(preview.ran);
            // The window's focus (the platform may not give the activation
            // back after the message box).
            QApplication::processEvents();
            ASSERT_NE(w->focusWidget(), nullptr);
            EXPECT_EQ(w->focusWidget()->objectName(), QString::fromLatin1(c.focus));
        } else {
            EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join(u'\n').toStdString();
            EXPECT_TRUE(preview.ran);
        }
        // In both branches the date properties must hold what was typed, or an invalid QDate for
        // an emptied field. A warning does not undo the typing.
        EXPECT_EQ(date("cxDateEdit3"), c.start);
        EXPECT_EQ(date("cxDateEdit1"), c.end);
        EXPECT_EQ(date("cxDateEdit2"), c.base);
    }
}

TEST_P(ReportWindowTest, ASecondClickDuringARunIsDropped)
{
    // A period of a whole year, so the print run is still going on when whileRunning clicks
    // B_Visualiza.
    setPeriod(QDate::currentDate().addYears(-1), QDate::currentDate(), QDate::currentDate());
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("ano.pdf"));
    int previews = 0;
    bool wasRunning = false;
    WhenShown preview(QStringLiteral("F_Preview"), [&](QWidget* p) {
        ++previews;
        QTest::keyClick(p, Qt::Key_Escape);
    });
    ASSERT_TRUE(printTo(file, [&] {
        // Reads the run's state at the moment of the second click, to prove it came during the
        // run.
        wasRunning = run()->property("running").toBool();
        click("B_Visualiza");
    }));
    EXPECT_TRUE(wasRunning);
    // The click during the run opened no preview, and the printed file was written all the same.
    EXPECT_EQ(previews, 0);
    EXPECT_TRUE(QFile::exists(file));
    EXPECT_FALSE(run()->property("running").toBool());

    // Afterwards a click works again.
    click("B_Visualiza");
    EXPECT_EQ(previews, 1);
}

TEST_P(ReportWindowTest, ACancelledRunLeavesNothingBehind)
{
    const QDate today = QDate::currentDate();
    // Six months, which must give more than one page, so the two prints below have something to
    // compare.
    setPeriod(today.addMonths(-6), today, today);
    QTemporaryDir dir;
    const QString reference = dir.filePath(QStringLiteral("antes.pdf"));
    ASSERT_TRUE(printTo(reference));
    const int pages = run()->property("lastPageCount").toInt();
    ASSERT_GT(pages, 1);

    // Cancelled as soon as the first rows are read: no file, no open query.
    const QString cancelled = dir.filePath(QStringLiteral("cancelado.pdf"));
    ASSERT_TRUE(printTo(cancelled, [this] {
        QWidget* progress = w->findChild<QWidget*>(QStringLiteral("F_Progresso"));
        ASSERT_NE(progress, nullptr);
        auto* cancel = progress->findChild<QAbstractButton*>(QStringLiteral("B_Cancela"));
        ASSERT_NE(cancel, nullptr);
        // whileRunning is queued just after the print dialog is accepted, so Cancel is pressed in
        // the progress window right at the start of the run.
        cancel->click();
    }));
    EXPECT_FALSE(QFile::exists(cancelled));
    // Only the reference PDF stays. The cancelled run leaves neither its PDF nor any hidden
    // temporary file.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
    EXPECT_FALSE(run()->property("queriesOpen").toBool());
    EXPECT_FALSE(run()->property("running").toBool());

    // The same filters again: the same pages.
    const QString after = dir.filePath(QStringLiteral("depois.pdf"));
    ASSERT_TRUE(printTo(after));
    EXPECT_EQ(run()->property("lastPageCount").toInt(), pages);
    // The printing time in the page header is the only difference allowed.
    static const QRegularExpression time(QStringLiteral("\\d\\d:\\d\\d(:\\d\\d)?"));
    EXPECT_EQ(pdfText(after).replace(time, QString()), pdfText(reference).replace(time, QString()));
}

TEST_P(ReportWindowTest, ACancelledShippingListRunDeletesItsLots)
{
    auto* list = child<QCheckBox>("chkRomaneio");
    QTest::mouseClick(list, Qt::LeftButton, {}, QPoint(4, list->height() / 2));
    // Company 0 is looked up like any other. chooseCompany asserts that an item with that data
    // exists.
    chooseCompany(0);
    // The highest shipping list that has orders, so the run has lots to write under key 1 before
    // Cancel.
    type("edtRomaneio", hostValue(QStringLiteral("select max(pe.sequencial_romaneio) from "
                                                 "norva_ven.pedido pe"))
                            .toString());
    QTemporaryDir dir;
    ASSERT_TRUE(printTo(dir.filePath(QStringLiteral("x.pdf")), [this] {
        w->findChild<QWidget*>(QStringLiteral("F_Progresso"))
            ->findChild<QAbstractButton*>(QStringLiteral("B_Cancela"))
            ->click();
    }));
    // A completed shipping-list run leaves its lots under key 1, as the filter test shows. A
    // cancelled one must delete them itself.
    EXPECT_EQ(hostValue(QStringLiteral("select count(*) from norva.clausula_in where chave = 1"))
                  .toLongLong(),
              0);
    EXPECT_FALSE(run()->property("queriesOpen").toBool());
}

TEST_P(ReportWindowTest, CaptionsFollowTheLanguageWithoutClipping)
{
    struct Language
    {
        int number;
        const char* suffix;
        const char* title;
        const char* company;
        const char* family;
        const char* view;
    };
    // Portuguese comes last, so the window ends in the language SetUp gave it, and the big-font
    // check runs on Portuguese captions.
    const Language languages[] = {
        {2, "es", "Movimiento de Productos por Trazabilidad", "Empresa",
         "Incluir Corte por Familia", "&Ver"},
        {3, "en", "Product Movement by Traceability", "Company", "Include Break by Family",
         "&View"},
        {1, "pt", "Movimentação de Produtos por Rastreabilidade", "Empresa",
         "Incluir Quebra por Família", "&Visualiza"},
    };
    for (const Language& l : languages) {
        SCOPED_TRACE(l.suffix);
        host->handOver({QStringLiteral("LANGUAGE=") + QString::number(l.number)});
        ASSERT_EQ(module->dbSync(host->handle()), 0) << module->lastError().toStdString();
        // Title, company caption, family box and view button are compared exactly, including the
        // "&" of the button's mnemonic.
        EXPECT_EQ(w->windowTitle(), QString::fromUtf8(l.title));
        EXPECT_EQ(text("Label2"), QString::fromUtf8(l.company));
        EXPECT_EQ(child<QCheckBox>("ckbIncluirFamilia")->text(), QString::fromUtf8(l.family));
        EXPECT_EQ(button("B_Visualiza")->text(), QString::fromUtf8(l.view));
        // The labels of a field that holds 0 follow too.
        EXPECT_EQ(text("Label7"),
                  l.number == 3 ? QStringLiteral("< All >") : QStringLiteral("< Todas >"));
        EXPECT_EQ(text("txtDestino"),
                  l.number == 3 ? QStringLiteral("< All >") : QStringLiteral("< Todos >"));
        // Every caption has the room it asks for.
        for (QWidget* c : w->findChildren<QWidget*>()) {
            if (!(qobject_cast<QLabel*>(c) || qobject_cast<QCheckBox*>(c)) || !c->isVisible())
                continue;
            // Descriptions keep a fixed width and may be cut. Every other visible label or check
            // box must be at least as wide as its size hint and end inside the window.
            if (c->objectName().startsWith(QLatin1String("txt")) ||
                c->objectName() == QLatin1String("Label7") ||
                c->objectName() == QLatin1String("Label8"))
                continue; // descriptions: fixed width
            EXPECT_GE(c->width(), c->sizeHint().width()) << c->objectName().toStdString();
            EXPECT_LE(c->mapTo(w, QPoint(c->width(), 0)).x(), w->width())
                << c->objectName().toStdString();
        }
        if (GetParam() == db::BackendKind::Sqlite) {
            screenshot(w, QStringLiteral("report_window_") + QLatin1String(l.suffix));
            WhenShown look(QStringLiteral("F_Preview"), [&](QWidget* p) {
                auto* line = p->findChild<QLabel*>(QStringLiteral("L_Status"));
                // Waits up to 20 s for the status line to show something other than its "..."
                // placeholder before it is read.
                QTRY_VERIFY_WITH_TIMEOUT(
                    line && !line->text().isEmpty() && line->text() != QLatin1String("..."), 20000);
                screenshot(p, QStringLiteral("report_preview_") + QLatin1String(l.suffix));
                // "Página 1 de 9" / "Page 1 of 9", or the page being worked out.
                EXPECT_EQ(line->text().contains(QLatin1String("gina")), l.number != 3)
                    << line->text().toStdString();
                EXPECT_EQ(p->windowTitle(), l.number == 1   ? QStringLiteral("Visualização")
                                            : l.number == 2 ? QStringLiteral("Vista previa")
                                                            : QStringLiteral("Preview"));
                QTest::keyClick(p, Qt::Key_Escape);
            });
            click("B_Visualiza");
            EXPECT_TRUE(look.ran);
        }
    }

    // A larger font widens the columns instead of clipping a caption.
    QFont big = w->font();
    // An 18-pixel font, larger than the window's 8-point default, to check that the layout grows
    // with the font.
    big.setPixelSize(18);
    w->setFont(big);
    // The window grows past its 704-pixel width instead of clipping.
    EXPECT_GT(w->width(), 704);
    for (const char* c : {"Label3", "ckbMixProduto", "ckbIncluirRastreabilidade"}) {
        QWidget* x = child(c);
        EXPECT_GE(x->width(), x->sizeHint().width()) << c;
    }
    auto* n1 = edit("NumEdit1");
    auto* b1 = button("SpeedButton1");
    // The family field still ends before its lookup button begins, so the widened columns do not
    // overlap.
    EXPECT_LT(n1->mapTo(w, QPoint(n1->width(), 0)).x(), b1->mapTo(w, QPoint(0, 0)).x());
    if (GetParam() == db::BackendKind::Sqlite)
        screenshot(w, QStringLiteral("report_window_bigfont"));
}

NORVA_BOTH_BACKENDS(ReportWindowTest);

namespace {

// Pauses every call of the traceability format routine of the embedded
// plant while on: the movement statement becomes slow on purpose.
std::atomic<bool> g_slowFormat{false};

// Stands in for the two-argument format function on SQLite and returns its second argument
// unchanged, as the Postgres version returns p_codigo. While the flag is on, each call first waits
// 15 ms.
void slowFormat(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (g_slowFormat.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(15));
    sqlite3_result_value(ctx, argv[1]);
}

// A plant of its own, whose format routine the test makes slow: about 15 s
// of pauses in the statement over the year.
class ReportWindowSlowStatement : public ReportWindowTest
{
protected:
    HostSession& plant() override
    {
        // SetUp calls plant() once per test, so each test of this suite gets a fresh plant of 1000
        // boxes with seed 3, kept in m_plant, instead of the shared one.
        m_plant = std::make_unique<HostSession>(GetParam());
        demo::Options options;
        options.boxes = 1000;
        options.seed = 3;
        demo::generate(m_plant->database().connection(), options);
        db::Connection& c = m_plant->database().connection();
        // On Postgres the function is replaced by one that waits 15 ms only while the session
        // setting norva.teste_lento is 'sim'. current_setting(..., true) gives null while the
        // setting is unset, so it never waits before setSlow(true).
        if (c.kind() == db::BackendKind::Postgres) {
            c.executeScript(QStringLiteral(R"(
create or replace function norva_pcp.pkg_parametros__reformata_cod_rastreabilidade(
    p_codigo_empresa numeric, p_codigo text) returns text
language plpgsql stable parallel unsafe as $$
begin
    if current_setting('norva.teste_lento', true) = 'sim' then
        perform pg_sleep(0.015);
    end if;
    return p_codigo;
end
$$;)"));
        } else {
            // Registers the scalar function with two UTF-8 arguments, no user data and no
            // destructor, under its SQLite name, replacing any function of the same name and arity
            // on this connection.
            sqlite3_create_function_v2(static_cast<sqlite3*>(c.nativeHandle()),
                                       "norva_pcp__pkg_parametros__reformata_cod_rastreabilidade",
                                       2, SQLITE_UTF8, nullptr, slowFormat, nullptr, nullptr,
                                       nullptr);
        }
        return *m_plant;
    }
    void setSlow(bool on)
    {
        // The flag is what slowFormat reads on SQLite. On Postgres it is the session setting, set
        // with is_local false so it lasts beyond the current transaction.
        g_slowFormat = on;
        if (host->isPostgres())
            host->database().connection().executeScript(
                QStringLiteral("select set_config('norva.teste_lento', '%1', false)")
                    .arg(on ? QStringLiteral("sim") : QStringLiteral("nao")));
    }
    void TearDown() override
    {
        // Turns the flag off even when the test stopped before its own setSlow(false). It is a
        // global shared by every plant of this suite.
        g_slowFormat = false;
        ReportWindowTest::TearDown();
    }
    // Owns this test's plant. host points into it, so it must outlive the base class's TearDown,
    // which runs its delete on that session.
    std::unique_ptr<HostSession> m_plant;
};

} // namespace

// Cancel in the progress window stops the statement itself while it runs
// (long before its last row), and the next run on the same connection
// prints.
TEST_P(ReportWindowSlowStatement, CancelStopsTheRunningStatement)
{
    const QDate today = QDate::currentDate();
    // A year of data makes the run long, about 15 s of pauses once the format routine is slow.
    setPeriod(today.addYears(-1), today, today);
    QTemporaryDir dir;
    setSlow(true);
    QElapsedTimer clock;
    clock.start();
    qint64 cancelledAt = -1;
    // Cancel is clicked 300 ms after the run starts, on the window's event loop. cancelledAt stays
    // -1 if the run finishes before the timer fires.
    ASSERT_TRUE(printTo(dir.filePath(QStringLiteral("cancelado.pdf")), [&] {
        QTimer::singleShot(300, w, [&] {
            QWidget* progress = w->findChild<QWidget*>(QStringLiteral("F_Progresso"));
            ASSERT_NE(progress, nullptr);
            cancelledAt = clock.elapsed();
            progress->findChild<QAbstractButton*>(QStringLiteral("B_Cancela"))->click();
        });
    }));
    // The time at which printTo returned, so ended minus cancelledAt is how long the run took to
    // stop after Cancel.
    const qint64 ended = clock.elapsed();
    setSlow(false);
    ASSERT_GE(cancelledAt, 0) << "the run ended before Cancel";
    // The slow statement takes 15 s and more; a bound far from it.
    EXPECT_LT(ended - cancelledAt, 5000);
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("cancelado.pdf"))));
    EXPECT_FALSE(run()->property("queriesOpen").toBool());
    EXPECT_FALSE(run()->property("running").toBool());

    // The same connection, with the routine no longer slow, must still print more than one page
    // after the cancelled statement.
    ASSERT_TRUE(printTo(dir.filePath(QStringLiteral("depois.pdf"))));
    EXPECT_GT(run()->property("lastPageCount").toInt(), 1);
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("depois.pdf"))));
}

NORVA_BOTH_BACKENDS(ReportWindowSlowStatement);
