/*
 * Turns access list rows, both those stored in the database and those a fixture expects, into text
 * lines of one format, so that two lists can be compared as sorted sets. Both builders put the
 * fixture's names in place of uuids and sort before they return, and LineDifferences relies on
 * that order. A change to the layout in one builder has to be made in the other as well, or every
 * row shows up as a difference.
 */
#include "database/hierarchy/testing/VisibilityLines.h"

#include <algorithm>
#include <boost/uuid/uuid_io.hpp>
#include <cctype>
#include <iterator>

#include "database/odbc/OtlConnect.h"
#include "database/testing/ResultRows.h"

namespace Brix::Testing
{

namespace
{

/// "0A1B..." (32 hexadecimal digits) as lower-case uuid text.
std::string UuidFromHex(std::string hex)
{
    // The lambda takes unsigned char because std::tolower is undefined for negative char values.
    std::transform(hex.begin(), hex.end(), hex.begin(), [](unsigned char c) { return std::tolower(c); });
    // Text of another length is returned lower-cased but without dashes; substr would throw on a
    // text too short for the offsets below.
    if (hex.size() != 32)
        return hex;
    return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" + hex.substr(16, 4) +
           "-" + hex.substr(20);
}

std::vector<std::string> Sorted(std::vector<std::string> lines)
{
    std::sort(lines.begin(), lines.end());
    return lines;
}

}  // namespace

std::string RightsFlags(bool read, bool use, bool write)
{
    return std::string(read ? "r" : "-") + (use ? "u" : "-") + (write ? "w" : "-");
}

std::vector<std::string> ReadAclLines(otl_connect& connection, const CVisibilityFixture& fixture)
{
    std::vector<std::string> lines;
    // The row indexes follow the column order of the SELECT: group_id is row[4] and group_uuid
    // row[5], though the line prints the group's name first.
    for (const auto& row : ResultRows(connection,
                                      "SELECT user_uuid, object_uuid, object_id, object_type, group_id, "
                                      "group_uuid, hierarchy_start, hierarchy_end, read_access, use_access, "
                                      "write_access FROM tbl_objects_acl"))
        lines.push_back(fixture.NameOf(UuidFromHex(row[0])) + " " + fixture.NameOf(UuidFromHex(row[1])) +
                        " id=" + row[2] + " type=" + row[3] + " group=" +
                        fixture.NameOf(UuidFromHex(row[5])) + "/" + row[4] + " hierarchy=" + row[6] + "," +
                        row[7] + " " + RightsFlags(row[8] == "1", row[9] == "1", row[10] == "1"));
    return Sorted(lines);
}

std::vector<std::string> ExpectedAclLines(const CVisibilityFixture& fixture,
                                          const std::function<bool(const CVisibilityFixture::Rights&)>& keep)
{
    std::vector<std::string> lines;
    for (const auto& row : fixture.acl)
    {
        if (!keep(row))
            continue;
        // Id, type and group come from the placement, so a row kept here needs a placed object;
        // rows that keep rejects are not looked up.
        const auto& placement = fixture.PlacementOf(row.object);
        lines.push_back(row.user + " " + row.object + " id=" + std::to_string(placement.objectId) +
                        " type=" + std::to_string(placement.objectType) +
                        " group=" + fixture.NameOf(boost::uuids::to_string(placement.groupUuid)) + "/" +
                        std::to_string(placement.groupId) + " hierarchy=-1,-1 " +
                        RightsFlags(row.read, row.use, row.write));
    }
    return Sorted(lines);
}

std::string LineDifferences(const std::vector<std::string>& actual, const std::vector<std::string>& expected)
{
    std::vector<std::string> missing;
    std::vector<std::string> unexpected;
    // set_difference needs both lists sorted and counts duplicates: a line found twice but
    // expected once is reported once as unexpected.
    std::set_difference(expected.begin(), expected.end(), actual.begin(), actual.end(),
                        std::back_inserter(missing));
    std::set_difference(actual.begin(), actual.end(), expected.begin(), expected.end(),
                        std::back_inserter(unexpected));
    std::string text;
    for (const auto& line : missing)
        text += "\n  missing:    " + line;
    for (const auto& line : unexpected)
        text += "\n  unexpected: " + line;
    return text;
}

}  // namespace Brix::Testing
