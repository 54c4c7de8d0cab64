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

#define BRIX_EXTERN_CONCRETE_SERIALIZABLE_FUNC_PARAMETRIZED(T) \
    extern template class CConcreteSerializableFuncParametrized<T>;
BRIX_LOG_ROW_NULLABLE_TYPES(BRIX_EXTERN_CONCRETE_SERIALIZABLE_FUNC_PARAMETRIZED)
#undef BRIX_EXTERN_CONCRETE_SERIALIZABLE_FUNC_PARAMETRIZED
extern template class CConcreteSerializableFuncParametrizedDefaultable<long long>;

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::LogMappers
