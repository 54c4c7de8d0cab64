/*
 * Builds one row function out of several that are described in a flat list of strings. The
 * constructor walks the list, has CFuncFactory create each item, and hands the collected functions
 * to a composite getter that becomes this object's own function.
 */
#include "database/logmappers/ConcreteCompositeFunc.h"

#include <boost/lexical_cast.hpp>
#include <stdexcept>

#include "database/logmappers/FuncFactory.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::LogMappers
{

template <class T>
CConcreteCompositeFunc<T>::CConcreteCompositeFunc(const std::string& name,
                                                  const std::vector<std::string>& params)
    : CSerializableFunc<T>(name, params)
{
    const int count = boost::lexical_cast<int>(params.at(0));
    std::vector<RowFunction<T>> functions;
    std::size_t position = 1;
    for (int item = 0; item < count; ++item)
    {
        // For the list 2, 1, A, 2, B, x the first item starts at 1, has the name A and ends at 3
        // with no parameters. The second starts at 3, has the name B, takes x and ends at 6.
        const int itemCount = boost::lexical_cast<int>(params.at(position));
        // An item without even its name would make the next item start
        // inside this one.
        if (itemCount < 1)
            throw std::runtime_error("CConcreteCompositeFunc: composite func item " + std::to_string(item) +
                                     " has a count below 1");
        const std::string& itemName = params.at(position + 1);
        const std::size_t end = position + 1 + static_cast<std::size_t>(itemCount);
        // The at() calls above cover the count and the name; this covers the parameters, whose
        // iterators would otherwise run past the end.
        if (params.size() < end)
            throw std::runtime_error("The params section is corrupted");
        const std::vector<std::string> itemParams(params.begin() + static_cast<std::ptrdiff_t>(position + 2),
                                                  params.begin() + static_cast<std::ptrdiff_t>(end));
        // The factory can return a function of another value type; the cast then gives null and
        // the composite is refused.
        const auto function =
            std::dynamic_pointer_cast<CSerializableFunc<T>>(CFuncFactory::CreateFunc(itemName, itemParams));
        if (!function)
            throw std::runtime_error("All items in composite func must be from same type");
        functions.push_back(function->GetFunction());
        position = end;
    }
    this->SetFunction(QueryObjects::BasicVectorCreator<LogRow>::GetCompositeGetter<T>(std::move(functions)));
}

#define BRIX_CONCRETE_COMPOSITE_FUNC(T) template class CConcreteCompositeFunc<T>;
// The constructor's body is visible in this source alone, so each value type needs its
// instantiation here to link.
BRIX_LOG_ROW_VALUE_TYPES(BRIX_CONCRETE_COMPOSITE_FUNC)
#undef BRIX_CONCRETE_COMPOSITE_FUNC

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::LogMappers
