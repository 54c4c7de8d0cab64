/*
 * Checks the catalogue of tables and columns that a newly constructed manager already holds.
 * Looking up a table gives a pointer to its set of column names, or null when the name is not in
 * the catalogue.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "database/etl/mappers/TableManager.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{
namespace
{

TEST(TableManagerTest, FreshCatalogueHoldsTheTenKnownTables)
{
    const CTableManager catalogue;
    std::vector<std::string> names;
    for (const auto& [name, columns] : catalogue.Tables())
        names.push_back(name);
    // The names are expected in byte order: '_' comes after the digits and before the lower-case
    // letters, so _test leads and dim1_ stands before dim_.
    EXPECT_EQ(names, (std::vector<std::string>{
                         "_test", "dim0_log_apps_installed_status", "dim1_log_apps_installed_status",
                         "dim_log_apps_installed_status", "enwiki", "tbl_client_task_aggr",
                         "tbl_client_task_plans", "tbl_log_apps_installed_status",
                         "tbl_log_task_client_event", "vw_log_apps_installed_status"}));
    ASSERT_NE(catalogue.FindColumns("tbl_client_task_plans"), nullptr);
    EXPECT_EQ(*catalogue.FindColumns("tbl_client_task_plans"),
              (std::set<std::string>{"is_trigger_alive", "removed"}));
    EXPECT_EQ(catalogue.FindColumns("tbl_log_apps_installed_status")->size(), 12u);
}

TEST(TableManagerTest, NamesCompareByTheirBytes)
{
    const CTableManager catalogue;
    // Neither upper case nor a trailing blank is evened out, so the caller must pass the exact
    // name.
    EXPECT_EQ(catalogue.FindColumns("TBL_CLIENT_TASK_AGGR"), nullptr);
    EXPECT_EQ(catalogue.FindColumns("tbl_client_task_aggr "), nullptr);
    const auto& aggregate = *catalogue.FindColumns("tbl_client_task_aggr");
    // The same holds for the columns, which have to be looked up in lower case here.
    EXPECT_EQ(aggregate.count("sourceuuid_id"), 1u);
    EXPECT_EQ(aggregate.count("SourceUuid_id"), 0u);
}

}  // namespace
}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
