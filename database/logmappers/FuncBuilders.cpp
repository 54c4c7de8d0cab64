/*
 * Gives the log readers typed calls in place of factory names and text parameters. Each builder
 * turns its arguments into strings and has CFuncFactory make the function, so a function built
 * here equals one made from its stored name and parameters. Composite and default calls flatten
 * the functions they receive into one parameter list, from which the factory makes them again.
 */
#include "database/logmappers/FuncBuilders.h"

#include "database/logmappers/FuncFactory.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::LogMappers
{

namespace
{

SerializableFuncPtr BuildSymbolCall(const std::string& name, std::int32_t symbol)
{
    return CFuncFactory::CreateFunc(name, {std::to_string(symbol)});
}

}  // namespace

SerializableFuncPtr BuildSetPrimaryKeyCall()
{
    return CFuncFactory::CreateFunc("SetPrimaryKey", {});
}

SerializableFuncPtr BuildSetSequenceNoCall()
{
    return CFuncFactory::CreateFunc("SetSequenceNo", {});
}

SerializableFuncPtr BuildSetKeyframeNoCall()
{
    return CFuncFactory::CreateFunc("SetKeyframeNo", {});
}

SerializableFuncPtr BuildAddColumnLengthCall()
{
    return CFuncFactory::CreateFunc("AddColumnLength", {});
}

SerializableFuncPtr BuildAddSymbolBoolCall(std::int32_t symbol)
{
    return BuildSymbolCall("AddSymbolBool", symbol);
}

SerializableFuncPtr BuildAddSymbolBlobCall(std::int32_t symbol)
{
    return BuildSymbolCall("AddSymbolBlob", symbol);
}

SerializableFuncPtr BuildAddSymbolIntegerCall(std::int32_t symbol)
{
    return BuildSymbolCall("AddSymbolInteger", symbol);
}

SerializableFuncPtr BuildAddSymbolDoubleCall(std::int32_t symbol)
{
    return BuildSymbolCall("AddSymbolDouble", symbol);
}

SerializableFuncPtr BuildAddSymbolStringCall(std::int32_t symbol)
{
    return BuildSymbolCall("AddSymbolString", symbol);
}

SerializableFuncPtr BuildAddSymbolResourceCall(std::int32_t symbol)
{
    return BuildSymbolCall("AddSymbolResource", symbol);
}

SerializableFuncPtr BuildAddSymbolTimeCall(std::int32_t symbol)
{
    return BuildSymbolCall("AddSymbolTime", symbol);
}

SerializableFuncPtr BuildAddSymbolUuidCall(std::int32_t symbol)
{
    return BuildSymbolCall("AddSymbolUuid", symbol);
}

SerializableFuncPtr BuildCompositeCall(const std::vector<SerializableFuncPtr>& items)
{
    // The list starts with the number of items. UUID setters for 107 and 115 give {"2", "2",
    // "AddSymbolUuid", "107", "2", "AddSymbolUuid", "115"}. An empty item list gives just {"0"},
    // for which the factory throws std::out_of_range.
    std::vector<std::string> params{std::to_string(items.size())};
    for (const auto& item : items)
    {
        // The count covers the item's name as well as its parameters, hence the 1; it tells a
        // reader where the next item starts.
        params.push_back(std::to_string(item->GetParams().size() + 1));
        params.push_back(item->GetName());
        params.insert(params.end(), item->GetParams().begin(), item->GetParams().end());
    }
    return CFuncFactory::CreateFunc("Composite", params);
}

SerializableFuncPtr BuildDefaultCall(const SerializableFuncPtr& inner, const std::string& value)
{
    // The value comes first and the inner name second, as CreateDefault expects: {"1",
    // "AddSymbolInteger", "113"}.
    std::vector<std::string> params{value, inner->GetName()};
    params.insert(params.end(), inner->GetParams().begin(), inner->GetParams().end());
    return CFuncFactory::CreateFunc("Default", params);
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::LogMappers
