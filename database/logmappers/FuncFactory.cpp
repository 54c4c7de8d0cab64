/*
 * Maps factory names to makers of row functions, so that a function can be made from a name and a
 * list of strings. Symbol setters parse their symbol number, key and length setters need no
 * parameter, and "Composite" and "Default" call back into CreateFunc for the functions they
 * contain. All of them are held by one static instance, whose constructor registers every name.
 * The makers point into that instance, so it must stay where it was constructed.
 */
#include "database/logmappers/FuncFactory.h"

#include <boost/bind/bind.hpp>
#include <boost/lexical_cast.hpp>
#include <stdexcept>

#include "database/logmappers/ConcreteSerializableFuncParametrized.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::LogMappers
{

namespace
{

// Registers a symbol setter: parameter 0 is the symbol number.
template <class T, class Maker>
void CreateAddSymbolCall(const std::string& name, Maker maker, CFuncFactory::FactoryMap& factories)
{
    // The name and maker are copied into the stored lambda, which outlives this call.
    factories[name] = [name, maker](const std::vector<std::string>& params) -> SerializableFuncPtr
    {
        // A missing parameter throws std::out_of_range, and text that is not an int throws
        // boost::bad_lexical_cast.
        const int symbol = boost::lexical_cast<int>(params.at(0));
        return std::make_shared<CConcreteSerializableFuncParametrized<T>>(name, params, maker(symbol));
    };
}

// Registers a key or length setter; its parameters are kept, not read.
template <class T, class Maker>
void CreateScalarCall(const std::string& name, Maker maker, CFuncFactory::FactoryMap& factories)
{
    factories[name] = [name, maker](const std::vector<std::string>& params) -> SerializableFuncPtr
    { return std::make_shared<CConcreteSerializableFuncParametrizedDefaultable<T>>(name, params, maker()); };
}

// The first item of a composite chooses its value type.
SerializableFuncPtr CreateComposite(const std::vector<std::string>& params)
{
    // Parameter 0 is the number of items, parameter 1 the size of the first item including its
    // name, and parameter 2 that name. With {"2", "2", "AddSymbolUuid", "107", ...} count is 2 and
    // the item's parameters are the single element at index 3.
    const int count = boost::lexical_cast<int>(params.at(1));
    const std::string& name = params.at(2);
    // A count below 1 would put the end of the range below before its start.
    if (count < 1)
        throw std::length_error("cannot create std::vector larger than max_size()");
    if (params.size() < static_cast<std::size_t>(count) + 2)
        throw std::runtime_error("The params section is corrupted");
    const std::vector<std::string> itemParams(params.begin() + 3, params.begin() + count + 2);
    // The first item is made only to reach the virtual call for its value type; the composite
    // itself gets the whole list.
    return CFuncFactory::CreateFunc(name, itemParams)->CreateCompositeFunc("Composite", params);
}

// The inner setter of a default chooses its value type.
SerializableFuncPtr CreateDefault(const std::vector<std::string>& params)
{
    const std::string& name = params.at(1);
    const std::vector<std::string> innerParams(params.begin() + 2, params.end());
    // As with a composite, this inner function only selects the type. The default function
    // receives the full list and makes its own inner setter from it.
    return CFuncFactory::CreateFunc(name, innerParams)->CreateDefaultFunc("Default", params);
}

// Taking the member as a template argument leaves a function without parameters, the form
// CreateScalarCall needs for its maker.
template <std::int64_t LogRow::*Member>
RowFunction<long long> MakeMemberSetter()
{
    return QueryObjects::BasicVectorCreator<LogRow>::GetMemberGetterAndCast<long long>(Member);
}

// Adds instead of assigning, because several length columns of one select contribute to the same
// row.
RowFunction<long long> MakeLengthAdder()
{
    return [](LogRow* row, const long long& length) { row->length += length; };
}

// The registry is made during static initialisation, before any user runs.
[[maybe_unused]] const std::size_t g_registeredNames = CFuncFactory::GetNames().size();

}  // namespace

CFuncFactory::CFuncFactory()
{
    RegisterMethods();
}

// The instance is constructed on the first call. Registration must not call CreateFunc or
// GetNames, since that would enter this initialisation again.
const CFuncFactory& CFuncFactory::Instance()
{
    static const CFuncFactory instance;
    return instance;
}

void CFuncFactory::RegisterMethods()
{
    using namespace boost::placeholders;
    using Setter = CSymbolContainerSetter<LogRow>;
    const auto symbols = &LogRow::symbols;
    // The bound makers keep this raw pointer, which stays valid because the only instance is
    // static and is not copied.
    const Setter* setter = &m_setter;
    // The bind leaves the symbol number open: calling the maker with it returns the row function
    // for that symbol.
    CreateAddSymbolCall<otl_value<int>>(
        "AddSymbolBool", boost::bind(&Setter::AddSymbolBool, setter, symbols, _1), m_factories);
    CreateAddSymbolCall<otl_value<std::string>>(
        "AddSymbolBlob", boost::bind(&Setter::AddSymbolBlob, setter, symbols, _1), m_factories);
    CreateAddSymbolCall<otl_value<double>>(
        "AddSymbolDouble", boost::bind(&Setter::AddSymbolDouble, setter, symbols, _1), m_factories);
    CreateAddSymbolCall<otl_value<std::string>>(
        "AddSymbolString", boost::bind(&Setter::AddSymbolString, setter, symbols, _1), m_factories);
    CreateAddSymbolCall<otl_value<long long>>(
        "AddSymbolResource", boost::bind(&Setter::AddSymbolResource, setter, symbols, _1), m_factories);
    CreateAddSymbolCall<otl_value<otl_datetime>>(
        "AddSymbolTime", boost::bind(&Setter::AddSymbolTime, setter, symbols, _1), m_factories);
    CreateAddSymbolCall<otl_value<std::string>>(
        "AddSymbolUuid", boost::bind(&Setter::AddSymbolUuid, setter, symbols, _1), m_factories);
    CreateAddSymbolCall<otl_value<long long>>(
        "AddSymbolInteger", boost::bind(&Setter::AddSymbolInteger, setter, symbols, _1), m_factories);
    CreateScalarCall<long long>("SetPrimaryKey", &MakeMemberSetter<&LogRow::primaryKey>, m_factories);
    CreateScalarCall<long long>("SetSequenceNo", &MakeMemberSetter<&LogRow::sequenceNo>, m_factories);
    CreateScalarCall<long long>("SetKeyframeNo", &MakeMemberSetter<&LogRow::keyframeNo>, m_factories);
    CreateScalarCall<long long>("AddColumnLength", &MakeLengthAdder, m_factories);
    m_factories["Composite"] = &CreateComposite;
    m_factories["Default"] = &CreateDefault;
}

SerializableFuncPtr CFuncFactory::CreateFunc(const std::string& name, const std::vector<std::string>& params)
{
    return Instance().m_factories.at(name)(params);
}

std::vector<std::string> CFuncFactory::GetNames()
{
    std::vector<std::string> names;
    for (const auto& entry : Instance().m_factories)
        names.push_back(entry.first);
    return names;
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::LogMappers
