#include "errors.h"

namespace norva::db {

DatabaseError::DatabaseError(const QString& message, const QString& code, const QString& statement)
    : std::runtime_error(message.toStdString()), m_message(message), m_code(code),
      m_statement(statement)
{
}

} // namespace norva::db
