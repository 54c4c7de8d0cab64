#pragma once
// The ID token tests' database: one scratch database on the test server per
// test program with the key-value table alone, the server's key-value mapper
// over a small pool on it and the project's scramble key table installed.
// The table is emptied before each test.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "database/mappers/KeyValueAccessMapper.h"
#include "database/pool/tests/PoolTestSupport.h"
#include "pki/testing/ProjectScrambleKeyTable.h"

namespace Brix::Testing
{

class TokenDatabaseTest : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        InstallProjectScrambleKeyTable();
        s_database = std::make_unique<CPooledScratchDatabase>("brixidtoken");
        s_database->CreateKeyValueTable();
    }
    static void TearDownTestSuite() { s_database.reset(); }
    void SetUp() override { Clear(); }
    static void Clear() { ExecuteOn(s_database->Cs(), "DELETE FROM tbl_key_value_pairs"); }

    /// A new mapper over the test database, as a restarted server has.
    static std::shared_ptr<Brix::Common::Database::IKeyValueAccessMapper> KeyValue()
    {
        return std::make_shared<Brix::Database::Common::DAL::OdbcOtl::Server::CKeyValueAccessMapper>(
            Brix::Database::Common::DAL::OdbcOtl::DatabaseType::MySQL, s_database->Pool());
    }
    /// The stored value of `key`, read on a connection of its own ("" without a row).
    static std::string Stored(const std::string& key)
    {
        return QueryLong(s_database->Cs(),
                         "SELECT pair_value FROM tbl_key_value_pairs WHERE pair_key = '" + key + "'");
    }
    static void Store(const std::string& key, const std::string& value)
    {
        ExecuteOn(s_database->Cs(), "INSERT INTO tbl_key_value_pairs (pair_key, pair_value) VALUES ('" + key +
                                        "', '" + value + "')");
    }

private:
    static inline std::unique_ptr<CPooledScratchDatabase> s_database;
};

}  // namespace Brix::Testing
