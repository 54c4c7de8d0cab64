#pragma once

// An installed database with the recovery material tables, a store over it,
// a small access hierarchy for the audit texts, a table of granted rights
// and an audit log that keeps what it is given. Every logger of the trace
// log is watched: a test fails when one of its secrets reaches a log line.

#include <gtest/gtest.h>
#include <spdlog/spdlog.h>

#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "database/hierarchy/HierarchyMap.h"
#include "database/mappers/encryption/EncryptionRecoveryDataManagementMapper.h"
#include "database/pool/tests/PoolTestSupport.h"
#include "kernel/module/interfaces/AuditLog.h"

namespace Brix::Testing
{

using Brix::Common::Database::CRecoveryDataRecord;
using Brix::Common::Database::CRecoveryPasswordRecord;
using Brix::Database::Common::DAL::OdbcOtl::Server::CEncryptionRecoveryDataManagementMapper;
using Brix::Database::Common::DAL::OdbcOtl::Server::CHierarchyMap;
using Brix::Database::Common::DAL::OdbcOtl::Server::CUserSecurity;

/// Rights granted per (user, object); a question is allowed when every flag
/// asked is granted.
class CGrantedRights : public CUserSecurity
{
public:
    struct Flags
    {
        bool read = false;
        bool use = false;
    };
    void Grant(const std::string& user, const std::string& object, Flags flags)
    {
        m_rights[{user, object}] = flags;
    }

    bool IsUserAuthorized(const std::string& user, const std::string& object, bool read, bool use,
                          bool write) override;
    bool HasUser(const std::string& user) override;
    /// The next question about this object raises a retry request instead
    /// of an answer, as a deadlock would.
    std::string retryOnceAt;
    std::string GetHomeGroup(const std::string&, const std::optional<std::string>&,
                             const std::optional<std::int32_t>&, const std::optional<std::int32_t>&) override
    {
        return {};
    }
    void GetUserDirectAccessRights(const std::string&, std::vector<CRight>&, bool, std::vector<std::string>&,
                                   std::vector<std::string>&, std::vector<CEffectiveRight>&) override
    {
    }

private:
    std::map<std::pair<std::string, std::string>, Flags> m_rights;
};

/// Keeps every entry: domain, target, action and detail.
class CRecordingAuditLog : public Brix::Common::Module::IAuditLog
{
public:
    struct Entry
    {
        TextId domain = 0;
        std::string target;
        TextId action = 0;
        std::string detail;
    };

    void AddLog(TextId domain, const std::string& target, TextId action, const std::string& detail) override
    {
        entries.push_back({domain, target, action, detail});
    }
    void AddLog(TextId domain, const std::string& target, TextId action,
                const std::ostringstream& detail) override
    {
        entries.push_back({domain, target, action, detail.str() + ")"});
    }
    void AddLog(TextId domain, const std::string& target, TextId action, const std::string& detail,
                const std::string&) override
    {
        entries.push_back({domain, target, action, detail});
    }
    void AddTargetToLastLog(const std::string&) override { Unexpected(); }
    void AddTargetToLastLog(const UuidBytes&) override { Unexpected(); }
    void AddDetailToLastLog(const std::string&) override { Unexpected(); }
    void AddDetailToLastLog(const std::ostringstream&) override { Unexpected(); }
    void AddOccurredToLastLog(const UtcTime&) override { Unexpected(); }
    void AddChangeIdToLastLog(const std::string&) override { Unexpected(); }
    void AddChangeIdToLastLog(const UuidBytes&) override { Unexpected(); }
    void AddUserToLastLog(const std::string&) override { Unexpected(); }
    void SetLogFailuresOnly() override { Unexpected(); }

    /// The targets in the order of the entries.
    std::vector<std::string> Targets() const;

    std::vector<Entry> entries;

private:
    static void Unexpected() { ADD_FAILURE() << "the store changes no audit entry after opening it"; }
};

class RecoveryStoreTest : public ::testing::Test
{
protected:
    // Computers of the hierarchy: "PC-1" and "PC-2" in "Root\Sales", the
    // computer "A;B#C\D" in "Root", one whose group the map does not know,
    // and one the map does not know at all.
    static constexpr const char* kComputer1 = "3f1c2a6e-0d7b-4e55-9a41-000000000001";
    static constexpr const char* kComputer2 = "3f1c2a6e-0d7b-4e55-9a41-000000000002";
    static constexpr const char* kOddName = "3f1c2a6e-0d7b-4e55-9a41-000000000003";
    static constexpr const char* kOrphan = "3f1c2a6e-0d7b-4e55-9a41-000000000004";
    static constexpr const char* kUnknown = "3f1c2a6e-0d7b-4e55-9a41-000000000005";
    static constexpr const char* kSales = "3f1c2a6e-0d7b-4e55-9a41-0000000000a1";
    // Users: the administrator reads and uses the material and sees every
    // computer; the others are granted what each test says.
    static constexpr const char* kAdmin = "7e0d0c11-5b2a-4c3e-8f00-000000000001";
    static constexpr const char* kOther = "7e0d0c11-5b2a-4c3e-8f00-000000000002";

    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;
    void TearDown() override;

    /// A distinctive opaque value, remembered so that no log line may carry it.
    std::string Secret(const std::string& tag);
    /// Runs the statements and commits.
    static void Exec(const std::vector<std::string>& statements);
    static std::int64_t Count(const std::string& table);
    /// Sets the `occurred` column of every row of the table.
    static void SetOccurred(const std::string& table, const std::string& value);

    static CPooledScratchDatabase* s_db;
    std::shared_ptr<CGrantedRights> rights = std::make_shared<CGrantedRights>();
    CHierarchyMap hierarchy{nullptr, spdlog::default_logger()};
    std::unique_ptr<CEncryptionRecoveryDataManagementMapper> store;
    CRecordingAuditLog audit;
    std::set<std::string> secrets;
};

}  // namespace Brix::Testing
