/*
 * Builds and runs what every lookup dialog shares. The constructor lays out the tool strip, the
 * search panel, the grid over Query through DataSource1 and the two menus, and binds their events,
 * each handler running under ModuleApplication::guard. A derived dialog then places its own
 * controls in Panel1 and calls finishSetup, which attaches the menus' keys, the tab order and the
 * translated texts. Showing the dialog applies the session's language, fits the columns and calls
 * FormShow. The search commands call the dialog's runSearchCommand and move the focus by its row
 * count, and each model reset or row insertion refits the grid's columns.
 */
#include "lookupdialogbase.h"

#include "langdispatcher.h"
#include "lookupdialogsupport.h"
#include "lookupquery.h"
#include "messagedlg.h"
#include "moduleapplication.h"
#include "query.h"
#include "querygridmodel.h"

#include <QComboBox>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <QScrollBar>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace norva::lookup {

namespace {

// The operator captions; the symbols read the same in every language.
struct OperatorText
{
    const char16_t* pt;
    const char16_t* es;
    const char16_t* en;
};
// Only the three pattern operators have captions; the symbolic ones are absent, so operatorCaption
// returns them unchanged.
const OperatorText kOperators[] = {
    {u"Iniciado", u"Empieza con", u"Starts with"},
    {u"Finalizado", u"Termina con", u"Ends with"},
    {u"Contendo", u"Contiene", u"Contains"},
};

// The texts every dialog shows.
const LookupText kCommonTexts[] = {
    {"", "windowTitle", u"Pesquisa ", u"Búsqueda ", u"Search "},
    {"B_OK", "text", u"&OK", u"&OK", u"&OK"},
    {"B_Cancela", "text", u"&Cancela", u"&Cancelar", u"&Cancel"},
    {"B_Localiza", "text", u"&Localizar", u"&Buscar", u"&Find"},
    {"B_Localiza", "toolTip", u"Localiza um registro", u"Busca un registro", u"Finds a record"},
    {"B_Tabela", "text", u"&Tabela", u"&Tabla", u"&Table"},
    {"RadioMaiuscula", "text", u"&Maiúsculas", u"&Mayúsculas", u"&Upper case"},
    {"RadioMinuscula", "text", u"Mi&núsculas", u"Mi&núsculas", u"&Lower case"},
    {"RadioIdentico", "text", u"&Idêntico", u"&Idéntico", u"&Exact"},
    {"OK1", "text", u"OK", u"OK", u"OK"},
    {"Cancela1", "text", u"Cancela", u"Cancelar", u"Cancel"},
};

// Widest a column other than the last may grow to fit its contents, as a
// share of the grid's width, and never narrower than this bound in pixels.
constexpr double kColumnShare = 0.45;
// Example: a viewport 200 pixels wide gives 90, raised to this bound of 120; one 600 wide gives a
// bound of 270.
constexpr int kMinColumnBound = 120;

} // namespace

// Finds the entry by its Portuguese name and picks the caption by language: 2 Spanish, 3 English,
// any other number Portuguese; a name not in the table, such as "<=", comes back as given.
// Example: ("Contendo", 3) gives "Contains".
QString operatorCaption(const QString& portugueseName, int language)
{
    for (const OperatorText& o : kOperators) {
        if (portugueseName != QStringView(o.pt))
            continue;
        switch (language) {
        case 2:
            return QString::fromUtf16(o.es);
        case 3:
            return QString::fromUtf16(o.en);
        default:
            return QString::fromUtf16(o.pt);
        }
    }
    return portugueseName;
}

LookupDialogBase::LookupDialogBase(const LookupSetup& setup, QWidget* parent)
    : QDialog(parent), m_setup(setup)
{
    setObjectName(setup.objectName);
    setWindowTitle(QStringLiteral("Pesquisa "));
    setModal(true);
    applyWindowFont(this);
    resize(setup.size);

    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);

    // Tool strip: "&OK", "&Cancela", a divider, "&Localizar" when the dialog
    // has it, and the hidden "&Tabela".
    const ToolStrip strip = toolStrip(this, setup.barName);
    Panel_ToolBar = strip.Panel_ToolBar;
    B_OK = speedButton(strip.bar, QStringLiteral("B_OK"), QStringLiteral("&OK"));
    B_Cancela = speedButton(strip.bar, QStringLiteral("B_Cancela"), QStringLiteral("&Cancela"),
                            setup.cancelWidth);
    strip.buttons->addWidget(B_OK);
    strip.buttons->addWidget(B_Cancela);
    strip.buttons->addWidget(divider(strip.bar, setup.dividerName));
    if (setup.localizaButton) {
        B_Localiza =
            speedButton(strip.bar, QStringLiteral("B_Localiza"), QStringLiteral("&Localizar"));
        B_Localiza->setToolTip(QStringLiteral("Localiza um registro"));
        B_Localiza->setEnabled(false);
        strip.buttons->addWidget(B_Localiza);
    }
    B_Tabela = speedButton(strip.bar, QStringLiteral("B_Tabela"), QStringLiteral("&Tabela"));
    B_Tabela->hide();
    strip.buttons->addWidget(B_Tabela);
    strip.buttons->addStretch(1);
    m_layout->addWidget(Panel_ToolBar);

    // The search panel; each dialog places its controls in it.
    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameShape(QFrame::StyledPanel);
    m_layout->addWidget(Panel1);
    Word_Search = new QLineEdit(Panel1);
    Word_Search->setObjectName(QStringLiteral("Word_Search"));
    Word_Search->setMaxLength(kMaxSearchText);
    // Without searchFields the field list, operator list and radios stay null; caseChoice,
    // chosenOperator, selectOperator, readColumns, panelCondition and retranslateOperators all
    // test for that.
    if (setup.searchFields) {
        ComboBox1 = new QComboBox(Panel1);
        ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
        ComboBox1->setFixedWidth(145);
        ComboBox2 = new QComboBox(Panel1);
        ComboBox2->setObjectName(QStringLiteral("ComboBox2"));
        ComboBox2->setMinimumWidth(81);
        ComboBox2->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        for (const QString& op : setup.operators)
            ComboBox2->addItem(op, op);
        auto radio = [this](const char* name, const QString& caption) {
            auto* r = new QRadioButton(caption, Panel1);
            r->setObjectName(QString::fromLatin1(name));
            r->setFont(caseChoiceFont());
            return r;
        };
        RadioMaiuscula = radio("RadioMaiuscula", QStringLiteral("&Maiúsculas"));
        RadioMinuscula = radio("RadioMinuscula", QStringLiteral("Mi&núsculas"));
        RadioIdentico = radio("RadioIdentico", QStringLiteral("&Idêntico"));
        // Upper case is the initial choice, so caseChoice returns Upper until the user picks
        // another.
        RadioMaiuscula->setChecked(true);
    }

    // The grid over the query.
    Query = new db::Query(this);
    Query->setObjectName(QStringLiteral("Query"));
    DataSource1 = new QueryGridModel(this);
    DataSource1->setObjectName(QStringLiteral("DataSource1"));
    DataSource1->setQuery(Query);
    DBGrid1 = new QTableView(this);
    DBGrid1->setObjectName(setup.gridName);
    setupGrid(DBGrid1, DataSource1);
    // The header stretches the last visible section; fitColumns leaves that column alone for this
    // reason.
    DBGrid1->horizontalHeader()->setStretchLastSection(true);
    m_layout->addWidget(DBGrid1, 1);

    // Menus.
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    Pesquisar1 = menuItem(PopupMenu1, setup.searchItemName, setup.searchItemCaption,
                          QKeySequence(Qt::Key_F3));
    PopupMenu1->addSeparator();
    OK1 = menuItem(PopupMenu1, QStringLiteral("OK1"), QStringLiteral("OK"),
                   QKeySequence(Qt::Key_Enter));
    Cancela1 = menuItem(PopupMenu1, QStringLiteral("Cancela1"), QStringLiteral("Cancela"),
                        QKeySequence(Qt::Key_Escape));
    PopupMenu2 = new QMenu(this);
    PopupMenu2->setObjectName(QStringLiteral("PopupMenu2"));
    Localizar1 = menuItem(PopupMenu2, setup.panelItemName, setup.panelItemCaption,
                          QKeySequence(Qt::Key_Enter));

    // Events every dialog handles the same way.
    connect(B_OK, &QToolButton::clicked, this, guarded(this, [this] { B_OKClick(); }));
    connect(B_Cancela, &QToolButton::clicked, this, guarded(this, [this] { B_CancelaClick(); }));
    if (B_Localiza) {
        connect(B_Localiza, &QToolButton::clicked, this,
                guarded(this, [this] { searchCommand(); }));
        // Enabled exactly when there is a text to search.
        connect(Word_Search, &QLineEdit::textChanged, this,
                [this] { B_Localiza->setEnabled(!Word_Search->text().isEmpty()); });
    }
    // The filter is a child of the viewport and consumes every double click there, below the last
    // row too, so the view's own double-click handling never sees it.
    new DoubleClicks(DBGrid1->viewport(), guarded(this, [this] { gridDoubleClicked(); }));
    // guarded takes a handler without arguments, so this connection calls the guard itself to pass
    // the clicked column on.
    connect(DBGrid1->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int column) { ModuleApplication::guard(this, [&] { titleClicked(column); }); });
    connect(Pesquisar1, &QAction::triggered, this, guarded(this, [this] { searchCommand(); }));
    connect(OK1, &QAction::triggered, this, guarded(this, [this] { OK1Click(); }));
    connect(Cancela1, &QAction::triggered, this, guarded(this, [this] { Cancela1Click(); }));
    connect(Localizar1, &QAction::triggered, this, guarded(this, [this] { searchAndGoToGrid(); }));
    // After a model reset all columns are fitted anew, narrowing too, and the first row is
    // selected.
    connect(DataSource1, &QAbstractItemModel::modelReset, this, [this] {
        fitColumns();
        selectFirstRow(DBGrid1);
    });
    // Rows read while scrolling only widen a column, so that the columns do
    // not jump under the user's eyes.
    connect(DataSource1, &QAbstractItemModel::rowsInserted, this, [this] { fitColumns(true); });
}

LookupDialogBase::~LookupDialogBase() = default;

// Must run after the derived dialog has created its controls: the panel's children are looked up
// here for their context menu policy, and a common text is kept only when its object exists.
void LookupDialogBase::finishSetup(const QList<LookupText>& ownTexts)
{
    auto* keys = new MenuKeys(this);
    // Grid only: the grid shows PopupMenu1 at the click's point mapped from its viewport, and
    // contextMenuEvent shows nothing; otherwise the whole dialog serves the menu and its keys.
    if (m_setup.dialogMenuOnGridOnly) {
        DBGrid1->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(DBGrid1, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
            PopupMenu1->exec(DBGrid1->viewport()->mapToGlobal(at));
        });
        keys->attach(DBGrid1, PopupMenu1);
    } else {
        keys->attach(this, PopupMenu1);
    }
    if (m_setup.panelMenuOnWholePanel) {
        // NoContextMenu defers each child's context menu to its parent, so a right click anywhere
        // in the panel reaches Panel1's handler and shows PopupMenu2 instead of a control's own
        // menu.
        for (QWidget* w : Panel1->findChildren<QWidget*>())
            w->setContextMenuPolicy(Qt::NoContextMenu);
        Panel1->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(Panel1, &QWidget::customContextMenuRequested, this,
                [this](const QPoint& at) { PopupMenu2->exec(Panel1->mapToGlobal(at)); });
        keys->attach(Panel1, PopupMenu2);
    } else {
        Word_Search->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(Word_Search, &QWidget::customContextMenuRequested, this,
                [this](const QPoint& at) { PopupMenu2->exec(Word_Search->mapToGlobal(at)); });
        keys->attach(Word_Search, PopupMenu2);
    }
    keys->watchWindow();

    // Tab goes from the search text straight to the grid; the case choice
    // and the other controls come after it.
    QWidget::setTabOrder(Word_Search, DBGrid1);

    m_texts = new LangTranslator(this);
    m_texts->setObjectName(QStringLiteral("siLang_") + objectName());
    auto add = [this](const LookupText& t) {
        m_texts->addTranslation(
            QString::fromLatin1(t.objectName), t.property,
            {QString::fromUtf16(t.pt), QString::fromUtf16(t.es), QString::fromUtf16(t.en)});
    };
    // A common text is added when its object name is empty, which stands for the window itself, or
    // when a child of that name exists, so the texts of B_Localiza or of the radios are skipped in
    // dialogs built without them.
    for (const LookupText& t : kCommonTexts)
        if (!*t.objectName || findChild<QObject*>(QString::fromLatin1(t.objectName)))
            add(t);
    for (const LookupText& t : ownTexts)
        add(t);
}

int LookupDialogBase::language() const
{
    // Before finishSetup has made the translator this is 1, Portuguese, the language the
    // constructor's captions are written in.
    return m_texts ? m_texts->language() : 1;
}

void LookupDialogBase::applyLanguage(int language)
{
    if (m_texts)
        m_texts->setLanguage(language);
    // The operator items are recaptioned apart from the translator's texts, from their Portuguese
    // data.
    retranslateOperators();
}

void LookupDialogBase::retranslateOperators()
{
    if (!ComboBox2)
        return;
    // Uses language() rather than the language just applied, so without a translator the captions
    // stay Portuguese.
    const int lang = language();
    // Example: an item whose data is "Iniciado" shows "Starts with" when the language is 3; "="
    // stays "=".
    for (int i = 0; i < ComboBox2->count(); ++i)
        ComboBox2->setItemText(i, operatorCaption(ComboBox2->itemData(i).toString(), lang));
}

void LookupDialogBase::showEvent(QShowEvent* e)
{
    // The language is applied before the base shows the dialog, so its texts appear already
    // translated; the columns are fitted after it, and FormShow runs last under the guard, its
    // failure going to the module's error handling.
    applyLanguage(msgDlgLanguage());
    QDialog::showEvent(e);
    fitColumns();
    ModuleApplication::guard(this, [this] { FormShow(); });
}

void LookupDialogBase::contextMenuEvent(QContextMenuEvent* e)
{
    if (!m_setup.dialogMenuOnGridOnly)
        PopupMenu1->exec(e->globalPos());
}

void LookupDialogBase::B_OKClick()
{
    accept();
}

void LookupDialogBase::B_CancelaClick()
{
    reject();
}

void LookupDialogBase::OK1Click()
{
    B_OKClick();
}

void LookupDialogBase::Cancela1Click()
{
    B_CancelaClick();
}

void LookupDialogBase::titleClicked(int column)
{
    const QString field = DataSource1->fieldName(column);
    if (field.isEmpty())
        return;
    WaitCursor wait;
    // runSort keeps the search condition and its bound value and reopens the query; the wait
    // cursor covers the reopen.
    runSort(*Query, field);
}

int LookupDialogBase::searchCommand()
{
    // runSearchCommand gives 0, 1, 2 for two or more, or -1 when it stopped before searching; -1
    // leaves the focus where it is.
    const int rows = runSearchCommand();
    // Nothing found: the user goes on typing in the search text.
    if (rows == 0 && isVisible() && Word_Search->isVisibleTo(this))
        Word_Search->setFocus();
    return rows;
}

int LookupDialogBase::searchAndGoToGrid()
{
    const int rows = searchCommand();
    // Example: 1 row moves the focus to the grid; 2 rows do the same unless
    // focusStaysOnSeveralRows is set; 0 or -1 never move it here.
    if (rows > 0 && !(rows >= 2 && m_setup.focusStaysOnSeveralRows))
        DBGrid1->setFocus();
    return rows;
}

void LookupDialogBase::readColumns()
{
    // Kinds are keyed by field name, so a duplicate name keeps the later column's kind while the
    // field list shows both.
    m_kinds.clear();
    for (int i = 0; i < Query->fieldCount(); ++i)
        m_kinds.insert(Query->field(i).name(), columnKind(Query->field(i)));
    if (!ComboBox1)
        return;
    ComboBox1->clear();
    for (int i = 0; i < Query->fieldCount(); ++i)
        ComboBox1->addItem(Query->field(i).name());
}

CaseChoice LookupDialogBase::caseChoice() const
{
    if (RadioMaiuscula && RadioMaiuscula->isChecked())
        return CaseChoice::Upper;
    if (RadioMinuscula && RadioMinuscula->isChecked())
        return CaseChoice::Lower;
    return CaseChoice::Identical;
}

QString LookupDialogBase::chosenOperator() const
{
    // The item's data, not its shown text, so the name is Portuguese in any language; with no item
    // chosen the result is an empty text.
    return ComboBox2 ? ComboBox2->currentData().toString() : QString();
}

void LookupDialogBase::selectOperator(int position)
{
    // Example: position 1 selects index 0 and position count the last item; 0 or count + 1 clears
    // the choice, which makes chosenOperator empty.
    if (ComboBox2)
        ComboBox2->setCurrentIndex(position >= 1 && position <= ComboBox2->count() ? position - 1
                                                                                   : -1);
}

SearchCondition LookupDialogBase::panelCondition() const
{
    // Without a field list the field is empty and searchCondition throws SearchError; a field the
    // kinds do not hold counts as text.
    const QString field = ComboBox1 ? ComboBox1->currentText() : QString();
    return searchCondition(field, m_kinds.value(field, ColumnKind::Text), chosenOperator(),
                           caseChoice(), Word_Search->text());
}

void LookupDialogBase::setFixedColumn(int modelColumn, int width)
{
    m_fixedColumn = modelColumn;
    m_fixedWidth = width;
    fitColumns();
}

void LookupDialogBase::fitColumns(bool widenOnly)
{
    QHeaderView* titles = DBGrid1->horizontalHeader();
    const int count = titles->count();
    if (count == 0)
        return;
    int last = -1;
    // Scans visual positions from the right for the last shown section and takes its logical
    // index, since the header stretches the last visible section whatever the model's order.
    for (int v = count - 1; v >= 0 && last < 0; --v)
        if (!titles->isSectionHidden(titles->logicalIndex(v)))
            last = titles->logicalIndex(v);
    const int bound = qMax(kMinColumnBound, int(DBGrid1->viewport()->width() * kColumnShare));
    for (int c = 0; c < count; ++c) {
        if (c == m_fixedColumn) {
            titles->setSectionResizeMode(c, QHeaderView::Fixed);
            titles->resizeSection(c, m_fixedWidth);
            continue;
        }
        titles->setSectionResizeMode(c, QHeaderView::Interactive);
        if (c == last)
            continue; // stretched over the rest of the width
        // The wider of the contents' hint and the title's hint, capped by the bound. Example:
        // bound 225, contents 300, title 90 gives 225; contents 60, title 95 gives 95.
        const int wanted = qMin(qMax(static_cast<QAbstractItemView*>(DBGrid1)->sizeHintForColumn(c),
                                     titles->sectionSizeHint(c)),
                                bound);
        // With widenOnly a column is resized only when the wanted width exceeds its current one,
        // so rows read while scrolling never shrink it.
        if (!widenOnly || wanted > titles->sectionSize(c))
            titles->resizeSection(c, wanted);
    }
}

} // namespace norva::lookup
