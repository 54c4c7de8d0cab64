#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "database/hierarchy/CaseInsensitiveLess.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

/// One group named in a computer import text: its child groups by exact
/// name and its computers' names, each kept once without regard to case.
struct CImportGroupNode
{
    std::map<std::string, std::shared_ptr<CImportGroupNode>> children;
    std::set<std::string, CCaseInsensitiveLess> computers;
};

/// Computer name (exact) → the number of the import line that named it first.
using ImportLineNumbers = std::map<std::string, std::int32_t>;

/// Files one import line "<root>\<group>\...\<computer>" into the tree
/// below `root` (the first name stands for the root and is not read): trims
/// white space around the line in place, creates the missing group nodes,
/// adds the computer to its group unless the group has it in any case, and
/// records the line number of a name seen for the first time; then counts
/// the line. Throws CLocalizedException for a line of fewer than two or more
/// than 100 names and for an empty group or computer name.
void ParseImportLine(std::string& line, CImportGroupNode& root, std::int32_t& lineNumber,
                     ImportLineNumbers& lineNumbers);

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
