/*
 * Turns creation results and committed computer rows into short texts, so that a test can compare
 * a whole outcome at once.
 */
#include "database/mappers/staticgroups/tests/CreationTestSupport.h"

#include "messages/catalogue/StaticGroups.h"

namespace Brix::Testing
{

std::vector<std::string> CComputerCreationTest::ResultTexts(const CreatedComputers& created)
{
    std::vector<std::string> texts;
    for (std::size_t index = 0; index < created.size(); ++index)
    {
        const auto& result = At(created, index);
        texts.push_back(std::to_string(result.GetRequestIndex()) + ":" + std::to_string(result.GetResult()) +
                        ":" + result.GetStaticObjectData().name());
    }
    return texts;
}

std::string CComputerCreationTest::ComputerRows()
{
    // The cast to BINARY sorts by byte value, so names that differ only in case have a fixed
    // order: PC1 comes before pc1.
    return Committed(
        "SELECT CONCAT(computer_name, '@', parent_id) FROM tbl_computers WHERE removed = 0 ORDER BY "
        "CAST(computer_name AS BINARY), parent_id");
}

}  // namespace Brix::Testing
