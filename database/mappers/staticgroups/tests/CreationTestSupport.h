#pragma once

// What the tests of computer creation and import add to the fixture: the
// results of a call as short texts and the committed computer rows.

#include <string>
#include <vector>

#include "database/mappers/staticgroups/tests/StaticGroupsFixture.h"
#include "messages/catalogue/StaticGroups.h"

namespace Brix::Testing
{

class CComputerCreationTest : public CStaticGroupsMapperTest
{
protected:
    using CreatedComputers = Mapper::CreatedComputers;

    /// A result as readers see it (a writable one would refuse reads).
    static const Brix::Common::Message::StaticGroups::CCreatedComputer& At(const CreatedComputers& created,
                                                                           std::size_t index)
    {
        return *created.at(index);
    }
    /// "<index>:<result>:<name>" per result, in order.
    static std::vector<std::string> ResultTexts(const CreatedComputers& created);
    /// "<name>@<parent id>" of every live computer row, ordered by name and
    /// parent id, joined by ";".
    static std::string ComputerRows();
    /// The audit entry "<domain> <target> <action> <detail>" of a computer.
    static std::string ComputerEntry(const std::string& uuid, const char* action, const std::string& detail)
    {
        return "0x710000000000452 " + uuid + " " + action + " " + detail;
    }

    static constexpr const char* kCreate = "0x710000000000447";
    static constexpr const char* kMove = "0x71000000000044a";
};

}  // namespace Brix::Testing
