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
#include "database/mappers/types/Mapper.h"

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

/// Computer identifiers (tbl_computers.computer_id) by log type, ascending;
/// each list keeps the caller's order and may repeat an identifier.
using LogTypeComputerIds = std::map<std::int32_t, std::vector<std::int32_t>>;

/// The mapper of the clients aggregate table (mapper type 312). Each call
/// runs on the caller's thread; failures are thrown.
class IETLClientsMapper : public IMapper
{
public:
    /// Recomputes, for the listed computers, the columns that depend on the
    /// listed log types; an empty list stands for every computer. Always true.
    virtual bool Update(const LogTypeComputerIds& computerIds) = 0;
    /// Rebuilds the rows and all derived columns of every computer. Always true.
    virtual bool UpdateAll() = 0;
    /// Keeps the translator, replacing a previous one.
    virtual void SetTranslator(const std::shared_ptr<Brix::Common::Kernel::ITranslator>& translator) = 0;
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
