/*
 * Tests the loader that reads a list from resource 0 and then the resource each list line names.
 * The fixture serves resources from a map through a callback that records every requested ID,
 * while the logger records the complaints. The tests compare loaded files, order of reads and
 * logged lines; both records keep growing within a test unless it clears them.
 */
#include "kernel/modhost/RendererFiles.h"

#include <map>
#include <stdexcept>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "kernel/modhost/tests/RecordingLogger.h"

namespace Brix::Kernel::ModuleHost
{
namespace
{

using ::testing::ElementsAre;
using ::testing::ThrowsMessage;

class RendererFilesTest : public ::testing::Test
{
protected:
    std::vector<RendererFile> Load(const std::string& list, const RendererFileFilter& filter = {})
    {
        resources[0] = list;
        std::vector<RendererFile> files;
        LoadConfigEngineRendererFiles(Reader(), log, files, filter);
        return files;
    }

    ResourceReader Reader()
    {
        return [this](std::uint32_t id)
        {
            // Recorded before the lookup, so a read that fails shows up too.
            reads.push_back(id);
            auto found = resources.find(id);
            if (found == resources.end())
            {
                throw std::out_of_range("no resource " + std::to_string(id));
            }
            return found->second;
        };
    }

    std::map<std::uint32_t, std::string> resources{{3, "three"}, {4, "four"}};
    std::vector<std::uint32_t> reads;
    CRecordingLogger log;
};

TEST_F(RendererFilesTest, ListedFilesLoadUnderTheirServingPaths)
{
    // The first eight characters of a path are dropped and a slash precedes the rest:
    // "prefix00x/y.css" becomes "/x/y.css". The empty line is skipped without a log entry.
    auto files = Load("a\\b\\c\\d\\file.js=3\r\n\r\nprefix00x/y.css=4\r\n");
    EXPECT_THAT(files, ElementsAre(RendererFile{"three", "/file.js"}, RendererFile{"four", "/x/y.css"}));
    EXPECT_THAT(reads, ElementsAre(0, 3, 4));
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(RendererFilesTest, BadLinesAreLoggedAndSkipped)
{
    // ID 300 is passed over silently and unread, as reading the absent resource would throw. A
    // lone LF does not separate lines, so it ends up in the ID text.
    const struct
    {
        std::string list;
        std::vector<std::string> lines;
        std::size_t loaded;
    } cases[] = {
        {"12345678big=300\r\n12345678f=3", {}, 1},
        {"12345678bad=abc\r\n12345678f=3",
         {"4 Invalid config engine file ID: 'abc' for file '12345678bad'"},
         1},
        {"noseparator\r\n12345678f=3",
         {"4 Missing ID separator in list of config engine renderer files, ignoring file: 'noseparator'"},
         1},
        {"12345678f=3\n12345678g=4",
         {"4 Invalid config engine file ID: '3\n12345678g=4' for file '12345678f'"},
         0},
        {"12345678f=3\r12345678g=4",
         {"4 Line separator in list of config engine renderer files is not CRLF, ignoring following files"},
         0},
        {"12345678f=3\r", {"4 Invalid config engine file ID: '3\r' for file '12345678f'"}, 0},
        {"", {}, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.list);
        log.lines.clear();
        EXPECT_EQ(Load(c.list).size(), c.loaded);
        EXPECT_EQ(log.lines, c.lines);
    }
}

TEST_F(RendererFilesTest, FilterLetsOnlyListedPathsThrough)
{
    // An active filter with no paths admits nothing, and the file's resource is not even read.
    RendererFileFilter filter{true, {}};
    EXPECT_TRUE(Load("12345678f=3\r\n", filter).empty());
    EXPECT_THAT(reads, ElementsAre(0));
    // The filter sees the full path with slashes, before the prefix is cut.
    filter.paths = {"abc/defghij"};
    EXPECT_THAT(Load("12345678f=3\r\nabc\\defghij=4", filter), ElementsAre(RendererFile{"four", "/hij"}));
}

TEST_F(RendererFilesTest, ReadFailuresEndTheWholeLoad)
{
    std::vector<RendererFile> files;
    resources[0] = "12345678f=3\r\n12345678g=9\r\n";
    EXPECT_THAT([&] { LoadConfigEngineRendererFiles(Reader(), log, files, {}); },
                ThrowsMessage<std::runtime_error>(
                    "Error while loading config engine file ('9', '12345678g'): no resource 9"));
    EXPECT_EQ(files.size(), 1u);  // entries before the failure stay

    resources.erase(0);
    EXPECT_THAT(
        [&] { LoadConfigEngineRendererFiles(Reader(), log, files, {}); },
        ThrowsMessage<std::runtime_error>("Error while loading config engine file list: no resource 0"));

    // "short" has fewer than eight characters; this out_of_range reaches the caller unwrapped.
    resources[0] = "short=3";
    EXPECT_THROW(LoadConfigEngineRendererFiles(Reader(), log, files, {}), std::out_of_range);
}

}  // namespace
}  // namespace Brix::Kernel::ModuleHost
