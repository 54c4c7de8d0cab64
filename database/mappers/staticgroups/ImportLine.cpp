/*
 * Turns one backslash-separated import line into a path of group nodes with a computer at its end.
 * Names are checked while the tree is walked, so a line refused for an empty name may leave the
 * nodes created before it, and its number is not counted.
 */
#include "database/mappers/staticgroups/ImportLine.h"

#include <boost/algorithm/string/classification.hpp>
#include <boost/algorithm/string/split.hpp>
#include <boost/algorithm/string/trim.hpp>
#include <vector>

#include "kernel/module/InterModuleException.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{
namespace
{

using Brix::Common::Module::CLocalizedException;

constexpr std::size_t kMaxNamesPerLine = 100;
constexpr std::uint64_t kNoGroup = 0x400000015;
constexpr std::uint64_t kTooManyGroups = 0xf0000000a;
constexpr std::uint64_t kEmptyName = 0xf00000008;

void CheckName(const std::string& name)
{
    if (name.empty())
        throw CLocalizedException("ImportComputers: Import line contains group with empty name", kEmptyName);
}

}  // namespace

void ParseImportLine(std::string& line, CImportGroupNode& root, std::int32_t& lineNumber,
                     ImportLineNumbers& lineNumbers)
{
    boost::algorithm::trim(line);
    std::vector<std::string> names;
    boost::algorithm::split(names, line, boost::algorithm::is_any_of("\\"));
    // An empty line splits into one empty name and is refused here.
    if (names.size() < 2)
        throw CLocalizedException("ImportComputers: Import line does not start with group", kNoGroup);
    if (names.size() > kMaxNamesPerLine)
        throw CLocalizedException("ImportComputers: Import line contains too many groups", kTooManyGroups);

    CImportGroupNode* node = &root;
    // Skips the root at the front and the computer at the back: "Root\Sales\PC1" visits only
    // "Sales", while "Root\PC1" visits nothing and files PC1 under the root.
    for (std::size_t index = 1; index + 1 < names.size(); ++index)
    {
        CheckName(names[index]);
        auto& child = node->children[names[index]];
        if (!child)
            child = std::make_shared<CImportGroupNode>();
        node = child.get();
    }
    const std::string& computer = names.back();
    CheckName(computer);
    node->computers.insert(computer);
    // emplace leaves an existing entry alone, so a repeated name keeps its first line number.
    lineNumbers.emplace(computer, lineNumber);
    ++lineNumber;
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
