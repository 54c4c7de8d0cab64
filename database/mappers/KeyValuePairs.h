#pragma once

#include <string>

#include "database/dialect/DatabaseType.h"

class otl_connect;

namespace Brix::Database::Common::DAL::OdbcOtl
{

/// The statements of tbl_key_value_pairs, run on the caller's connection
/// inside the caller's transaction; the caller commits. Every owner of a key
/// reads and writes it through these two, so the table has one contract.

/// The bytes stored under `key`; the empty string when no row has the key
/// (an empty stored value gives the same).
std::string ReadKeyValue(otl_connect& connection, DatabaseType type, const std::string& key);

/// Stores exactly `value` under `key`: looks the key up, then updates its row
/// or inserts one.
void UpsertKeyValue(otl_connect& connection, DatabaseType type, const std::string& key,
                    const std::string& value);

}  // namespace Brix::Database::Common::DAL::OdbcOtl
