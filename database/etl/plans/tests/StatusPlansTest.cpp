// The status plans that refresh the computers aggregate, on MariaDB: the
// aggregate's columns follow each computer's current row key frame by key
// frame, and the address plan picks each computer's first address.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "database/etl/plans/tests/PlanDatabase.h"
#include "database/etl/testing/LogValues.h"
#include "database/logs/SymbolContainer.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{
namespace
{

using Brix::Testing::ScannedSymbol;
using ETLUtils::CETLInternalLogItem;

constexpr std::int32_t kAddresses = 21;
constexpr std::int64_t kIpv4 = 25769803777;
constexpr std::int64_t kIpv6 = 25769803778;

// GoogleTest builds a new fixture for each test, so each gets its own CPlanDatabase and must
// insert the aggregate rows it needs.
class StatusPlansTest : public ::testing::Test, protected Testing::CPlanDatabase
{
protected:
    // A current row (DeltaAction 1) of the status type.
    static CETLInternalLogItem StatusLog(std::int32_t logType, int number, std::int32_t source,
                                         std::int64_t keyFrame, std::int64_t csn)
    {
        auto log = Log(logType, number, source, keyFrame, csn);
        // Set after Log has built the item, so the row counts as current whatever the number is.
        log.data->SetInt64(ScannedSymbol(logType, "DeltaAction"), 1);
        return log;
    }

    static CETLInternalLogItem AddressLog(int number, std::int64_t keyFrame, std::int64_t csn,
                                          const std::string& address, std::int64_t type,
                                          std::int64_t ordering)
    {
        auto log = StatusLog(kAddresses, number, 71, keyFrame, csn);
        log.data->SetString(ScannedSymbol(kAddresses, "Mac"), "mac of " + address);
        log.data->SetString(ScannedSymbol(kAddresses, "Address"), address);
        // Address and subnet get the same text, which is why the expected rows show each address
        // twice.
        log.data->SetString(ScannedSymbol(kAddresses, "Subnet"), address);
        log.data->SetResourceId(ScannedSymbol(kAddresses, "AddressType"), type);
        log.data->SetInt64(ScannedSymbol(kAddresses, "Ordering"), ordering);
        return log;
    }
};

TEST_F(StatusPlansTest, TheComputersAggregateFollowsTheCurrentRows)
{
    // The log's number shows in the expected values: number 3 gives 1003, 2003 and 3 May. Computer
    // 71 thus moves from the values of 1 to those of 3, while 72 stays at those of 2.
    const struct
    {
        std::int32_t logType;
        std::string columns;
        std::string afterFirst;
        std::string afterSecond;
    } cases[] = {
        {13,
         "functionality_computer_severity, functionality_computer_status, "
         "CAST(functionality_computer_occurred AS CHAR)",
         "71|1001|2001|2026-05-01 10:20:30;72|1002|2002|2026-05-02 10:20:30",
         "71|1003|2003|2026-05-03 10:20:30;72|1002|2002|2026-05-02 10:20:30"},
        {99, "mask", "71|1001;72|1002", "71|1003;72|1002"},
        {106, "applied_policies_count", "71|1001;72|1002", "71|1003;72|1002"},
    };
    // The queries below have no WHERE clause, so these two must be the table's only rows.
    Exec("INSERT INTO tbl_computers_aggr (computer_id) VALUES (71), (72)");
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.logType);
        const std::string query =
            "SELECT computer_id, " + c.columns + " FROM tbl_computers_aggr ORDER BY computer_id";
        // The cases share one transaction, so each log type gets its own CSN range: 13 uses 13001
        // to 13003, 99 uses 99001 to 99003.
        const std::int64_t csn = 1000 * c.logType;
        RunPlan(c.logType,
                {StatusLog(c.logType, 1, 71, 1, csn + 1), StatusLog(c.logType, 2, 72, 1, csn + 2)});
        EXPECT_EQ(Rows(query), c.afterFirst);
        // A newer key frame of computer 71 only.
        RunPlan(c.logType, {StatusLog(c.logType, 3, 71, 2, csn + 3)});
        // Computer 72 sent nothing in this batch, so its values must survive the refresh.
        EXPECT_EQ(Rows(query), c.afterSecond);
    }
}

TEST_F(StatusPlansTest, TheAddressPlanTakesEachComputersFirstAddress)
{
    Exec("INSERT INTO tbl_computers_aggr (computer_id) VALUES (71)");
    // The subquery must find a single row with Ordering 0, or MySQL rejects the statement; the
    // second run therefore also needs the first key frame's row gone. The last two comparisons
    // tell which family the chosen binary address belongs to: 1 on a match, NULL when that
    // family's column is NULL.
    const std::string query =
        "SELECT ip_address, ip_subnet, ip_address_type, ipv4_address, ipv4_subnet, ipv6_address, "
        "ipv6_subnet, "
        "ip_address_bin = (SELECT Address_bin FROM tblf_network_ipaddresses_status WHERE Ordering=0), "
        "ip_address_bin = ipv4_address_bin, ip_address_bin = ipv6_address_bin FROM tbl_computers_aggr";

    RunPlan(kAddresses,
            {AddressLog(1, 1, 601, "10.0.0.1", kIpv4, 0), AddressLog(2, 1, 602, "fe80::1", kIpv6, 1)});
    EXPECT_EQ(Rows(query),
              "10.0.0.1|10.0.0.1|" + std::to_string(kIpv4) + "|10.0.0.1|10.0.0.1|NULL|NULL|1|1|NULL");

    // Key frame 2 holds only the IPv6 address, now the first one.
    RunPlan(kAddresses, {AddressLog(3, 2, 603, "fe80::1", kIpv6, 0)});
    EXPECT_EQ(Rows(query),
              "fe80::1|fe80::1|" + std::to_string(kIpv6) + "|NULL|NULL|fe80::1|fe80::1|1|NULL|1");
}

}  // namespace
}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
