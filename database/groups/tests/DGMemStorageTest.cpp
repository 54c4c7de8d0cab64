#include <gtest/gtest.h>

#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "database/groups/DGMemStorage.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::DataStorage
{
namespace
{

using Ids = std::vector<std::int32_t>;
using Keys = std::vector<TemplateKey>;

TemplateKey Key(std::uint8_t first, std::int64_t version)
{
    TemplateKey key;
    key.uuid.fill(first);
    key.version = version;
    return key;
}

const TemplateKey kA3 = Key(0xA, 3);
const TemplateKey kA4 = Key(0xA, 4);
const TemplateKey kB1 = Key(0xB, 1);
const TemplateKey kC1 = Key(0xC, 1);

/// A storage whose log lines (the scope's logger is shared) also go to a
/// stream of this test.
class DGMemStorageTest : public testing::Test
{
protected:
    DGMemStorageTest() : m_sink(std::make_shared<spdlog::sinks::ostream_sink_mt>(m_log))
    {
        m_sink->set_pattern("%l: %v");
        m_storage.GetLogger()->sinks().push_back(m_sink);
    }
    ~DGMemStorageTest() override
    {
        auto& sinks = m_storage.GetLogger()->sinks();
        sinks.erase(std::remove(sinks.begin(), sinks.end(), m_sink), sinks.end());
    }

    /// The last "match took" line without its duration.
    std::string LastMatchLine() const
    {
        const std::string log = m_log.str();
        const std::size_t at = log.rfind("info: match took: ");
        if (at == std::string::npos)
            return {};
        const std::size_t rest = log.find("ms, ", at);
        return log.substr(rest + 4, log.find('\n', rest) - rest - 4);
    }

    std::ostringstream m_log;
    std::shared_ptr<spdlog::sinks::ostream_sink_mt> m_sink;
    DGMemStorage m_storage;
};

TEST_F(DGMemStorageTest, MatchesComeFromMergedAndPendingReports)
{
    // Merged: 1 {A3, B1}, 2 {A3}, 3 {B1}, 4 {}.
    m_storage.SetComputerData(1, {kB1, kA3});
    m_storage.SetComputerData(2, {kA3, kA3});
    m_storage.SetComputerData(3, {kB1});
    m_storage.SetComputerData(4, {});
    const struct
    {
        Keys keys;
        Ids members;
    } merged[] = {
        {{kA3}, {1, 2}},  {{kA3, kB1}, {1}}, {{kB1, kA3, kA3}, {1}}, {{kA4}, {}},  // exact on the version
        {{kA3, kC1}, {}},  // a key nobody reported empties the result
        {{}, {}},
    };
    // The same answers while pending and after the merge.
    for (const bool merge : {false, true})
    {
        if (merge)
        {
            EXPECT_EQ(m_storage.GetPendingCount(), 4U);
            m_storage.Merge();
            EXPECT_EQ(m_storage.GetPendingCount(), 0U);
        }
        for (const auto& c : merged)
            EXPECT_EQ(m_storage.MatchComputers(c.keys), c.members) << merge << " case " << (&c - merged);
    }

    // Pending over merged: 1 now reports nothing, 3 reports A3, 5 is new.
    m_storage.SetComputerData(1, {});
    m_storage.SetComputerData(3, {kA3, kB1});
    m_storage.SetComputerData(5, {kB1});
    const struct
    {
        Keys keys;
        Ids members;
    } overlaid[] = {
        {{kA3}, {2, 3}},
        {{kB1}, {3, 5}},
        {{kA3, kB1}, {3}},
        {{kC1}, {}},
    };
    for (const bool merge : {false, true})
    {
        if (merge)
            m_storage.Merge();
        for (const auto& c : overlaid)
            EXPECT_EQ(m_storage.MatchComputers(c.keys), c.members) << merge << " case " << (&c - overlaid);
    }
}

TEST_F(DGMemStorageTest, AKeyDroppedFromAPendingReportContributesNoComputer)
{
    m_storage.SetComputerData(2, {kA3});
    m_storage.Merge();
    // The dictionary knows C1 and A3 through computer 1, whose latest report has neither.
    m_storage.SetComputerData(1, {kA3, kC1});
    m_storage.SetComputerData(1, {kB1});
    EXPECT_EQ(m_storage.MatchComputers({kA3}), (Ids{2}));
    EXPECT_TRUE(m_storage.MatchComputers({kC1}).empty());
    EXPECT_EQ(m_storage.MatchComputers({kB1}), (Ids{1}));
    // A merged computer whose pending report drops a key leaves that key.
    m_storage.SetComputerData(2, {kB1});
    EXPECT_TRUE(m_storage.MatchComputers({kA3}).empty());
    EXPECT_EQ(m_storage.MatchComputers({kB1}), (Ids{1, 2}));
    // Also once merged, though no report of the merge names that key.
    m_storage.Merge();
    EXPECT_TRUE(m_storage.MatchComputers({kA3}).empty());
    EXPECT_EQ(m_storage.MatchComputers({kB1}), (Ids{1, 2}));
}

TEST_F(DGMemStorageTest, IndicesStartAgainAfterEachMerge)
{
    // Keys interned in a different order after the merge get other indices;
    // the merged index must still be keyed by the keys themselves.
    m_storage.SetComputerData(1, {kA3});
    m_storage.SetComputerData(2, {kB1});
    m_storage.Merge();
    m_storage.SetComputerData(3, {kB1});
    m_storage.SetComputerData(4, {kC1});
    m_storage.SetComputerData(5, {kA3});
    EXPECT_EQ(m_storage.MatchComputers({kA3}), (Ids{1, 5}));
    EXPECT_EQ(m_storage.MatchComputers({kB1}), (Ids{2, 3}));
    m_storage.Merge();
    EXPECT_EQ(m_storage.MatchComputers({kA3}), (Ids{1, 5}));
    EXPECT_EQ(m_storage.MatchComputers({kB1}), (Ids{2, 3}));
    EXPECT_EQ(m_storage.MatchComputers({kC1}), (Ids{4}));
}

TEST_F(DGMemStorageTest, ResultsAscendAsUnsignedIds)
{
    m_storage.SetComputerData(70000, {kA3});
    m_storage.SetComputerData(7, {kA3});
    m_storage.SetComputerData(-1, {kA3});
    m_storage.Merge();
    m_storage.SetComputerData(65536, {kA3});
    EXPECT_EQ(m_storage.MatchComputers({kA3}), (Ids{7, 65536, 70000, -1}));
}

TEST_F(DGMemStorageTest, TheMatchLineCountsMergedTemplatesAndTheirFootprint)
{
    EXPECT_TRUE(m_storage.MatchComputers({}).empty());
    EXPECT_EQ(LastMatchLine(),
              "matched computers count: 0, dgMemStorage memory footprint: 0KB, stored template count in "
              "dgMemStorage: 0");

    for (std::int32_t id = 0; id < 100000; id += 2)
        m_storage.SetComputerData(id, {kA3});
    m_storage.SetComputerData(1, {kB1});
    m_storage.SetComputerData(3, {kC1});
    EXPECT_GE(m_storage.Merge().totalMs, 0);
    EXPECT_EQ(m_storage.MatchComputers({kA3}).size(), 50000U);
    // Every other id of 0..99,999 fits two 8 KiB bitmap containers (runs
    // do not help there); the two single ids add a few bytes.
    EXPECT_EQ(LastMatchLine(),
              "matched computers count: 50000, dgMemStorage memory footprint: 16KB, stored template count in "
              "dgMemStorage: 3");

    // The last computer of C1 leaves it: the key goes with the next merge
    // (pending data is not counted).
    m_storage.SetComputerData(3, {});
    m_storage.MatchComputers({kB1});
    EXPECT_EQ(LastMatchLine(),
              "matched computers count: 1, dgMemStorage memory footprint: 16KB, stored template count in "
              "dgMemStorage: 3");
    m_storage.Merge();
    m_storage.MatchComputers({kB1});
    EXPECT_EQ(LastMatchLine(),
              "matched computers count: 1, dgMemStorage memory footprint: 16KB, stored template count in "
              "dgMemStorage: 2");
    EXPECT_TRUE(m_storage.MatchComputers({kC1}).empty());
}

TEST_F(DGMemStorageTest, MergingNothingReportsZero)
{
    EXPECT_EQ(m_storage.Merge().totalMs, 0);
    EXPECT_EQ(m_storage.GetPendingCount(), 0U);
}

}  // namespace
}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::DataStorage
