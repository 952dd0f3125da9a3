#pragma once

#include <QDialog>

namespace norva {

// Multiple-choice lookup dialog over a caller's query. One shared instance,
// F_PesquisaGlobal5Report, lives from the module's load to LibExit and is shown modally for each
// use.
class TF_PesquisaGlobal5Report : public QDialog
{
    Q_OBJECT
public:
    explicit TF_PesquisaGlobal5Report(QWidget* parent = nullptr);
    ~TF_PesquisaGlobal5Report() override;
};

// The shared instance, while it exists.
extern TF_PesquisaGlobal5Report* F_PesquisaGlobal5Report;

} // namespace norva
