#include "database/mappers/authentication/EngineStatement.h"

#include <stdexcept>

namespace Brix::Database::Common::DAL::OdbcOtl::Server::Authentication
{

// Chooses between two ready statement texts by database type and returns a copy of the chosen one.
std::string EngineStatement(DatabaseType type, const std::string& mySql, const std::string& msSql,
                            const char* operation)
{
    // There is no default label, so a type without a case leaves the switch and reaches the throw.
    switch (type)
    {
        case DatabaseType::MySQL:
            return mySql;
        case DatabaseType::MSSQL:
            return msSql;
    }
    throw std::runtime_error(std::string(operation) + ": Unknown database type");
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::Authentication
