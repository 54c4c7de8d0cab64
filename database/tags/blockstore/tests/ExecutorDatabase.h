#pragma once

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "database/pool/tests/DatabaseTestSupport.h"
#include "database/pool/tests/PoolTestSupport.h"
#include "database/tags/blockstore/Executor.h"
#include "database/tags/blockstore/Mapper.h"
#include "database/tags/expressions/Expressions.h"
#include "database/testing/InstalledTemplate.h"
#include "database/testing/ScratchDatabase.h"

namespace Brix::Testing
{

/// One installed scratch database per test program with the tag store's
/// tables; each test starts with them empty and without hooks.
class CExecutorDatabase
{
public:
    using CExecutor = Brix::Database::Common::DAL::OdbcOtl::Server::CExecutor;
    using CMapper = Brix::Database::Common::DAL::OdbcOtl::Server::CMapper;

    static void Open()
    {
        // The executor takes its logger when it is made.
        DatabaseLog();
        s_database = new CScratchDatabase("brixtagexec");
        InstallFromTemplate(s_database->ConnectionString());
        OpenPool();
    }
    static void Close()
    {
        ClosePool();
        delete s_database;
        s_database = nullptr;
    }
    /// The pool holds live connections: a forked child must not share them.
    static void OpenPool() { s_pool = new TestPool(MakePool(s_database->ConnectionString())); }
    static void ClosePool()
    {
        s_pool->pool->Shutdown();
        delete s_pool;
        s_pool = nullptr;
    }
    static void Clear()
    {
        for (const char* table :
             {"tbl_tags_data", "tbl_tags_metadata", "tbl_tags_attribute", "tbl_tags_zig", "tbl_tags_zag"})
            Execute(std::string("DELETE FROM ") + table);
        Execute("DELETE FROM tbl_key_value_pairs WHERE pair_key = 'tag_active_passive'");
        CExecutor::SetStoreStepHook({});
        CExecutor::SetCommitHook({});
        CMapper::SetAttemptHook({});
    }

    static const std::string& ConnectionString() { return s_database->ConnectionString(); }
    static void Execute(const std::string& sql) { ExecuteOn(s_database->ConnectionString(), sql); }
    /// The number a query of one number gives (read as text).
    static long long Count(const std::string& sql)
    {
        return std::stoll(QueryText(s_database->ConnectionString(), "SELECT CAST((" + sql + ") AS CHAR)"));
    }

    static std::shared_ptr<CMapper> Mapper()
    {
        return std::make_shared<CMapper>(Brix::Database::Common::DAL::OdbcOtl::DatabaseType::MySQL,
                                         s_pool->pool);
    }
    /// A new executor over the database, loaded, compacting at every call.
    static std::shared_ptr<CExecutor> Loaded()
    {
        auto executor = std::make_shared<CExecutor>(Mapper());
        executor->Load();
        executor->SetRunStrategy(nullptr);
        return executor;
    }

    /// The ids of the stored blocks, ascending.
    static std::vector<long long> StoredBlockIds()
    {
        std::vector<long long> ids;
        for (const auto id : Mapper()->LoadDataIds())
            ids.push_back(id);
        std::sort(ids.begin(), ids.end());
        return ids;
    }

    static inline CScratchDatabase* s_database = nullptr;
    static inline TestPool* s_pool = nullptr;
};

/// The objects that carry every one of the tags (none for an unknown tag).
inline Brix::Database::Common::DAL::OdbcOtl::Server::ExpressionPtr AllOfTags(
    const std::vector<std::string>& tags)
{
    using namespace Brix::Database::Common::DAL::OdbcOtl::Server;
    std::vector<ExpressionPtr> names;
    for (const std::string& tag : tags)
        names.push_back(MakeName(tag));
    return MakeConjunction(std::move(names));
}

}  // namespace Brix::Testing
