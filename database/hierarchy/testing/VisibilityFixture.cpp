/*
 * Parses a text file of bracketed sections into named entities, the rows to seed and the results
 * expected from them. ReadMore splits each line into words and passes it to a reader, which picks
 * a handler by the section and checks the number of columns. Handlers register new names through
 * Add and look up others through Known, so a name has to be defined on an earlier line than its
 * use. Expected results mostly keep names, and the lookups at the end translate between names,
 * uuids and ids.
 */
#include "database/hierarchy/testing/VisibilityFixture.h"

#include <boost/uuid/string_generator.hpp>
#include <boost/uuid/uuid_io.hpp>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>

namespace Brix::Testing
{

namespace
{

using Row = std::vector<std::string>;

// Any run of spaces or tabs separates two words, so columns may be aligned freely but cannot be
// empty or contain a space. A blank line gives an empty row.
Row Split(const std::string& line)
{
    Row row;
    std::istringstream words(line);
    for (std::string word; words >> word;)
        row.push_back(word);
    return row;
}

// "a,b" gives two items and "a," just one. "a,,b" has an empty item in the middle, which the
// handlers then refuse as an unknown name.
std::vector<std::string> SplitList(const std::string& text)
{
    std::vector<std::string> items;
    std::istringstream list(text);
    for (std::string item; std::getline(list, item, ',');)
        items.push_back(item);
    return items;
}

bool Flag(const std::string& text)
{
    if (text != "0" && text != "1")
        throw std::runtime_error("flag expected, found \"" + text + "\"");
    return text == "1";
}

// stoi stops quietly at the first character that does not fit, so "12x" would pass as 12;
// comparing the 2 characters used with the size 3 catches it. Text without a number, or one out of
// range, makes stoi itself throw.
std::int32_t Number(const std::string& text)
{
    std::size_t used = 0;
    const int value = std::stoi(text, &used);
    if (used != text.size())
        throw std::runtime_error("number expected, found \"" + text + "\"");
    return value;
}

std::optional<std::string> Optional(const std::string& text)
{
    return text == "-" ? std::nullopt : std::optional<std::string>(text);
}

/// Reads the sections of one fixture in file order.
class CReader
{
public:
    // Keeps a reference, so the fixture has to outlive the reader.
    explicit CReader(CVisibilityFixture& fixture) : m_fixture(fixture) {}

    void Row(const std::string& section, Brix::Testing::Row row)
    {
        // An expected error text takes the rest of its line.
        if (section == "paths" && row.size() > 3)
        {
            // Split has cut the text at its spaces, so the words are joined again with single
            // ones: "!no", "such", "group" becomes "!no such group". A group list with a space
            // after a comma is joined too, and its item then starts with a space and is not found.
            for (std::size_t i = 3; i < row.size(); ++i)
                row[2] += " " + row[i];
            row.resize(3);
        }
        // Rows above the first section header arrive with an empty section name and fail here.
        const auto handler = Handlers().find(section);
        if (handler == Handlers().end())
            throw std::runtime_error("unknown section [" + section + "]");
        // The exact count lets the handlers index their columns without checking. A handler that
        // reads another column needs its number in the table raised as well.
        if (row.size() != handler->second.first)
            throw std::runtime_error("[" + section + "] rows have " + std::to_string(handler->second.first) +
                                     " columns");
        (this->*handler->second.second)(row);
    }

private:
    using Handler = void (CReader::*)(const Brix::Testing::Row&);

    // Maps a section to its column count and handler. The table is built at the first call and
    // shared by all readers.
    static const std::map<std::string, std::pair<std::size_t, Handler>>& Handlers()
    {
        static const std::map<std::string, std::pair<std::size_t, Handler>> handlers = {
            {"access_types", {2, &CReader::AccessType}},
            {"missing_groups", {3, &CReader::MissingGroup}},
            {"static_groups", {4, &CReader::StaticGroup}},
            {"templates", {3, &CReader::Template}},
            {"dynamic_groups", {6, &CReader::DynamicGroup}},
            {"computers", {5, &CReader::Computer}},
            {"users", {5, &CReader::User}},
            {"security_groups", {4, &CReader::SecurityGroup}},
            {"permission_sets", {4, &CReader::PermissionSet}},
            {"permission_set_rows", {5, &CReader::PermissionSetRow}},
            {"placements", {6, &CReader::Placement}},
            {"acl", {5, &CReader::Acl}},
            {"visible_computers", {2, &CReader::VisibleComputer}},
            {"authorized", {5, &CReader::Authorized}},
            {"paths", {3, &CReader::Path}},
            {"home_groups", {5, &CReader::HomeGroup}},
        };
        return handlers;
    }

    // Names share one space across all sections: a computer and a user cannot have the same one.
    // On a duplicate, emplace keeps the first entity and the row is refused. A malformed uuid
    // throws in the generator.
    const CVisibilityFixture::Entity& Add(const std::string& name, const std::string& uuid, std::int32_t id)
    {
        const auto [entry, added] = m_fixture.entities.emplace(
            name, CVisibilityFixture::Entity{boost::uuids::string_generator()(uuid), id});
        if (!added)
            throw std::runtime_error("\"" + name + "\" is defined twice");
        return entry->second;
    }
    const CVisibilityFixture::Entity& Known(const std::string& name) const { return m_fixture.Get(name); }

    // The section has no id column, so the entity gets -1.
    void AccessType(const Brix::Testing::Row& row) { Add(row[0], row[1], -1); }
    // Registers the name but seeds no row, so other rows can refer to a group that the seed does
    // not insert.
    void MissingGroup(const Brix::Testing::Row& row) { Add(row[0], row[1], Number(row[2])); }
    void StaticGroup(const Brix::Testing::Row& row)
    {
        const auto& group = Add(row[0], row[1], Number(row[2]));
        CAccessSeed::StaticGroup seeded{group.id, group.uuid, {}, 0, row[0]};
        // With "-" the parent uuid stays nil, which the seed writes as a NULL parent.
        if (row[3] != "-")
        {
            seeded.parentUuid = Known(row[3]).uuid;
            seeded.parentId = Known(row[3]).id;
        }
        m_fixture.seed.staticGroups.push_back(seeded);
    }
    void Template(const Brix::Testing::Row& row)
    {
        const auto& added = Add(row[0], row[1], Number(row[2]));
        m_fixture.seed.templates.push_back({added.id, added.uuid, row[0]});
    }
    void DynamicGroup(const Brix::Testing::Row& row)
    {
        const auto& group = Add(row[0], row[1], Number(row[2]));
        const auto& parent = Known(row[3]);
        const auto& filter = Known(row[4]);
        // Filled by position: the parent's uuid comes before its id, while the template's id comes
        // before its uuid.
        m_fixture.seed.dynamicGroups.push_back(
            {group.id, group.uuid, parent.uuid, parent.id, Number(row[5]), row[0], filter.id, filter.uuid});
    }
    void Computer(const Brix::Testing::Row& row)
    {
        const auto& computer = Add(row[0], row[1], Number(row[2]));
        const auto& parent = Known(row[3]);
        m_fixture.seed.computers.push_back(
            {computer.id, computer.uuid, parent.uuid, parent.id, row[0], Flag(row[4])});
    }
    // The name doubles as the login. The last column is not a database value and goes into the
    // fixture's own user list.
    void User(const Brix::Testing::Row& row)
    {
        const auto& user = Add(row[0], row[1], Number(row[2]));
        m_fixture.seed.users.push_back(
            {user.id, user.uuid, row[0], row[3] == "-" ? boost::uuids::uuid{} : Known(row[3]).uuid});
        m_fixture.users.push_back({row[0], Flag(row[4])});
    }
    void SecurityGroup(const Brix::Testing::Row& row)
    {
        const auto& group = Add(row[0], row[1], Number(row[2]));
        m_fixture.seed.securityGroups.push_back({group.id, group.uuid, row[0]});
        // Memberships are appended in file order across all security groups, and that position
        // determines their relation uuid.
        for (const auto& member : SplitList(row[3]))
            m_fixture.seed.memberships.push_back(
                {group.id, group.uuid, Known(member).id, Known(member).uuid});
    }
    void PermissionSet(const Brix::Testing::Row& row)
    {
        const auto& set = Add(row[0], row[1], Number(row[2]));
        const auto& group = Known(row[3]);
        m_fixture.seed.permissionSets.push_back({set.id, set.uuid, row[0]});
        m_fixture.seed.assignments.push_back({set.id, set.uuid, group.id, group.uuid});
    }
    // The object can be a group or an access type, since both are looked up by name; the set and
    // the object have to be defined already.
    void PermissionSetRow(const Brix::Testing::Row& row)
    {
        m_fixture.seed.permissionSetRows.push_back(
            {Known(row[0]).id, Known(row[1]).uuid, Flag(row[2]), Flag(row[3]), Flag(row[4])});
    }
    void Placement(const Brix::Testing::Row& row)
    {
        // A "-" as uuid places an entity defined earlier, such as a computer, and the id column is
        // then ignored. Otherwise the row defines the object itself.
        const auto& object = row[1] == "-" ? Known(row[0]) : Add(row[0], row[1], Number(row[2]));
        const auto& group = Known(row[5]);
        CAccessSeed::Placement placement{object.id,      object.uuid, Number(row[3]),
                                         Number(row[4]), group.id,    group.uuid};
        // Checked before the seed gets its row, so a second placement is not added to it. The
        // fixture keeps one copy by name for lookups and the seed another for writing.
        if (!m_fixture.placements.emplace(row[0], placement).second)
            throw std::runtime_error("\"" + row[0] + "\" is placed twice");
        m_fixture.seed.placements.push_back(placement);
    }
    CVisibilityFixture::Rights Rights(const Brix::Testing::Row& row) const
    {
        // Called for the exception on an unknown name; the results are not needed.
        Known(row[0]);
        Known(row[1]);
        return {row[0], row[1], Flag(row[2]), Flag(row[3]), Flag(row[4])};
    }
    /// A later row for the same user and object replaces the earlier one.
    static void Put(std::vector<CVisibilityFixture::Rights>& rows, const CVisibilityFixture::Rights& rights)
    {
        // A replaced row keeps its place in the list. This lets a file read later by ReadMore
        // override single expectations of an earlier one.
        for (auto& row : rows)
            if (row.user == rights.user && row.object == rights.object)
            {
                row = rights;
                return;
            }
        rows.push_back(rights);
    }
    void Acl(const Brix::Testing::Row& row)
    {
        // Throws unless the object is placed. The "authorized" rows do without this condition and
        // need just a known name.
        m_fixture.PlacementOf(row[1]);
        Put(m_fixture.acl, Rights(row));
    }
    void VisibleComputer(const Brix::Testing::Row& row)
    {
        Known(row[0]);
        Known(row[1]);
        m_fixture.visibleComputers.emplace_back(row[0], row[1]);
    }
    void Authorized(const Brix::Testing::Row& row) { Put(m_fixture.authorized, Rights(row)); }
    void Path(const Brix::Testing::Row& row)
    {
        CVisibilityFixture::Path path{row[0], row[1], {}, {}};
        Known(row[0]);
        Known(row[1]);
        // A leading "!" marks an expected error, stored without the mark: "!no path" becomes "no
        // path". Otherwise the column lists the groups of the path in order.
        if (row[2].starts_with("!"))
            path.error = row[2].substr(1);
        else
            for (const auto& group : SplitList(row[2]))
            {
                Known(group);
                path.groups.push_back(group);
            }
        m_fixture.paths.push_back(path);
    }
    void HomeGroup(const Brix::Testing::Row& row)
    {
        Known(row[0]);
        CVisibilityFixture::HomeGroup home{row[0], {}, {}, {}, {}};
        // Stored as uuid text, unlike the names kept for rights and paths, so a later Rebind of
        // the access type does not change it.
        if (const auto accessType = Optional(row[1]))
            home.accessType = m_fixture.UuidText(*accessType);
        if (const auto type = Optional(row[2]))
            home.objectType = Number(*type);
        if (const auto subtype = Optional(row[3]))
            home.objectSubtype = Number(*subtype);
        if (const auto expected = Optional(row[4]))
            home.expected = m_fixture.UuidText(*expected);
        // User, access type, type and subtype together identify a query, and a column left out as
        // "-" matches one left out as well. The loop variable hides the parameter `row`, which is
        // no longer needed here.
        for (auto& row : m_fixture.homeGroups)
            if (row.user == home.user && row.accessType == home.accessType &&
                row.objectType == home.objectType && row.objectSubtype == home.objectSubtype)
            {
                row = home;
                return;
            }
        m_fixture.homeGroups.push_back(home);
    }

    CVisibilityFixture& m_fixture;
};

}  // namespace

std::string CVisibilityFixture::DefaultPath()
{
    return BRIX_VISIBILITY_FIXTURE_FILE;
}

CVisibilityFixture CVisibilityFixture::Read(const std::string& path)
{
    CVisibilityFixture fixture;
    fixture.ReadMore(path);
    return fixture;
}

// Adds to what the fixture already holds, so a second file can use the names of the first but not
// define them again. The section starts empty for each file. When a line fails, the rows before it
// stay in the fixture.
void CVisibilityFixture::ReadMore(const std::string& path)
{
    std::ifstream file(path);
    if (!file)
        throw std::runtime_error("cannot read " + path);
    CReader reader(*this);
    std::string section;
    int number = 0;
    for (std::string line; std::getline(file, line);)
    {
        // Blank and comment lines count too, so the number in an error is the line in the file.
        ++number;
        const auto row = Split(line);
        // A "#" starts a comment just at the first word; further right it is an ordinary column.
        if (row.empty() || row[0].starts_with("#"))
            continue;
        try
        {
            // A header must be one word, so "[ acl ]" would be taken for a row. Its name is
            // checked when the first row below it arrives.
            if (row.size() == 1 && row[0].starts_with("[") && row[0].ends_with("]"))
                section = row[0].substr(1, row[0].size() - 2);
            else
                reader.Row(section, row);
        }
        catch (const std::exception& error)
        {
            throw std::runtime_error(path + ":" + std::to_string(number) + ": " + error.what());
        }
    }
}

// Gives a name a new uuid and id, for the entity and its placement alike, so that Get and
// PlacementOf keep agreeing. The rows in `seed` retain the old values. Rights and paths refer to
// names and follow the change.
void CVisibilityFixture::Rebind(const std::string& name, const boost::uuids::uuid& uuid, std::int32_t id)
{
    const auto entity = entities.find(name);
    if (entity == entities.end())
        throw std::runtime_error("unknown name \"" + name + "\"");
    entity->second = {uuid, id};
    if (const auto placement = placements.find(name); placement != placements.end())
    {
        placement->second.objectUuid = uuid;
        placement->second.objectId = id;
    }
}

const CVisibilityFixture::Entity& CVisibilityFixture::Get(const std::string& name) const
{
    const auto entity = entities.find(name);
    if (entity == entities.end())
        throw std::runtime_error("unknown name \"" + name + "\"");
    return entity->second;
}

std::string CVisibilityFixture::UuidText(const std::string& name) const
{
    return boost::uuids::to_string(Get(name).uuid);
}

// Compares text, so the argument needs the lower-case form with dashes that to_string gives. An
// unknown uuid is returned unchanged.
std::string CVisibilityFixture::NameOf(const std::string& uuidText) const
{
    for (const auto& [name, entity] : entities)
        if (boost::uuids::to_string(entity.uuid) == uuidText)
            return name;
    return uuidText;
}

// Placements are searched before the seeded computers, so a placed object wins if both have the
// id. Groups and users without a placement are not found by id; an unmatched 42 gives "42".
std::string CVisibilityFixture::NameOfId(std::int32_t id) const
{
    for (const auto& [name, placement] : placements)
        if (placement.objectId == id)
            return name;
    for (const auto& computer : seed.computers)
        if (computer.id == id)
            return NameOf(boost::uuids::to_string(computer.uuid));
    return std::to_string(id);
}

// Being defined is not enough: a known name without a placement throws here too.
const CAccessSeed::Placement& CVisibilityFixture::PlacementOf(const std::string& name) const
{
    const auto placement = placements.find(name);
    if (placement == placements.end())
        throw std::runtime_error("\"" + name + "\" is not placed");
    return placement->second;
}

}  // namespace Brix::Testing
