#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "database/logmappers/SerializableFunc.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::LogMappers
{

/// Makes the row functions that add one column value to a symbol of the
/// row's container. A value that does not qualify (NULL, an empty blob, a
/// UUID that is not 16 bytes) leaves the symbol absent; the container's own
/// errors (locked, symbol already present, invalid date) pass through.
template <class Row>
class CSymbolContainerSetter
{
public:
    using Container = std::shared_ptr<Brix::Common::Logs::ISymbolContainer> Row::*;

    boost::function<void(Row*, const otl_value<int>&)> AddSymbolBool(Container container,
                                                                     std::int32_t symbol) const;
    boost::function<void(Row*, const otl_value<std::string>&)> AddSymbolBlob(Container container,
                                                                             std::int32_t symbol) const;
    boost::function<void(Row*, const otl_value<double>&)> AddSymbolDouble(Container container,
                                                                          std::int32_t symbol) const;
    boost::function<void(Row*, const otl_value<std::string>&)> AddSymbolString(Container container,
                                                                               std::int32_t symbol) const;
    boost::function<void(Row*, const otl_value<long long>&)> AddSymbolResource(Container container,
                                                                               std::int32_t symbol) const;
    boost::function<void(Row*, const otl_value<otl_datetime>&)> AddSymbolTime(Container container,
                                                                              std::int32_t symbol) const;
    boost::function<void(Row*, const otl_value<std::string>&)> AddSymbolUuid(Container container,
                                                                             std::int32_t symbol) const;
    boost::function<void(Row*, const otl_value<long long>&)> AddSymbolInteger(Container container,
                                                                              std::int32_t symbol) const;
};

extern template class CSymbolContainerSetter<LogRow>;

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::LogMappers
