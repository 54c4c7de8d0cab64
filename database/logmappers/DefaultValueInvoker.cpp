/*
 * Turns a value text and the description of an inner setter into a row function that ignores its
 * column. The constructor parses the value once, has CFuncFactory make the inner setter and keeps
 * a copy of its function, so nothing is parsed per row.
 */
#include "database/logmappers/DefaultValueInvoker.h"

#include <boost/lexical_cast.hpp>
#include <stdexcept>

#include "database/logmappers/ConcreteCompositeFunc.h"
#include "database/logmappers/FuncFactory.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::LogMappers
{

namespace
{

template <class X>
X ValueFromText(const std::string& text)
{
    return boost::lexical_cast<X>(text);
}

template <>
std::string ValueFromText<std::string>(const std::string& text)
{
    return text;
}

// Refuses when the function is constructed, not when rows are read.
template <>
otl_datetime ValueFromText<otl_datetime>(const std::string&)
{
    throw std::runtime_error("Default value casting from string is not implemented yet");
}

}  // namespace

template <class T>
CDefaultValueInvoker<T>::CDefaultValueInvoker(const std::string& name, const std::vector<std::string>& params)
    : CSerializableFunc<T>(name, params)
{
    // T wraps the value in its member v, which gives the type to parse. For {"1",
    // "AddSymbolInteger", "113"} the value is 1 and the inner parameters are {"113"}.
    const T value(ValueFromText<decltype(T::v)>(params.at(0)));
    const std::string& innerName = params.at(1);
    const std::vector<std::string> innerParams(params.begin() + 2, params.end());
    // The cast yields null when the inner setter takes another value type.
    const auto inner =
        std::dynamic_pointer_cast<CSerializableFunc<T>>(CFuncFactory::CreateFunc(innerName, innerParams));
    if (!inner)
        throw std::runtime_error("The default value must be of same type as the actual value");
    // Function and value are captured by copy, so the inner object may go away after construction.
    this->SetFunction([function = inner->GetFunction(), value](LogRow* row, const T&)
                      { function(row, value); });
}

template <class T>
SerializableFuncPtr CDefaultValueInvoker<T>::CreateCompositeFunc(const std::string& name,
                                                                 const std::vector<std::string>& params) const
{
    return std::make_shared<CConcreteCompositeFunc<T>>(name, params);
}

#define BRIX_DEFAULT_VALUE_INVOKER(T) template class CDefaultValueInvoker<T>;
BRIX_LOG_ROW_NULLABLE_TYPES(BRIX_DEFAULT_VALUE_INVOKER)
#undef BRIX_DEFAULT_VALUE_INVOKER

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::LogMappers
