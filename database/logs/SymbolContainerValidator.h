#pragma once

#include <cstdint>

#include "database/logs/LogMessageDescriptor.h"
#include "database/logs/SymbolContainer.h"

namespace Brix::Common::Logs
{

/// Checks one log record against the columns of the variant its log type
/// selects: no symbol twice, every mandatory column present, every value
/// one element of its column's kind (a UUID 36 characters), no symbol that
/// is no column. Reads the log-type registry only.
class CSymbolContainerValidator
{
public:
    /// Throws std::runtime_error "CSymbolContainerValidator [NAME]: ..."
    /// naming the first fault; registry errors pass on.
    static void ValidateSymbolContainer(const ISymbolContainer& container,
                                        const CLogMessageDescriptor& descriptor, std::int32_t logType);
    /// False where ValidateSymbolContainer throws.
    static bool IsValidSymbolContainer(const ISymbolContainer& container,
                                       const CLogMessageDescriptor& descriptor, std::int32_t logType);
};

/// The number of elements in the list of `value` that a column of the data
/// type uses, or -1 for a data type outside 0 to 7; for a UUID column also
/// the text of its first element in `uuidText`.
int CountValuesOfDataType(const DataDefinition::Common::MultiDataType& value, std::int32_t dataType,
                          std::string* uuidText);

}  // namespace Brix::Common::Logs
