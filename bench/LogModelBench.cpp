// The log model's hot paths: a record from an agent turned into a symbol
// container (strings fitted to their columns) and validated, against parsing
// the same bytes into the protocol message alone; and a registry lookup by
// message type through GetLogTypeRegistry from 8 threads, against a plain
// std::unordered_map lookup.
#include <benchmark/benchmark.h>

#include <unordered_map>

#include "database/logs/LogTypeColumns.h"
#include "database/logs/LogTypeRegistry.h"
#include "database/logs/SymbolContainer.h"
#include "database/logs/SymbolContainerValidator.h"

namespace
{

using namespace Brix::Common::Logs;
namespace Firewall = LogTypeColumns::FIREWALL__EVENT;

// One value for every event column of the firewall event log (25 columns);
// strings longer than their column, so that fitting cuts them.
std::string RecordBytes()
{
    // The columns come from the registry's descriptor, so the record follows the log type's
    // definition without a list of its own here. Each symbol carries its column's type id and one
    // value in the field that matches the data type.
    Brix::Common::DataDefinition::Logs::LogSymbolContainer message;
    for (const auto& column : GetLogTypeRegistry().GetLogDescriptor(Firewall::LogType)->GetEventSymbols())
    {
        auto* symbol = message.add_symbols();
        symbol->set_symbol_type(column->GetEventSymbolType());
        auto* value = symbol->mutable_symbol_data();
        switch (column->GetDataType())
        {
            case SymbolDataType::Bool:
                value->add_val_bool(true);
                break;
            case SymbolDataType::Int:
                value->add_val_int(42);
                break;
            case SymbolDataType::Double:
                value->add_val_double(0.5);
                break;
            case SymbolDataType::ResId:
                value->add_val_res_id(0x0710000000000222);
                break;
            case SymbolDataType::String:
                value->add_val_string(std::string(300, 's'));
                break;
            case SymbolDataType::TimeDate:
            {
                auto* time = value->add_val_time_date();
                time->set_year(2024);
                time->set_month(5);
                time->set_day(1);
                break;
            }
            case SymbolDataType::Uuid:
                value->add_val_uuid()->set_uuid("01234567-89ab-cdef-0123-456789abcdef");
                break;
            case SymbolDataType::Blob:
                value->add_val_blob("blob");
                break;
        }
    }
    return message.SerializeAsString();
}

// The baseline: the message is constructed anew in each iteration, as in
// BM_ContainerFromProtocolAndValidate, so the difference between the two is the cost of the
// container and its validation.
void BM_ProtocolParseOnly(benchmark::State& state)
{
    const std::string bytes = RecordBytes();
    for (auto _ : state)
    {
        Brix::Common::DataDefinition::Logs::LogSymbolContainer message;
        benchmark::DoNotOptimize(message.ParseFromString(bytes));
    }
}
BENCHMARK(BM_ProtocolParseOnly);

void BM_ContainerFromProtocolAndValidate(benchmark::State& state)
{
    const std::string bytes = RecordBytes();
    // Looked up once before the loop, so that the registry's cost stays out of this measurement.
    const auto& descriptor = GetLogTypeRegistry().GetMessageDescriptorByLogType(Firewall::LogType);
    for (auto _ : state)
    {
        Brix::Common::DataDefinition::Logs::LogSymbolContainer message;
        message.ParseFromString(bytes);
        const CSymbolContainer container(message);
        CSymbolContainerValidator::ValidateSymbolContainer(container, descriptor, Firewall::LogType);
        benchmark::DoNotOptimize(container.GetSize());
    }
}
BENCHMARK(BM_ContainerFromProtocolAndValidate);

// The registry is fetched inside the loop, so each look-up also pays for GetLogTypeRegistry, as a
// caller would.
void BM_RegistryLookupByMessageType(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(
            GetLogTypeRegistry().GetLogDescriptorByMessageType(Firewall::MessageType).get());
}
BENCHMARK(BM_RegistryLookupByMessageType)->Threads(8);

void BM_PlainMapLookup(benchmark::State& state)
{
    // The initialisation of a local static runs once even when the 8 threads arrive together; the
    // others wait for it. Afterwards the map is only read, so the look-ups need no lock.
    static const std::unordered_map<std::int32_t, const CLogDescriptor*> map = []
    {
        std::unordered_map<std::int32_t, const CLogDescriptor*> m;
        const auto& registry = GetLogTypeRegistry();
        std::vector<std::int32_t> logTypes;
        registry.GetAllEventLogTypes(logTypes);
        for (const auto logType : logTypes)
        {
            const auto& log = registry.GetLogDescriptor(logType);
            // Keyed by event message type, the same key as the registry look-up it is compared
            // with. The raw pointers own nothing and rely on the registry to keep the descriptors
            // alive. If two log types had one message type, the later would replace the earlier.
            m[log->GetDescriptor().GetEventMessageType()] = log.get();
        }
        return m;
    }();
    // Unlike operator[], at works on the const map and throws for a missing key instead of
    // inserting one.
    for (auto _ : state)
        benchmark::DoNotOptimize(map.at(Firewall::MessageType));
}
// The same thread count as the registry benchmark, so that both rates are taken under the same
// load.
BENCHMARK(BM_PlainMapLookup)->Threads(8);

}  // namespace
