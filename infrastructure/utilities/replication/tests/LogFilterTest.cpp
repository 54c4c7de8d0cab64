/*
 * Exercises a log filter, which maps log type and severity to an importance flag and is labelled
 * with a source text. The tests set flags or import a protobuf message, then read the result back
 * as hash, export or entries. Hash and export are cached in the filter, so some tests call them in
 * a set order around a change. Saving and loading run against an in-memory mapper.
 */
#include "infrastructure/utilities/replication/LogFilter.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "infrastructure/utilities/replication/ReplicationLogFilterMapper.h"

namespace Brix::Common::Replication
{
namespace
{

using DataDefinition::Logs::LogSeverity;
using DataDefinition::Logs::LogType;
using testing::ThrowsMessage;

constexpr auto kType1 = static_cast<LogType>(1);
constexpr auto kType110 = static_cast<LogType>(110);

// Counts the defined values from 1 to 269, so the expectations follow the enum when a type is
// added in that range.
int CountValidLogTypes()
{
    int count = 0;
    for (int type = 1; type < 270; ++type)
        count += DataDefinition::Logs::LogType_IsValid(type) ? 1 : 0;
    return count;
}

TEST(LogFilterTest, HashTextAndDigestAreTheAgentsContract)
{
    CLogFilter filter("abc");
    // The flags are set in reverse severity order, yet the text is sorted: source "abc", then 110
    // for type 1, severity 1, not important, then 141 for type 1, severity 4, important.
    filter.Set(kType1, LogSeverity::LOG_ERROR, true);
    filter.Set(kType1, LogSeverity::LOG_INFORMATION, false);
    EXPECT_EQ(filter.GetHashText(), "abc110141");
    EXPECT_EQ(filter.GetHash(), "3a01a6cd729bec4fedc816bde73e4b7f38f7a2e9df8d57602e1b094eef68ca62");

    const CLogFilter empty("");
    EXPECT_EQ(empty.GetHash(), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

TEST(LogFilterTest, ChangesDropTheCachedHashAndMessage)
{
    CLogFilter filter("realm");
    filter.Set(kType1, LogSeverity::LOG_ERROR, true);
    const auto hash = filter.GetHash();
    // The later checks compare message pointers, not contents, so a rebuilt message counts as
    // different even when it says the same.
    const auto message = filter.ExportFilter();

    filter.SetSource("realm");  // same text keeps the caches
    EXPECT_EQ(filter.ExportFilter(), message);

    filter.Set(kType1, LogSeverity::LOG_ERROR, true);  // same flag still drops them
    EXPECT_NE(filter.ExportFilter(), message);
    EXPECT_EQ(filter.GetHash(), hash);

    filter.Set(kType1, LogSeverity::LOG_ERROR, false);
    EXPECT_NE(filter.GetHash(), hash);
    // A change makes the next export build a new message; the one already handed out still lists
    // severity 4 as important.
    EXPECT_EQ(message->log_severities(0).log_severities_important_size(), 1)
        << "handed-out message unchanged";
}

TEST(LogFilterTest, EqualityIgnoresCachesAndSeesEveryFlag)
{
    CLogFilter a("realm");
    CLogFilter b("realm");
    for (auto* filter : {&a, &b})
        filter->Set(kType1, LogSeverity::LOG_WARNING, false);
    // Fills the hash cache of one filter only, so the equality below would fail if it compared
    // caches.
    a.GetHash();
    EXPECT_TRUE(a == b);
    b.Set(kType1, LogSeverity::LOG_WARNING, true);
    EXPECT_FALSE(a == b);
    EXPECT_NE(a.GetHash(), b.GetHash());
    EXPECT_TRUE(a.Contains(kType1, LogSeverity::LOG_WARNING)) << "present although not important";
    EXPECT_FALSE(a.Contains(kType1, LogSeverity::LOG_ERROR));
}

TEST(LogFilterTest, ExportGroupsTypesBySeveritySplit)
{
    CLogFilter filter("");
    EXPECT_EQ(filter.ExportFilter()->log_filters_size(), 0);
    // An export without entries still has realm_uuid, the field whose absence makes Import leave
    // the source alone.
    EXPECT_TRUE(filter.ExportFilter()->has_realm_uuid());

    const auto type2 = static_cast<LogType>(2);
    // Types 110 and 1 share the split ([4], [2]) and type 2 has ([4], []), so three types need
    // just two splits. Type 110 is set first but must come out last.
    filter.Set(kType110, LogSeverity::LOG_ERROR, true);
    filter.Set(kType110, LogSeverity::LOG_NOTICE, false);
    filter.Set(kType1, LogSeverity::LOG_ERROR, true);
    filter.Set(kType1, LogSeverity::LOG_NOTICE, false);
    filter.Set(type2, LogSeverity::LOG_ERROR, true);
    const auto message = filter.ExportFilter();
    ASSERT_EQ(message->log_severities_size(), 2);
    // ([4], []) sorts before ([4], [2]): a proper prefix is the smaller.
    EXPECT_EQ(message->log_severities(0).log_severities_not_important_size(), 0);
    EXPECT_EQ(message->log_severities(1).log_severities_not_important(0), 2u);
    ASSERT_EQ(message->log_filters_size(), 3);
    const std::pair<std::uint32_t, std::uint32_t> expected[] = {{1, 1}, {2, 0}, {110, 1}};
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(message->log_filters(i).log_type(), expected[i].first);
        EXPECT_EQ(message->log_filters(i).log_severities_index(), expected[i].second);
    }
}

TEST(LogFilterTest, ExportThenImportGivesAnEqualFilter)
{
    CLogFilterDefault original("0ba1cd73-1b64-4d2b-9e5f-7a0e6f3e2d11");
    CLogFilter copy("");
    // Import takes over the source too, which the equal hashes confirm because the source is part
    // of the hashed text.
    copy.Import(*original.Export());
    EXPECT_TRUE(copy == original);
    EXPECT_EQ(copy.GetHash(), original.GetHash());
    EXPECT_EQ(copy.GetHash().size(), 64u);
}

TEST(LogFilterTest, DefaultFilterHasSixEntriesPerLogTypeAndOneSplit)
{
    CLogFilterDefault filter("realm");
    // Each valid type gets the severities 1 to 6; type 0 gets none, matching a count that starts
    // at 1.
    EXPECT_EQ(filter.Size(), static_cast<std::size_t>(6 * CountValidLogTypes()));
    EXPECT_FALSE(filter.Contains(static_cast<LogType>(0), LogSeverity::LOG_ERROR));
    const auto message = filter.ExportFilter();
    ASSERT_EQ(message->log_severities_size(), 1);
    EXPECT_THAT(message->log_severities(0).log_severities_important(), testing::ElementsAre(4u, 5u, 6u));
    EXPECT_THAT(message->log_severities(0).log_severities_not_important(), testing::ElementsAre(1u, 2u, 3u));
    EXPECT_EQ(message->log_filters_size(), CountValidLogTypes());
    for (const auto& item : message->log_filters())
        EXPECT_EQ(item.log_severities_index(), 0u);
}

TEST(LogFilterTest, ImportSkipsUnknownTypesAndSeverities)
{
    CLogFilter::Message message;
    auto* severities = message.add_log_severities();
    // Of these, 0 and 7 lie outside the severities 1 to 6 and are dropped, as are types 0 and 270
    // below.
    for (const std::uint32_t severity : {0u, 4u, 7u, 2u})
        severities->add_log_severities_important(severity);
    severities->add_log_severities_not_important(2);  // listed twice: ends up not important
    for (const std::uint32_t type : {0u, 1u, 270u})
    {
        auto* item = message.add_log_filters();
        item->set_log_type(type);
        item->set_log_severities_index(0);
    }
    CLogFilter filter("kept");
    filter.Import(message);
    EXPECT_EQ(filter.GetSource(), "kept") << "no realm_uuid: source unchanged";
    ASSERT_EQ(filter.Size(), 2u);
    EXPECT_FALSE(filter.Contains(kType1, LogSeverity::LOG_INFORMATION));
    // Ordered by type, then severity; the four-iterator std::equal also fails on a length
    // mismatch.
    const CLogFilter::Entries expected = {{{1, 2}, false}, {{1, 4}, true}};
    EXPECT_TRUE(std::equal(filter.begin(), filter.end(), expected.begin(), expected.end()));
}

TEST(LogFilterTest, ImportRefusesAnIndexOutOfRange)
{
    // With one split, 0 is the only valid index. 1 is just past the end, and 4294967295 would
    // become -1 if the check went through a signed int.
    for (const std::uint32_t index : {1u, 4294967295u})
    {
        SCOPED_TRACE(index);
        CLogFilter::Message message;
        message.mutable_realm_uuid()->set_uuid("new");
        message.add_log_severities()->add_log_severities_important(4);
        auto* good = message.add_log_filters();
        good->set_log_type(1);
        good->set_log_severities_index(0);
        auto* bad = message.add_log_filters();
        bad->set_log_type(110);
        bad->set_log_severities_index(index);
        CLogFilter filter("old");
        filter.Set(kType110, LogSeverity::LOG_FATAL, true);
        EXPECT_THAT([&] { filter.Import(message); },
                    ThrowsMessage<std::runtime_error>(
                        "CLogFilter: Failed to import log filter data: structure is incomplete"));
        // A failed import is not rolled back: the source is already new, the old entry for type
        // 110 is gone, and the item before the bad one stays.
        EXPECT_EQ(filter.GetSource(), "new");
        EXPECT_EQ(filter.Size(), 1u);
        EXPECT_TRUE(filter.Contains(kType1, LogSeverity::LOG_ERROR));
    }
}

TEST(LogFilterTest, ImportOfAnotherMessageTypeIsABadCast)
{
    CLogFilter filter("realm");
    filter.Set(kType1, LogSeverity::LOG_ERROR, true);
    EXPECT_THROW(filter.Import(DataDefinition::Common::Uuid()), std::bad_cast);
    EXPECT_EQ(filter.Size(), 1u);
}

// Stands in for the database with room for one filter. It returns that filter whatever source is
// asked for, null before the first save, and records the source texts for the test to check.
class CMemoryLogFilterMapper : public Database::IReplicationLogFilterMapper
{
public:
    std::int32_t GetMapperType() override { return 0; }
    std::shared_ptr<CLogFilter> GetLogFilter(const std::string& source) override
    {
        requested = source;
        return stored;
    }
    void SetLogFilter(const std::string& source, const CLogFilter& filter) override
    {
        savedSource = source;
        stored = std::make_shared<CLogFilter>(filter);
    }

    std::shared_ptr<CLogFilter> stored;
    std::string requested;
    std::string savedSource;
};

TEST(LogFilterTest, SaveAndLoadGoThroughTheMapper)
{
    auto mapper = std::make_shared<CMemoryLogFilterMapper>();
    CLogFilter empty("");
    EXPECT_THAT([&] { empty.Save(mapper); },
                ThrowsMessage<std::runtime_error>("CLogFilter: Source is not initialized"));
    // The empty source is refused before the mapper is called.
    EXPECT_FALSE(mapper->stored);

    CLogFilterDefault saved("realm");
    saved.Save(mapper);
    EXPECT_EQ(mapper->savedSource, "realm");
    // Computing the hash here caches it in the stored filter, so the load below starts from a
    // filter with a warm cache.
    const auto warmHash = mapper->stored->GetHash();

    CLogFilter loaded("realm");
    loaded.Load(mapper);
    EXPECT_EQ(mapper->requested, "realm");
    EXPECT_TRUE(loaded == saved);
    EXPECT_EQ(loaded.GetHash(), warmHash);
}

}  // namespace
}  // namespace Brix::Common::Replication
