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

/// Stores `value` under `key` only when the key has no row or an empty (or
/// NULL) value, in one statement, so that callers racing to set a value
/// once never overwrite each other: a second caller waits on the first
/// one's row lock and then leaves the stored value as it is. Read the key
/// back afterwards (the connections read committed data) to learn which
/// value won.
void FillEmptyKeyValue(otl_connect& connection, DatabaseType type, const std::string& key,
                       const std::string& value);

}  // namespace Brix::Database::Common::DAL::OdbcOtl
