#pragma once

// The device storage's tests on MariaDB: one installed scratch database per
// test program run with a small pool, a group tree with computers and two
// console users seeded into it and loaded by the access hierarchy (with its
// first access list build), and a storage over the real mappers, comparer
// and blacklist that logs into lines the tests read. The pool's connections
// can be told to fail their next uses with the deadlock error, as a
// deadlocked statement fails. The authentication tables and the
// cloning-ticket table are emptied before each test.

#include <gtest/gtest.h>

#include <spdlog/logger.h>
#include <spdlog/sinks/base_sink.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Services/Authentication/entity.pb.h"
#include "Services/Authentication/hardware.pb.h"
#include "database/hierarchy/HierarchyMap.h"
#include "database/mappers/authentication/CloningValidationMapper.h"
#include "database/mappers/authentication/DeviceStorage.h"
#include "database/mappers/authentication/testing/DeviceTree.h"
#include "database/mappers/authentication/testing/TestFingerprints.h"
#include "database/pool/tests/PoolTestSupport.h"
#include "database/testing/UuidLiteral.h"

namespace Brix::Testing::Devices
{

using Brix::Common::Services::Authentication::DeviceEntity;
using Brix::Common::Services::Authentication::Hardware;
using Brix::Database::Common::DAL::OdbcOtl::Server::CHierarchyMap;
using Brix::Database::Common::DAL::OdbcOtl::Server::Authentication::CCandidateCacheSettings;
using Brix::Database::Common::DAL::OdbcOtl::Server::Authentication::CCloningValidationMapper;
using Brix::Database::Common::DAL::OdbcOtl::Server::Authentication::CDeviceStorage;

using Brix::Testing::UuidLiteral;

/// Keeps every line written to its logger, level name first ("info: ...").
class CLogLines : public spdlog::sinks::base_sink<std::mutex>
{
public:
    /// The number of lines that are exactly the text.
    std::size_t Count(const std::string& line);
    void Clear();

protected:
    void sink_it_(const spdlog::details::log_msg& message) override;
    void flush_() override {}

private:
    std::vector<std::string> m_lines;
};

class DeviceStorageTest : public testing::Test
{
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;
    void TearDown() override;

    /// Empties the authentication tables, gives every computer an aggregated
    /// row without hardware and makes a new storage.
    void ResetTables();
    /// A storage over the shared hierarchy and new mappers.
    std::shared_ptr<CDeviceStorage> MakeStorage(CCandidateCacheSettings settings = {});

    /// Runs a statement on a connection of its own and commits.
    static void Execute(const std::string& sql);
    /// The rows as "a|b;c|d" (binary values in upper-case hexadecimal).
    static std::string Rows(const std::string& sql);

    /// Enrols a new device for the computer with the fingerprint, as the
    /// enrolment stores one; returns its hardware.
    Hardware Enrol(const std::string& computer, const DeviceFingerprint& fingerprint,
                   const std::string& ticket = {});
    /// The stored device; fails the test when it is missing.
    DeviceEntity Device(const std::string& uuid);
    Hardware StoredHardware(const std::string& uuid);
    /// The computer's row of tbl_computers_aggr: master flag, ticket flag,
    /// hardware (hexadecimal) and hardware status (decimal).
    static std::string ComputerRow(const std::string& computer);
    /// Inserts hardware rows through the hardware mapper in one transaction.
    void StoreHardware(const std::vector<Hardware>& hardware);

    /// Makes the next `count` uses of pooled connections fail with the
    /// deadlock error; `waits` counts the pauses of the retries.
    void InjectDeadlocks(int count);

    static const std::shared_ptr<Brix::Database::Database::CConnectionPool>& Pool();
    static const std::shared_ptr<CHierarchyMap>& Hierarchy();

    /// A shared password of the device, as the enrolment stores it.
    static Brix::Database::Common::DAL::OdbcOtl::Server::Authentication::CStoredCredential Credential(
        const std::string& device);

    std::shared_ptr<CLogLines> lines = std::make_shared<CLogLines>();
    std::shared_ptr<spdlog::logger> logger;
    std::shared_ptr<CCloningValidationMapper> tickets;
    std::shared_ptr<CDeviceStorage> storage;
    std::atomic<int> waits{0};

private:
    struct CWorld;
    static std::unique_ptr<CWorld> s_world;
};

}  // namespace Brix::Testing::Devices
