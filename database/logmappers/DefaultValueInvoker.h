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

extern template class CDefaultValueInvoker<otl_value<int>>;
extern template class CDefaultValueInvoker<otl_value<long long>>;
extern template class CDefaultValueInvoker<otl_value<double>>;
extern template class CDefaultValueInvoker<otl_value<std::string>>;
extern template class CDefaultValueInvoker<otl_value<otl_datetime>>;

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::LogMappers
