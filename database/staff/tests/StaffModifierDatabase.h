#pragma once

// The fixture of the modifier's tests on the database: an installed database
// per test program with seeded staff groups, staff users and console users,
// a staff hierarchy that loads from it, and transaction works with the real
// static-object change log.

#include <gtest/gtest.h>
#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/spdlog.h>

#include <boost/uuid/string_generator.hpp>
#include <memory>
#include <string>
#include <vector>

#include "database/mappers/StaticObjectChangesMapper.h"
#include "database/staff/UniqueModifier.h"
#include "database/staff/testing/StaffDatabase.h"
#include "database/testing/ScratchDatabase.h"
#include "database/transactions/TransactionWork.h"

namespace Brix::Testing
{

class CStaffModifierDatabaseTest : public testing::Test
{
protected:
    using Hierarchy = Brix::Database::Common::DAL::OdbcOtl::Server::CStaffUserGroupHierarchy;
    using Modifier = Hierarchy::CUniqueModifier;
    using Work = Brix::Database::Common::DAL::OdbcOtl::CTransactionWork;

    static void SetUpTestSuite() { s_db = new CStaffDatabase("brixstaffmodifier"); }
    static void TearDownTestSuite()
    {
        delete s_db;
        s_db = nullptr;
    }
    void SetUp() override
    {
        s_db->Clear();
        ExecuteOn(s_db->Cs(), "DELETE FROM tbl_static_object_changes");
        s_db->InstallLoaders(m_hierarchy);
        // A test that seeds again loads again.
        m_hierarchy.RequestReload(false);
        m_hierarchy.RequestReload(true);
    }

    /// A work on the pool with the change log and, when given, the audit log.
    std::unique_ptr<Work> OpenWork(Brix::Common::Module::IAuditLog* auditLog = nullptr)
    {
        return std::make_unique<Work>(Brix::Database::Common::DAL::OdbcOtl::DatabaseType::MySQL, s_db->Pool(),
                                      "StaffModifierTest", &m_changes, auditLog);
    }
    /// The rows of a query on a connection of its own: what is committed.
    static std::string Committed(const std::string& sql);
    /// The rows of a query inside the work.
    static std::string Inside(Work& work, const std::string& sql);
    /// A change-log entry of the object with the guard and version.
    static void Guard(const std::string& uuid, std::int32_t objectType, long long guard, int version = 1);
    /// The uuid as the literal of its 16 bytes.
    static std::string Bytes(const std::string& uuid);
    static boost::uuids::uuid U(const std::string& text) { return boost::uuids::string_generator()(text); }

    /// The lines the hierarchy logged, oldest first.
    std::vector<std::string> Logged() const
    {
        auto lines = m_sink->last_formatted();
        for (auto& line : lines)
            while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
                line.pop_back();
        return lines;
    }

    static CStaffDatabase* s_db;
    Brix::Database::Common::DAL::OdbcOtl::Server::CStaticObjectChangesMapper m_changes;
    std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> m_sink =
        std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(16);
    Hierarchy m_hierarchy{kStaffRoot, MakeLogger(m_sink)};

private:
    static std::shared_ptr<spdlog::logger> MakeLogger(
        const std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt>& sink)
    {
        auto logger = std::make_shared<spdlog::logger>("staff-modifier-test", sink);
        logger->set_pattern("%l %v");
        return logger;
    }
};

}  // namespace Brix::Testing
