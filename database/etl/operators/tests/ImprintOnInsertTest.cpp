/*
 * Checks when CImprintOnInsert logs that inserted rows disagree with the fingerprint stored for
 * their key. The test fills an imprint manager with the fingerprint of one known row, runs several
 * inserts against it and looks at the captured log.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "database/etl/imprint/MemoryTableImprintManager.h"
#include "database/etl/invoker/DimensionTableImprints.h"
#include "database/etl/operators/ImprintOnDiff.h"
#include "database/etl/operators/ImprintOnInsert.h"
#include "database/etl/operators/tests/OperatorPlan.h"
#include "kernel/testing/LogCapture.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL::Testing
{
namespace
{

constexpr const char* kDifferent =
    "CImprintOnInsert: Database contains records which are different. From table: "
    "tbld_username, result is ";

std::shared_ptr<CTable> Users(const std::vector<std::vector<Cell>>& rows)
{
    return MakeTable({{"id", ColumnType::INT32}, {"name", ColumnType::STRING}}, rows);
}

TEST(ImprintOnInsertTest, TheFirstRowOfAKeyIsComparedWithTheStoredImprint)
{
    const DimensionKey key{"id", {"name"}};
    CMemoryTableImprintManager manager;
    // The stored fingerprint is taken from CImprintOnDiff over the same key definition, so an
    // equal row is expected to compare equal on insert. It is narrowed to 32 bits to fit the
    // ImprintPair.
    CImprintOnDiff stored(Users({{5, "alice"}}), key);
    stored.TakePositions();
    std::vector<ImprintPair> scanned{{5, static_cast<std::int32_t>(stored.RowFingerprint(0))}};
    manager.Find("tbld_username")->MergeScanned(scanned);
    const CDimensionTableImprints imprints(&manager);

    Brix::Testing::CLogCapture log;
    // Key 5 appears twice, and its first row matches the stored one, so the differing "bob" behind
    // it goes unnoticed. Key 6 has no stored fingerprint and causes no message either.
    CImprintOnInsert(Users({{5, "alice"}, {5, "bob"}, {6, "carol"}}), key).Run(imprints, "tbld_username");
    EXPECT_FALSE(log.Contains(kDifferent));

    // With the order swapped, "bob" is the row compared and the difference is logged. This run has
    // to follow the check above, since both read the same capture.
    CImprintOnInsert(Users({{5, "bob"}, {5, "alice"}}), key).Run(imprints, "tbld_username");
    EXPECT_TRUE(log.Contains(kDifferent));

    // A table without imprint, or rows without the dimension's columns, are not checked.
    Brix::Testing::CLogCapture quiet;
    CImprintOnInsert(Users({{5, "bob"}}), key).Run(imprints, "tbld_other");
    CImprintOnInsert(Users({{5, "bob"}}), DimensionKey{"id", {"missing"}}).Run(imprints, "tbld_username");
    EXPECT_TRUE(quiet.Lines().empty());
}

}  // namespace
}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL::Testing
