#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "DataDefinition/Common/utctime_protobuf.pb.h"
#include "database/mappers/types/Mapper.h"

namespace Brix::Common::Database
{

/// One stored cloud-sandbox analysis of a file. NULL columns leave the
/// defaults: an empty hash, 1970-01-01 00:00:00 and zeros.
struct AnalysisRecord
{
    AnalysisRecord()
    {
        AnalysisTimestamp.set_year(1970);
        AnalysisTimestamp.set_month(1);
        AnalysisTimestamp.set_day(1);
    }

    std::string AnalysedHash;
    Brix::Common::DataDefinition::Common::UTCTime AnalysisTimestamp;
    std::int64_t AnalysisState = 0;
    std::int64_t AnalysisKey = 0;
    std::int64_t AnalysisProgressSerialNumber = 0;
    std::int64_t AnalysisPermissions = 0;
    std::int32_t Score = 0;
    std::int64_t AnalysisResultSerialNumber = 0;
};

/// Reads the stored cloud-sandbox analyses of files. Runs and commits its
/// own transaction on the caller's thread; failures are exceptions.
class ILogProcessingMapper : public IMapper
{
public:
    /// Replaces the list's contents with one record per stored analysis row
    /// of any of the hashes, in the order the database returns them (a hash
    /// stored for several computers gives several records). An empty hash
    /// list gives no records and runs no statement.
    virtual void ReadAnalyses(const std::vector<std::string>& hashes,
                              std::vector<AnalysisRecord>& analyses) = 0;
};

}  // namespace Brix::Common::Database
