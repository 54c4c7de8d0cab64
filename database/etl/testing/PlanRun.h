#pragma once

#include <memory>
#include <string>
#include <vector>

#include "database/dialect/DatabaseType.h"
#include "database/etl/invoker/ETLInternalLogItem.h"

class otl_connect;

namespace Brix::Common::Kernel
{
class ITranslator;
}

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{
class CExecutorEngine;
class CMemoryTableImprintManager;
}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL

namespace Brix::Testing
{

/// What a plan run of the log ETL gives the engine, for tests that run a
/// plan text on the engine directly: the connection (whose open transaction
/// the run uses), the database type, the translator behind the "compare" and
/// "rid2string" resources, the imprint manager behind "dimFingerprint"
/// (may be empty) and the dimension-imprint switch.
struct PlanRunOptions
{
    Brix::Database::Common::DAL::OdbcOtl::DatabaseType databaseType =
        Brix::Database::Common::DAL::OdbcOtl::DatabaseType::MySQL;
    std::shared_ptr<Brix::Common::Kernel::ITranslator> translator;
    std::shared_ptr<Brix::Database::Common::DAL::OdbcOtl::Server::ETL::CMemoryTableImprintManager> imprints;
    bool dimensionImprints = false;
};

/// The language names of the langbits positions, in position order.
std::vector<std::string> LangbitsLanguages();

/// Parses the plan text and runs it on a new engine over the items, with the
/// engine's flags, managers and four named resources set as a plan run of
/// the log ETL sets them ("scan_proto" holds the items in their order, with
/// their CSNs). Commits nothing. Answers the engine after the run; throws
/// what parsing or the run throws. A translator of the test support is used
/// when the options give none.
std::unique_ptr<Brix::Database::Common::DAL::OdbcOtl::Server::ETL::CExecutorEngine> RunPlan(
    otl_connect& connection, const std::string& planText,
    const std::vector<Brix::Database::Common::DAL::OdbcOtl::Server::ETLUtils::CETLInternalLogItem>& items,
    const PlanRunOptions& options = {});

}  // namespace Brix::Testing
