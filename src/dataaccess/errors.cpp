/*
 * Masks secrets once for both what() and message(); code and statement are kept unchanged.
 */
#include "errors.h"

#include "target.h"

namespace norva::db {

DatabaseError::DatabaseError(const QString& message, const QString& code, const QString& statement)
    : std::runtime_error(maskSecrets(message).toStdString()), m_message(maskSecrets(message)),
      m_code(code), m_statement(statement)
{
}

} // namespace norva::db
