/*
 * Feeds lines to ParseImportLine, which trims a line in place, adds its computer to a tree of
 * groups, notes the computer's line number and advances a counter. The first test checks tree,
 * counter and numbers together, the second the code thrown for a malformed line.
 */
#include <gtest/gtest.h>

#include "database/mappers/staticgroups/ImportLine.h"
#include "kernel/module/InterModuleException.h"

// One line of a computer import text filed into the import tree.

namespace Brix::Testing
{
namespace
{

using namespace Brix::Database::Common::DAL::OdbcOtl::Server;

/// The tree as "group/group:computer,computer" paths, one per node with
/// computers, in the tree's order.
void Describe(const CImportGroupNode& node, const std::string& path, std::string& text)
{
    if (!node.computers.empty())
    {
        text += path + ":";
        for (const auto& computer : node.computers)
            text += computer + ",";
        text += " ";
    }
    for (const auto& [name, child] : node.children)
        Describe(*child, path + "/" + name, text);
}

TEST(ImportLineTest, LinesFileTheirComputersIntoTheTree)
{
    CImportGroupNode root;
    std::int32_t counter = 7;
    ImportLineNumbers lineNumbers;
    // The first part of a path is not compared with "All", as "x" shows. Outer blanks are trimmed,
    // but the blank before pc2 belongs to the name and stays.
    std::vector<std::string> lines{" \tAll\\pc1 \r\n", "x\\Office\\ pc2", "All\\Office\\Desk\\pc3",
                                   "All\\office\\PC1", "All\\PC1"};
    for (auto& line : lines)
        ParseImportLine(line, root, counter, lineNumbers);

    EXPECT_EQ(lines[0], "All\\pc1");
    std::string tree;
    Describe(root, "", tree);
    // Groups match exactly, computers of one group without regard to case.
    EXPECT_EQ(tree, ":pc1, /Office: pc2, /Office/Desk:pc3, /office:PC1, ");
    EXPECT_EQ(counter, 12);
    EXPECT_EQ(lineNumbers, (ImportLineNumbers{{"pc1", 7}, {" pc2", 8}, {"pc3", 9}, {"PC1", 10}}));
}

TEST(ImportLineTest, MalformedLinesAreRefusedWithTheirCodes)
{
    // "All", 98 groups and the computer make 100 parts, the longest path accepted. One more "All\"
    // in front makes 101 and is refused.
    std::string hundred = "All";
    for (int n = 0; n < 98; ++n)
        hundred += "\\g";
    hundred += "\\pc";
    // A line without a separator, blank ones included, has one code, an empty part at any position
    // another, and too many parts a third. Code 0 stands for an accepted line.
    const std::vector<std::pair<std::string, std::uint64_t>> cases{
        {"pc1", 0x400000015},
        {"  ", 0x400000015},
        {"All\\\\pc1", 0xf00000008},
        {"All\\Office\\", 0xf00000008},
        {"\\", 0xf00000008},
        {"All\\" + hundred, 0xf0000000a},
        {hundred, 0},
    };
    for (const auto& [text, code] : cases)
    {
        SCOPED_TRACE(text);
        CImportGroupNode root;
        std::int32_t counter = 0;
        ImportLineNumbers lineNumbers;
        std::string line = text;
        std::uint64_t thrown = 0;
        try
        {
            ParseImportLine(line, root, counter, lineNumbers);
        }
        catch (const Brix::Common::Module::CLocalizedException& error)
        {
            thrown = error.GetLocalizedTextId();
        }
        EXPECT_EQ(thrown, code);
        // A refused line does not advance the counter.
        EXPECT_EQ(counter, code == 0 ? 1 : 0);
    }
}

}  // namespace
}  // namespace Brix::Testing
