/*
 * Gives the value size query a default that throws, for dictionary kinds that do not override it.
 */
#include "database/etl/store/AbstractDictionary.h"

#include <stdexcept>

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{

std::uint64_t CAbstractDictionary::getValueSizeInBytes(std::int32_t) const
{
    throw std::runtime_error("CAbstractDictionary::getValueSizeInBytes()");
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
