#pragma once

// The work of the agents' two static-object calls that does not depend on the
// module around them: the lists of changed objects for one computer, the data
// of one object for the computer that may hold it, and the symbols of the
// computer-connected log. The Replication module's handlers run these inside
// their request checks and retries.

#include <chrono>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <string>

namespace spdlog
{
class logger;
}

namespace Brix::Common::Replication
{
class CTransactionRecord;
}

namespace Brix::Common::Database
{
class IReplicationStaticObjectsMapper;
}

namespace Brix::Common::Logs
{
class ISymbolContainer;
}

namespace Brix::Common::Services::Replication
{
class GetStaticObjectsRequest;
class GetStaticObjectsResponse;
class GetStaticObjectsDataResponse;
}  // namespace Brix::Common::Services::Replication

namespace Brix::Replication
{

using StaticObjectRecords = std::list<std::shared_ptr<Brix::Common::Replication::CTransactionRecord>>;

/// The StaticObjectType enumerator name, or the value in decimal when it has none.
std::string GetObjectTypeName(std::int32_t type);

/// Empties the private key of serialized ReplicationCACertificateData (the
/// field stays present); data without a key stays byte for byte as it was.
void StripCertificatePrivateKey(std::string& data);

/// Fills the response's lists from the objects the computer `peer` must hold
/// (a record may appear twice): one list per request group whose digest
/// differs from the server's, then one per registered type that no group
/// names and of which the computer has objects. Hashes are listed by type
/// ascending and, within a type, by UUID descending. A malformed group digest
/// throws. Does not touch the status.
void ListStaticObjects(const StaticObjectRecords& peerObjects,
                       const Brix::Common::Services::Replication::GetStaticObjectsRequest& request,
                       Brix::Common::Services::Replication::GetStaticObjectsResponse& response,
                       spdlog::logger& logger, const std::string& peer);

/// One attempt of the data call: the cached object of identity hash `id`
/// (raw bytes; `hashText` as the agent sent it) for the computer `peer`. An
/// object of an unregistered type or one outside the computer's objects is
/// refused with INTERNAL_ERROR and "Cannot access specified object"; the
/// private key of a certification authority never leaves. Lookup failures
/// throw.
void LoadStaticObjectData(Brix::Common::Database::IReplicationStaticObjectsMapper& mapper,
                          const std::string& id, const std::string& hashText, const std::string& peer,
                          Brix::Common::Services::Replication::GetStaticObjectsDataResponse& response,
                          spdlog::logger& logger);

/// The response as the trace log shows it: its short text form with the
/// object's data left out (policies and staff users may hold secrets) and
/// "object_data_size: N" (bytes) in its place.
std::string GetStaticObjectsDataLogText(
    const Brix::Common::Services::Replication::GetStaticObjectsDataResponse& response);

/// Runs `attempt` up to three times. After a failed first or second attempt
/// `onRetry` gets the attempt number and the error and `pause` is asked to
/// wait that many seconds; after the third `onFailure` gets the error.
/// Answers whether an attempt completed.
bool RunStaticObjectAttempts(const std::function<void()>& attempt,
                             const std::function<void(int, const std::exception&)>& onRetry,
                             const std::function<void(const std::exception&)>& onFailure,
                             const std::function<void(std::chrono::milliseconds)>& pause);

/// The symbols of the computer-connected log: severity 1, the server
/// `serverUuid` that saw the connection, the time, the computer and, when not
/// empty, the remote host.
void FillComputerConnectedSymbols(Brix::Common::Logs::ISymbolContainer& symbols,
                                  const std::string& serverUuid, const std::string& computer,
                                  const std::string& remoteHost);

}  // namespace Brix::Replication
