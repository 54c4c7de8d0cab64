#pragma once

#include "database/logmappers/SerializableFunc.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::LogMappers
{

/// "Composite": passes the column's value to several row functions of the
/// same value type, in order. Parameters: the number of items, then per item
/// its count (1 plus its own parameters), its name and its parameters.
template <class T>
class CConcreteCompositeFunc : public CSerializableFunc<T>
{
public:
    CConcreteCompositeFunc(const std::string& name, const std::vector<std::string>& params);
};

#define BRIX_EXTERN_CONCRETE_COMPOSITE_FUNC(T) extern template class CConcreteCompositeFunc<T>;
BRIX_LOG_ROW_VALUE_TYPES(BRIX_EXTERN_CONCRETE_COMPOSITE_FUNC)
#undef BRIX_EXTERN_CONCRETE_COMPOSITE_FUNC

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::LogMappers
