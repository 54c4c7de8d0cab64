#pragma once

// The interfaces of the log ETL mappers that the database set-up and the data
// miners drive, with the received log that enters the log ETL, its outcome,
// the options of a batch and an entry of the list of processed sources.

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

/// What became of one received log. All false and empty when the caller
/// builds the row.
struct RowResult
{
    /// The row needs no error report: it was written, or its log type is
    /// disabled.
    bool succeeded = false;
    /// The row was recognised as already processed.
    bool duplicate = false;
    /// The row's log type is disabled and the row was not written.
    bool filteredOut = false;
    /// The failure text; "FilteredOut" for a disabled type; empty after a
    /// successful write.
    std::string message;
};

/// One received log. `sourceId` is 0 when the caller builds the row; the
/// log ETL sets it from the source uuid that the values hold.
struct CSerializedRow
{
    std::int32_t sourceId = 0;
    std::shared_ptr<Brix::Common::Logs::ISymbolContainer> data;
    std::shared_ptr<Brix::Common::Logs::IMetadata> metadata;
    RowResult result;

    /// By the metadata's sequence number, then by source id; rows equal in
    /// both are equivalent.
    bool operator<(const CSerializedRow& other) const
    {
        const auto mine = metadata->GetSequenceNo();
        const auto theirs = other.metadata->GetSequenceNo();
        return mine != theirs ? mine < theirs : sourceId < other.sourceId;
    }
};

/// A batch of received logs: the rows of each log type, iterated in
/// ascending log type order.
using SerializedRowsByLogType = std::map<std::int32_t, std::vector<CSerializedRow>>;

/// The options of one batch.
struct ETLProcessOptions
{
    /// Drop the logs that were processed before.
    bool filterDuplicities = true;
    /// The rows come from a backup being restored; the plug-ins see it.
    bool recoveringFromBackup = false;
};

/// A source whose logs of one log type were handled.
struct ProcessedLogSource
{
    std::int32_t sourceId = 0;
    std::string sourceUuid;
    std::int32_t logType = 0;

    bool operator==(const ProcessedLogSource&) const = default;
};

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

/// The logs ETL: runs batches of received logs through their log types'
/// ETL plans. One batch at a time per mapper, on the caller's thread.
class IETLLogMapper : public IMapper
{
public:
    /// Processes the batch in place: fills every row's source id, removes the
    /// duplicates (when the options ask for it), leaves in every remaining
    /// row its outcome, and returns the sources whose logs were written or
    /// filtered out, one entry per source and log type. Throws when the
    /// translator is empty, and when a row's source or metadata cannot be
    /// read (the rows of log types already processed keep their outcome).
    virtual std::vector<ProcessedLogSource> ProcessETLData(
        SerializedRowsByLogType& batch, const std::shared_ptr<Brix::Common::Kernel::ITranslator>& translator,
        const ETLProcessOptions& options) = 0;
    /// For every log type with a stored key frame of the source, the number
    /// of its current key frame.
    virtual std::map<std::int32_t, std::int64_t> GetKeyframeNumbers(const std::string& sourceUuid) = 0;
    /// Trims the memory of table changes to its newest entries.
    virtual void TrimTableChanges() = 0;
};

}  // namespace Brix::Common::Database
