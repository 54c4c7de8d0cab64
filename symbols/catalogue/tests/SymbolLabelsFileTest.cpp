/*
 * Checks that the label data file and the catalogue cover each other: each catalogue label has a
 * text that is not empty, and no text is left without a record. ReadLabels parses the file into a
 * map, which the test then searches by label number.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <map>
#include <string>

#include "symbols/catalogue/SymbolCatalogue.h"

namespace Brix::Symbols::Server
{
namespace
{

// The label data file of the language package: a header line, then
// "0x<16 hexadecimal digits><TAB><text>" per label.
std::map<std::int64_t, std::string> ReadLabels(const std::string& path)
{
    std::ifstream in(path);
    // EXPECT is used because ASSERT needs a function returning void. An unreadable file therefore
    // gives an empty map, and the test stops at its first lookup.
    EXPECT_TRUE(in) << "cannot open " << path;
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "label\ttext");
    std::map<std::int64_t, std::string> labels;
    while (std::getline(in, line))
    {
        const auto tab = line.find('\t');
        // "0x" and 16 digits put the tab at index 18. Other lines fail the test and are skipped,
        // so that stoll gets well-formed input.
        EXPECT_EQ(tab, 18u) << line;
        if (tab != 18u)
            continue;
        EXPECT_TRUE(labels.emplace(std::stoll(line.substr(0, tab), nullptr, 16), line.substr(tab + 1)).second)
            << "label twice: " << line;
    }
    return labels;
}

TEST(SymbolLabelsFileTest, EveryCatalogueLabelHasADefaultText)
{
    const auto labels = ReadLabels(BRIX_SYMBOL_LABELS_FILE);
    SymbolDefinitions definitions;
    FillSymbolDefinitions(definitions);
    std::map<std::int64_t, std::string> used;
    for (const auto& d : definitions)
    {
        const auto found = labels.find(d.default_label().res_id());
        ASSERT_NE(found, labels.end()) << "no text for the label of symbol " << d.symbol_id();
        EXPECT_FALSE(found->second.empty());
        used.insert(*found);
    }
    // used is a subset of labels, so equal sizes mean that the two are the same.
    EXPECT_EQ(used.size(), labels.size()) << "the file holds labels that no record uses";
    EXPECT_EQ(labels.at(0x0710000000000337), "Source computer");
}

}  // namespace
}  // namespace Brix::Symbols::Server
