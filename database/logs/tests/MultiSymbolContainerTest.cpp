/*
 * Checks a list of symbol rows and the small metadata record that goes with a log. Rows are shared
 * pointers, so the tests separate comparing the pointers from comparing the contents, and show
 * that a lock on the list reaches the rows in it. The metadata part covers defaults, argument
 * order and an unknown log type.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "database/logs/Metadata.h"
#include "database/logs/MultiSymbolContainer.h"

namespace Brix::Common::Logs
{
namespace
{

using ::testing::ThrowsMessage;

TEST(MultiSymbolContainerTest, RowsLockCompareByIdentityAndClone)
{
    CMultiSymbolContainer rows;
    // Locking the empty list does not stop rows from being added. The lock is taken again once the
    // rows are in.
    rows.Lock();
    const auto first = rows.AddNewRow();
    const auto second = rows.AddNewRow();
    EXPECT_NE(first, second);
    EXPECT_EQ(rows.GetRow(1), second);
    EXPECT_THROW(rows.GetRow(2), std::out_of_range);
    rows.AddRow(std::make_shared<CSymbolContainer>());
    rows.Lock();
    for (std::size_t i = 0; i < rows.GetSize(); ++i)
        EXPECT_THROW(rows.GetRow(i)->AddBool(1, true), std::runtime_error);

    const auto clone = rows.Clone();
    // IsEqual wants the very same row objects, HasEqualRows the same contents. A clone has new,
    // unlocked rows, so it passes the second test alone.
    EXPECT_FALSE(rows.IsEqual(*clone));
    EXPECT_TRUE(rows.HasEqualRows(*clone));
    EXPECT_FALSE(clone->GetRow(0)->IsLocked());
    CMultiSymbolContainer same;
    for (std::size_t i = 0; i < rows.GetSize(); ++i)
        same.AddRow(rows.GetRow(i));
    EXPECT_TRUE(rows.IsEqual(same));
    rows.Unlock();
    // This changes row 0 through the shared pointer; the clone keeps its old contents, so the two
    // now differ.
    first->AddBool(1, true);
    EXPECT_FALSE(rows.HasEqualRows(*clone));
}

TEST(MultiSymbolContainerTest, Metadata)
{
    const CMetadata fromType(95);
    EXPECT_EQ(fromType.GetKeyframeNo(), -1);
    EXPECT_EQ(fromType.GetSequenceNo(), -1);
    EXPECT_EQ(fromType.GetLogType(), 95);
    // The sequence number comes before the keyframe number.
    const CMetadata full(95, 3, 4);
    EXPECT_EQ(full.GetSequenceNo(), 3);
    EXPECT_EQ(full.GetKeyframeNo(), 4);
    DataDefinition::Logs::LogMetadata message;
    message.set_logtype(9999);
    message.set_keyframeno(1);
    message.set_sequenceno(2);
    // Construction accepts the unknown log type; the error waits until the type is asked for, and
    // the other fields stay usable.
    CMetadata unknown(message);
    EXPECT_THAT([&] { unknown.GetLogType(); },
                ThrowsMessage<std::runtime_error>("Unknown log type in metadata"));
    unknown.SetKeyframeNo(8);
    EXPECT_EQ(unknown.GetProtobuf()->keyframeno(), 8);
}

}  // namespace
}  // namespace Brix::Common::Logs
