#pragma once

// What the database set-up uses of the log processing: the mapper that
// updates the clients' data and the mapper that runs logs through the log
// processing, with the row in which a log enters it.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "database/logs/Metadata.h"
#include "database/logs/SymbolContainer.h"

namespace Brix::Common::Kernel
{
class ITranslator;
}

namespace Brix::Common::Database
{

/// One log handed to the log processing. The two numbers, the flag and the
/// text are working fields of the processing and start zero and empty.
struct CSerializedRow
{
    std::int32_t number = 0;
    std::shared_ptr<Brix::Common::Logs::ISymbolContainer> record;
    std::shared_ptr<Brix::Common::Logs::CMetadata> metadata;
    std::int16_t secondNumber = 0;
    std::uint8_t flag = 0;
    std::string text;
};

/// Pending logs by log type.
using SerializedRowsByLogType = std::map<std::int32_t, std::vector<CSerializedRow>>;

class IETLClientsMapper
{
public:
    virtual ~IETLClientsMapper() = default;

    virtual void SetTranslator(const std::shared_ptr<Brix::Common::Kernel::ITranslator>& translator) = 0;
    /// Updates the clients' data of every required log type.
    virtual void UpdateAll() = 0;
};

class IETLLogMapper
{
public:
    virtual ~IETLLogMapper() = default;

    /// Runs the rows through the log processing of their log types. The
    /// options are: filter duplicate logs, and the second processing option.
    virtual void ProcessETLData(const SerializedRowsByLogType& rows,
                                const std::shared_ptr<Brix::Common::Kernel::ITranslator>& translator,
                                std::uint8_t filterDuplicates, std::uint8_t secondOption) = 0;
};

}  // namespace Brix::Common::Database
