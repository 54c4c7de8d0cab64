#pragma once

#include "database/logmappers/SerializableFunc.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::LogMappers
{

/// "Default": hands a fixed value, given as text, to an inner setter of the
/// same value type, whatever the column delivers. Parameters: the value
/// text, the inner setter's name, the inner setter's parameters.
template <class T>
class CDefaultValueInvoker : public CSerializableFunc<T>
{
public:
    CDefaultValueInvoker(const std::string& name, const std::vector<std::string>& params);

    SerializableFuncPtr CreateCompositeFunc(const std::string& name,
                                            const std::vector<std::string>& params) const override;
};

#define BRIX_EXTERN_DEFAULT_VALUE_INVOKER(T) extern template class CDefaultValueInvoker<T>;
BRIX_LOG_ROW_NULLABLE_TYPES(BRIX_EXTERN_DEFAULT_VALUE_INVOKER)
#undef BRIX_EXTERN_DEFAULT_VALUE_INVOKER

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::LogMappers
