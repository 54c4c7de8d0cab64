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

extern template class CConcreteCompositeFunc<long long>;
extern template class CConcreteCompositeFunc<otl_value<int>>;
extern template class CConcreteCompositeFunc<otl_value<long long>>;
extern template class CConcreteCompositeFunc<otl_value<double>>;
extern template class CConcreteCompositeFunc<otl_value<std::string>>;
extern template class CConcreteCompositeFunc<otl_value<otl_datetime>>;

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::LogMappers
