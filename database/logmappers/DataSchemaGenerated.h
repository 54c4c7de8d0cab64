#pragma once

#include "database/logmappers/DataSchema.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::LogMappers
{

/// Registers the built-in read factories of the running version: those of
/// the generated log readers and the hand-written ones of the computer
/// connected event, which is read from the computers' aggregate table.
class CDataSchemaGenerated
{
public:
    static constexpr std::int32_t kComputerConnectedEvent = 6;

    /// LoadGenerated, then LoadManual, on the same registry.
    static void Load(CDataSchema& schema);
    /// The generated log readers' factories: per log type of the compiled-in
    /// catalogue its read data, read row length, read by primary, read state
    /// by UUID (status log types) and top offset selects.
    static void LoadGenerated(CDataSchema& schema);
    /// Read data, read row length and top offset of the computer connected
    /// event.
    static void LoadManual(CDataSchema& schema);
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::LogMappers
