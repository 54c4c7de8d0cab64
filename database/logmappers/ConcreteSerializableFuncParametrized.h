#pragma once

#include "database/logmappers/SerializableFunc.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::LogMappers
{

/// A registered symbol setter of a nullable value type: it can be the
/// first item of a "Composite" and the inner setter of a "Default".
template <class T>
class CConcreteSerializableFuncParametrized : public CSerializableFunc<T>
{
public:
    CConcreteSerializableFuncParametrized(const std::string& name, const std::vector<std::string>& params,
                                          RowFunction<T> function)
        : CSerializableFunc<T>(name, params)
    {
        this->SetFunction(std::move(function));
    }

    SerializableFuncPtr CreateCompositeFunc(const std::string& name,
                                            const std::vector<std::string>& params) const override;
    SerializableFuncPtr CreateDefaultFunc(const std::string& name,
                                          const std::vector<std::string>& params) const override;
};

/// A registered key or length setter (plain 64-bit value): it can be the
/// first item of a "Composite" but never gets a "Default".
template <class T>
class CConcreteSerializableFuncParametrizedDefaultable : public CSerializableFunc<T>
{
public:
    CConcreteSerializableFuncParametrizedDefaultable(const std::string& name,
                                                     const std::vector<std::string>& params,
                                                     RowFunction<T> function)
        : CSerializableFunc<T>(name, params)
    {
        this->SetFunction(std::move(function));
    }

    SerializableFuncPtr CreateCompositeFunc(const std::string& name,
                                            const std::vector<std::string>& params) const override;
};

extern template class CConcreteSerializableFuncParametrized<otl_value<int>>;
extern template class CConcreteSerializableFuncParametrized<otl_value<long long>>;
extern template class CConcreteSerializableFuncParametrized<otl_value<double>>;
extern template class CConcreteSerializableFuncParametrized<otl_value<std::string>>;
extern template class CConcreteSerializableFuncParametrized<otl_value<otl_datetime>>;
extern template class CConcreteSerializableFuncParametrizedDefaultable<long long>;

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::LogMappers
