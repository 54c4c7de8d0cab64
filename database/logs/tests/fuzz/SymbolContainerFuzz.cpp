// libFuzzer entry: the bytes as a binary symbol container form and as the
// protocol form an agent sends; both readers must fail cleanly.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>

#include "database/logs/SymbolContainer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using Brix::Common::Logs::CSymbolContainer;
    const auto* bytes = reinterpret_cast<const char*>(data);
    try
    {
        CSymbolContainer container;
        container.FromBinary(bytes, size);
        const std::string again = container.ToBinary(container.GetBinarySize());
        container.ToProtobuf();
        CSymbolContainer copy;
        copy.FromBinary(again);
    }
    catch (const std::exception&)
    {
    }
    Brix::Common::DataDefinition::Logs::LogSymbolContainer message;
    // A partial parse checked afterwards, so that refused inputs log nothing.
    if (message.ParsePartialFromArray(data, static_cast<int>(size)) && message.IsInitialized())
    {
        try
        {
            const CSymbolContainer container(message);
            std::string text;
            container.Serialize(text);
        }
        catch (const std::exception&)
        {
        }
    }
    return 0;
}
