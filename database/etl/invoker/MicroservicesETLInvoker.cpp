/*
 * Looks up object ids for a map of uuid texts by joining a temporary table of those uuids with
 * tbl_static_object_ids. The keys are copied out of the map and sorted before the transaction
 * starts. The transaction body then fills the table, reads the join and writes the ids into the
 * map. A retry runs the whole body again, so it works from the copied keys and not from the map it
 * changes.
 */
#include "database/etl/invoker/MicroservicesETLInvoker.h"

#include <algorithm>
#include <string>
#include <vector>

#include <boost/uuid/uuid.hpp>
#include <boost/uuid/uuid_io.hpp>

#include "database/connection/OtlNocommitLobStream.h"
#include "database/dal/TemporaryTable.h"
#include "database/dal/TemporaryTableBatch.h"
#include "database/dal/UuidText.h"
#include "database/etl/invoker/ETLInvoker.h"
#include "database/transactions/Transaction.h"
#include "database/transactions/TransactionRetry.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETLUtils
{

namespace
{

constexpr std::uint64_t kUuidsPerStatement = 250;
constexpr int kResultBufferRows = 1000;

}  // namespace

void CMicroservicesETLInvoker::GetObjectIdsFromUuids(const CETLInvoker& invoker, UuidToIdMap& ids)
{
    std::vector<std::string> keys;
    keys.reserve(ids.size());
    for (const auto& entry : ids)
        keys.push_back(entry.first);
    // An unordered_map has no defined order; sorting gives the inserts the same key order for the
    // same set of uuids.
    std::sort(keys.begin(), keys.end());

    ExecuteWithTransactionRetry(
        invoker.GetDatabaseType(),
        [&]
        {
            CTransaction transaction(invoker.GetConnectionPool(),
                                     "CMicroservicesETLInvoker::GetObjectIdsFromUuids");
            otl_connect& connection = transaction.GetConnection();
            CTemporaryTable table(connection, invoker.GetDatabaseType(), "tbl_uuid_to_id_get");
            // Keys whose texts parse to the same 16 bytes would collide in this primary key.
            table.Create("(uuid varbinary(16) not null, PRIMARY KEY (uuid))");

            std::vector<std::string> rows;
            rows.reserve(keys.size());
            for (const std::string& key : keys)
            {
                const boost::uuids::uuid uuid = ParseUuidText(key);
                rows.emplace_back(reinterpret_cast<const char*>(uuid.data), uuid.size());
            }
            CTemporaryTableBatch batch(connection, invoker.GetDatabaseType(), kUuidsPerStatement);
            batch.InsertRows(rows, rows.size(), "INSERT INTO " + table.GetName() + "(uuid) VALUES",
                             {"<raw[16]>"});

            const std::string query = "select a.object_id, a.object_uuid from tbl_static_object_ids a join " +
                                      table.GetName() + " b on a.object_uuid = b.uuid";
            COtlNocommitLobStream stream(kResultBufferRows, query.c_str(), connection, false, 32768);
            while (!stream.eof())
            {
                int objectId = 0;
                stream >> objectId;
                boost::uuids::uuid uuid{};
                stream >> uuid;
                if (stream.is_null())
                    continue;
                // If the caller spelled the key differently, this adds a second entry instead of
                // replacing the first.
                ids[boost::uuids::to_string(uuid)] = objectId;
            }
            transaction.Commit();
        });
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETLUtils
