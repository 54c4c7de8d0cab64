#pragma once

// The steps that the certificate records share: opening their procedure
// streams and reading every live row of a class with its change-log guard.

#include <boost/uuid/uuid_io.hpp>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "database/connection/OtlNocommitLobStream.h"
#include "database/mappers/ProcedureCall.h"
#include "database/mappers/StaticObjectChangesMapper.h"
#include "database/transactions/TransactionWork.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

/// Long values of the certificate tables are read and written in pieces of
/// at most this many bytes.
inline constexpr int kCertificateLobSize = 32768;

/// A stream on the procedure's call, with a result set (`select`) or without.
inline std::unique_ptr<COtlNocommitLobStream> OpenCertificateCall(CTransactionWork& work,
                                                                  const ProcedureCall& call, bool select)
{
    const std::string sql = call.Sql(work.GetDatabaseType());
    return std::make_unique<COtlNocommitLobStream>(1, sql.c_str(), work.GetConnection(), select,
                                                   kCertificateLobSize);
}

/// Replaces `out` with the records of every row of the load-all call, each
/// read by `read` and given its guard and version; a row whose uuid has no
/// change-log entry raises `missingGuard` followed by the uuid text.
template <class Record, class Read>
void LoadAllCertificateRecords(CTransactionWork& work, const ProcedureCall& loadAll, const char* missingGuard,
                               std::vector<std::shared_ptr<Record>>& out, Read read)
{
    std::map<boost::uuids::uuid, ObjectGuardAndVersion> guards;
    CDatabaseRecord::ChangesMapperOf(work).GetAllByType(work, Record::kObjectType, guards);
    auto stream = OpenCertificateCall(work, loadAll, true);
    out.clear();
    while (!stream->eof())
    {
        auto record = std::make_shared<Record>();
        read(*stream, *record);
        const auto found = guards.find(record->uuid);
        if (found == guards.end())
            throw std::runtime_error(missingGuard + boost::uuids::to_string(record->uuid));
        record->guard = found->second.guard;
        record->objectVersion = static_cast<std::int32_t>(found->second.version);
        out.push_back(std::move(record));
    }
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
