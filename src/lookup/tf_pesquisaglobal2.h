#pragma once

#include <QDialog>

namespace norva {

// Word-search lookup dialog over a caller's query. One shared instance, F_PesquisaGlobal2, lives
// from the module's load to LibExit and is shown modally for each use.
class TF_PesquisaGlobal2 : public QDialog
{
    Q_OBJECT
public:
    explicit TF_PesquisaGlobal2(QWidget* parent = nullptr);
    ~TF_PesquisaGlobal2() override;
};

// The shared instance, while it exists.
extern TF_PesquisaGlobal2* F_PesquisaGlobal2;

} // namespace norva
