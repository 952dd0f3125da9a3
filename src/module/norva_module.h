/* The exports of the traceability movement report module
 * (libnorva_rastreabilidade.so).
 *
 * A host loads the library, writes the hand-over rows into norva.norva_session
 * through its own connection, calls DBSync with that connection, calls the
 * report export each time the user opens the report, and calls LibExit before
 * unloading the library. All calls come from the thread of the host's user
 * interface.
 *
 * Every export returns 0 when it has done its work and 1 when it failed;
 * norvaLastError() then gives the reason. No exception leaves an export. */
#ifndef NORVA_MODULE_H
#define NORVA_MODULE_H

#include "norva/norva_db_handle.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Adopts the host's open connection as "Data_Base", reads (and deletes) the
 * hand-over rows, installs the error dialog as the exception handler and
 * activates the language the rows name. The first and third arguments are
 * not used. */
int DBSync(void* unused1, const NorvaDbHandle* handle, void* unused3);

/* Opens a new report window. Only the lowest byte of modal counts: non-zero
 * shows the window modally (after checking the server's clock) and returns
 * when it is closed; zero shows it and returns at once. The first argument is
 * not used. */
int Ex_F_RMovimentacaoProdutosRastreabilidade(void* unused1, unsigned int modal);

/* Opens a recall trace window. modal as for the report window (without the
 * clock check); code, UTF-8 or NULL, fills the code field, and the trace of a
 * code runs before the window shows. The first argument is not used. */
int Ex_F_RastreioRastreabilidade(void* unused1, unsigned int modal, const char* code);

/* Destroys the module's windows and shared objects. Afterwards every export
 * but LibExit refuses to run until the library is loaded again. */
int LibExit(void);

/* UTF-8 text of why the latest export failed, or "" after one that did not;
 * valid until the next call of an export. */
const char* norvaLastError(void);

typedef int (*NorvaDBSyncFn)(void*, const NorvaDbHandle*, void*);
typedef int (*NorvaReportFn)(void*, unsigned int);
typedef int (*NorvaTraceFn)(void*, unsigned int, const char*);
typedef int (*NorvaLibExitFn)(void);
typedef const char* (*NorvaLastErrorFn)(void);

#ifdef __cplusplus
}
#endif

#endif
