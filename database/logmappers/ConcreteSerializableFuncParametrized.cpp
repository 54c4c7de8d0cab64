#include "database/logmappers/ConcreteSerializableFuncParametrized.h"

#include "database/logmappers/ConcreteCompositeFunc.h"
#include "database/logmappers/DefaultValueInvoker.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::LogMappers
{

template <class T>
SerializableFuncPtr CConcreteSerializableFuncParametrized<T>::CreateCompositeFunc(
    const std::string& name, const std::vector<std::string>& params) const
{
    return std::make_shared<CConcreteCompositeFunc<T>>(name, params);
}

template <class T>
SerializableFuncPtr CConcreteSerializableFuncParametrized<T>::CreateDefaultFunc(
    const std::string& name, const std::vector<std::string>& params) const
{
    return std::make_shared<CDefaultValueInvoker<T>>(name, params);
}

template <class T>
SerializableFuncPtr CConcreteSerializableFuncParametrizedDefaultable<T>::CreateCompositeFunc(
    const std::string& name, const std::vector<std::string>& params) const
{
    return std::make_shared<CConcreteCompositeFunc<T>>(name, params);
}

template class CConcreteSerializableFuncParametrized<otl_value<int>>;
template class CConcreteSerializableFuncParametrized<otl_value<long long>>;
template class CConcreteSerializableFuncParametrized<otl_value<double>>;
template class CConcreteSerializableFuncParametrized<otl_value<std::string>>;
template class CConcreteSerializableFuncParametrized<otl_value<otl_datetime>>;
template class CConcreteSerializableFuncParametrizedDefaultable<long long>;

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::LogMappers
