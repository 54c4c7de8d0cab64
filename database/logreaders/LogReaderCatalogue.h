#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace Brix::Database::Common::DAL::OdbcOtl::Server::LogMappers
{

/// The class of a log type, by the last word of its enumerator name.
enum class LogReaderClass
{
    /// "_STATUS": current rows (is_history 0) of a table that also keeps the
    /// rows of its history log type; a delta log with key frames.
    Status,
    /// "_HISTORY": the rows with is_history 1 of its status log type's table.
    History,
    /// "_EVENT": its own table.
    Event,
};

/// The kinds of read select, as bits of LogReaderEntry::kinds.
enum LogReaderKind : unsigned
{
    kReadData = 1u << 0,
    kReadRowLength = 1u << 1,
    kReadByPrimary = 1u << 2,
    kReadStateByUuid = 1u << 3,
    kTopOffset = 1u << 4,
};

/// One selected data column: its expression ("A.Count", "TL003050.ThreatName"),
/// the name of its row function in the row-function registry and the symbol
/// number the function fills (0 for "SetPrimaryKey").
struct LogReaderColumn
{
    const char* expression;
    const char* function;
    std::int32_t symbol;
};

/// A dimension table joined for one value column: ON `key` (the fact table's
/// "A.<name>_skey = <alias>.skey"), and `language` ("<alias>.langbits&1=1")
/// where the dimension table is localised, else nullptr.
struct LogReaderDimension
{
    const char* table;
    const char* alias;
    bool inner;
    const char* key;
    const char* language;
    LogReaderColumn column;
};

/// What the read selects of one log type are built from: its fact table and
/// data columns in select order (a history log type's "A.HeldTo" first, then
/// the table's columns in case-insensitive order with "A.CSN" among them), the
/// dimension joins in order, and the kinds of select it has.
struct LogReaderEntry
{
    std::int32_t logType;
    const char* name;
    LogReaderClass logClass;
    const char* table;
    std::span<const LogReaderColumn> columns;
    std::span<const LogReaderDimension> dimensions;
    unsigned kinds;
};

/// Every generated log type, ascending by number; compiled in from the
/// committed catalogue data file.
std::span<const LogReaderEntry> GetLogReaderCatalogue();

/// The entry of the log type, or nullptr.
const LogReaderEntry* FindLogReader(std::int32_t logType);

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::LogMappers
