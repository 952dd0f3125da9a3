// The library's C exports. Each runs its step of the module's life and turns
// any failure into a result for the host: no exception leaves an export.

#include "abort.h"
#include "errors.h"
#include "library.h"
#include "norva_module.h"

#include <QByteArray>
#include <QString>
#include <exception>

#define NORVA_EXPORT __attribute__((visibility("default")))

namespace {

QByteArray& lastError()
{
    static QByteArray text;
    return text;
}

template <class Step> int run(Step&& step) noexcept
{
    try {
        lastError().clear();
        step();
        return 0;
    } catch (const norva::Abort&) {
        // The module has said what it had to say; the call ends normally.
        return 0;
    } catch (const norva::db::DatabaseError& e) {
        lastError() = e.message().toUtf8();
    } catch (const std::exception& e) {
        lastError() = QByteArray(e.what());
    } catch (...) {
        lastError() = QByteArrayLiteral("Erro desconhecido.");
    }
    return 1;
}

} // namespace

extern "C" {

NORVA_EXPORT int DBSync(void* /*unused1*/, const NorvaDbHandle* handle, void* /*unused3*/)
{
    return run([handle] { norva::module::dbSync(handle); });
}

NORVA_EXPORT int Ex_F_RMovimentacaoProdutosRastreabilidade(void* /*unused1*/, unsigned int modal)
{
    return run([modal] { norva::module::showReport((modal & 0xFFu) != 0); });
}

NORVA_EXPORT int Ex_F_RastreioRastreabilidade(void* /*unused1*/, unsigned int modal,
                                              const char* code)
{
    return run([modal, code] {
        norva::module::showTrace((modal & 0xFFu) != 0, code ? QByteArray(code) : QByteArray());
    });
}

NORVA_EXPORT int LibExit(void)
{
    return run([] { norva::module::finish(); });
}

NORVA_EXPORT const char* norvaLastError(void)
{
    return lastError().constData();
}

} // extern "C"
