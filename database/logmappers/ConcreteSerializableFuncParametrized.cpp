/*
 * Lets a registered setter create the wrappers that share its value type. A caller holding just
 * the untyped function pointer gets the right T this way, and name and parameters pass through
 * unchanged for the wrapper's constructor to parse.
 */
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

// This class overrides no CreateDefaultFunc, so the base class's answer applies to it.
template <class T>
SerializableFuncPtr CConcreteSerializableFuncParametrizedDefaultable<T>::CreateCompositeFunc(
    const std::string& name, const std::vector<std::string>& params) const
{
    return std::make_shared<CConcreteCompositeFunc<T>>(name, params);
}

#define BRIX_CONCRETE_SERIALIZABLE_FUNC_PARAMETRIZED(T) \
    template class CConcreteSerializableFuncParametrized<T>;
// Instantiated for the nullable types, while the variant without a default exists for long long
// alone; a new value type needs a line here and in the header.
BRIX_LOG_ROW_NULLABLE_TYPES(BRIX_CONCRETE_SERIALIZABLE_FUNC_PARAMETRIZED)
#undef BRIX_CONCRETE_SERIALIZABLE_FUNC_PARAMETRIZED
template class CConcreteSerializableFuncParametrizedDefaultable<long long>;

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::LogMappers
