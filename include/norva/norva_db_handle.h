/* Native database handle that a host passes to the module.
 *
 * The host owns the handle: the module uses it while adopted and lets it go
 * again, but never closes it. */
#ifndef NORVA_DB_HANDLE_H
#define NORVA_DB_HANDLE_H

#ifdef __cplusplus
extern "C" {
#endif

enum NorvaDbKind
{
    NORVA_DB_SQLITE = 1,  /* native is a sqlite3* with the schemas attached */
    NORVA_DB_POSTGRES = 2 /* native is a PGconn* */
};

#define NORVA_DB_HANDLE_MAGIC 0x4E4F5256u /* "NORV" */

typedef struct NorvaDbHandle
{
    unsigned int magic; /* NORVA_DB_HANDLE_MAGIC */
    int kind;           /* enum NorvaDbKind */
    void* native;       /* sqlite3* or PGconn*, owned by the host */
    const char* user;   /* database user of the host's session, may be NULL */
} NorvaDbHandle;

#ifdef __cplusplus
}
#endif

#endif
