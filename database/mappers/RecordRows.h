#pragma once

#include <boost/uuid/uuid.hpp>
#include <cstdint>
#include <memory>
#include <string>

#include "database/mappers/ProcedureCall.h"

namespace Brix::Database::Common::DAL::OdbcOtl
{

class CTransactionWork;
class COtlNocommitLobStream;

namespace Server
{

// The row procedures of records: the streams opened on them and the column readers.

/// The bind list of every load: the uuid of the row.
inline constexpr const char* kLoadRowArguments = ":p1<raw[16]>";

/// Opens the load procedure on the work's connection to read its rows (long
/// values piece by piece) and writes the uuid to load.
std::unique_ptr<COtlNocommitLobStream> OpenRowLoad(CTransactionWork& work, const ProcedureCall& call,
                                                   const boost::uuids::uuid& uuid);
/// Opens the store procedure on the work's connection; it runs for each
/// group of `rowsPerRoundTrip` rows and for the rest when closed.
std::unique_ptr<COtlNocommitLobStream> OpenRowStore(CTransactionWork& work, const ProcedureCall& call,
                                                    int rowsPerRoundTrip = 1);

/// An integer column, read through 64 bits since engines describe integer
/// columns of a procedure's result in either width.
std::int32_t ReadInt32(COtlNocommitLobStream& stream);
/// A uuid column; the nil uuid for NULL.
boost::uuids::uuid ReadUuid(COtlNocommitLobStream& stream);
/// A text or binary column; empty for NULL.
std::string ReadText(COtlNocommitLobStream& stream);

}  // namespace Server
}  // namespace Brix::Database::Common::DAL::OdbcOtl
