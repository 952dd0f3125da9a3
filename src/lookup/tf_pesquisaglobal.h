#pragma once

#include <QDialog>

namespace norva {

// Basic lookup dialog over a caller's query. One shared instance, F_PesquisaGlobal, lives from the
// module's load to LibExit and is shown modally for each use.
class TF_PesquisaGlobal : public QDialog
{
    Q_OBJECT
public:
    explicit TF_PesquisaGlobal(QWidget* parent = nullptr);
    ~TF_PesquisaGlobal() override;
};

// The shared instance, while it exists.
extern TF_PesquisaGlobal* F_PesquisaGlobal;

} // namespace norva
