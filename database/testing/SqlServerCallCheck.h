#pragma once

// Checks of the procedure calls that the server's code builds for Microsoft
// SQL Server against the routine script that defines the procedures: no SQL
// Server runs here, so the call's bind list is compared with the parameters
// that the script declares.

#include <string>
#include <vector>

namespace Brix::Testing
{

/// What the call ("EXEC dbo.name :a<int>,:b<raw[16]>;") gets wrong about the
/// procedure that the script creates, one text per fault; empty when the
/// script creates the procedure once with as many parameters as the call
/// binds, each of a type that takes the bound value: int as int, bigint as
/// bigint, raw[N] as binary(N), raw and raw_long as varbinary(max), char[N]
/// as nvarchar(N) or varchar(N) (or nchar(N-1) or char(N-1)), timestamp as datetime.
std::vector<std::string> SqlServerCallFaults(const std::string& script, const std::string& call);

}  // namespace Brix::Testing
