#pragma once

// What the report window's filter fields decide, without widgets: the lookup
// each code field opens, how a code is validated when focus leaves its field,
// and how the option boxes enable and clear other fields.

#include <QString>
#include <QVariant>

namespace norva::report {

// The six code fields of the report window.
enum class CodeField
{
    Familia,  // NumEdit1, SpeedButton1, Label7
    Produto,  // NumEdit2, SpeedButton2, Label8
    Camara,   // neditCamara, btnCamara, txtCamaraTodas
    Mix,      // edtMixProduto, btnMixProduto, txtMixProduto
    Romaneio, // edtRomaneio, btnRomaneio, txtRomaneio
    Destino,  // edtDestino, btnDestino, txtDestino
};

inline constexpr CodeField kCodeFields[] = {CodeField::Familia,  CodeField::Produto,
                                            CodeField::Camara,   CodeField::Mix,
                                            CodeField::Romaneio, CodeField::Destino};

// The lookup behind a field's button (and F3 in the field).
struct LookupCall
{
    bool multipleChoice = false;  // F_PesquisaGlobal5Report instead of F_PesquisaGlobal5
    QString sql;                  // the dialog's query text
    int defaultOperator = 0;      // 1 "Iniciado", 3 "Contendo"; 0 = the dialog's default
    bool onlyWhenEnabled = false; // the button acts only while it is enabled
    bool focusFieldFirst = true;  // the field takes the focus before the dialog opens
};

// familia: the family field's value; empresa: the company combo's key.
LookupCall lookupFor(CodeField field, qint64 familia, qint64 empresa);

// How a field's code is checked when focus leaves the field.
struct CodeCheck
{
    QString table;
    QString result;
    QString keyColumn;
    QString condition;
    QString allText; // the label's text for 0: "< Todos >" or "< Todas >"
    QString warning; // shown for an unknown code; empty: no message, the code stays
};

CodeCheck validationFor(CodeField field, qint64 empresa);

// What the Exit handler does once the code is looked up.
struct ExitOutcome
{
    QString label;           // the description label's new text
    QString warning;         // a warning to show first, or empty
    bool clearField = false; // the field's text is emptied (value 0)
};

// value: the field's value; found: BuscaValor's result (Null/invalid when no
// row matched). Not used for a value of 0, which needs no lookup.
ExitOutcome exitOutcome(CodeField field, qint64 value, const QVariant& found);

// Whether the Exit handler acts at all (the mix field only while its box is
// checked).
bool exitActs(CodeField field, bool mixChecked);

// The warning of an unknown or foreign shipping list.
QString romaneioNaoEncontrado();

} // namespace norva::report
