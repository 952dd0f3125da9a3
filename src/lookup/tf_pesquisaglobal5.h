#pragma once

#include <QDialog>

namespace norva {

// Single-choice lookup dialog over a caller's query. One shared instance, F_PesquisaGlobal5, lives
// from the module's load to LibExit and is shown modally for each use.
class TF_PesquisaGlobal5 : public QDialog
{
    Q_OBJECT
public:
    explicit TF_PesquisaGlobal5(QWidget* parent = nullptr);
    ~TF_PesquisaGlobal5() override;
};

// The shared instance, while it exists.
extern TF_PesquisaGlobal5* F_PesquisaGlobal5;

} // namespace norva
