/*
 * Fills three lookup containers once, in the constructor, and answers the queries from them. One
 * list of type and number pairs feeds both multimaps, so the forward and reverse directions mirror
 * each other. The identifier set is filled separately from two further number ranges and is what
 * the membership test reads.
 */
#include "database/mappers/StaticObjectTypeIdentifierTable.h"

#include <cstdio>
#include <utility>

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

namespace
{
namespace SO = Brix::Common::DataDefinition::StaticObject;

// The result has 36 characters, which with the terminator fits the 40-byte buffer as long as the
// series has at most four digits and the number at most twelve. Example: 7004 and 22 give
// 00000000-0000-0000-7004-000000000022.
std::string Predefined(int series, int number)
{
    char text[40];
    std::snprintf(text, sizeof text, "00000000-0000-0000-%04d-%012d", series, number);
    return text;
}
}  // namespace

CStaticObjectTypeIdentifierTable::CStaticObjectTypeIdentifierTable()
{
    // The relation is many-to-many, so types and numbers may repeat. The order of the rows is the
    // order of the results: the user-to-group relation yields number 3 before 2.
    const std::vector<std::pair<StaticObjectType, int>> pairs = {
        {SO::STATIC_GROUP, 0},
        {SO::COMPUTER, 0},
        {SO::SECURITY_USER, 3},
        {SO::SECURITY_GROUP, 2},
        {SO::SECURITY_USER_TO_SECURITY_GROUP_RELATION, 3},
        {SO::SECURITY_USER_TO_SECURITY_GROUP_RELATION, 2},
        {SO::COMPETENCE, 1},
        {SO::COMPETENCE_TO_SECURITY_GROUP_RELATION, 1},
        {SO::CERTIFICATE_AUTHORITY_CERTIFICATE, 14},
        {SO::PEER_CERTIFICATE, 14},
        {SO::REVOKED_CERTIFICATE, 14},
        {SO::SERVER_TASK, 17},
        {SO::CLIENT_TASK, 18},
        {SO::SERVER_TRIGGER, 41},
        {SO::DYNAMIC_GROUP, 0},
        {SO::DYNAMIC_GROUP_TEMPLATE, 19},
        {SO::POLICY, 22},
        {SO::POLICY_TO_STATIC_GROUP_RELATION, 22},
        {SO::POLICY_TO_DYNAMIC_GROUP_RELATION, 22},
        {SO::POLICY_TO_COMPUTER_RELATION, 22},
        {SO::REPORT_TEMPLATE, 21},
        {SO::REPORT_TEMPLATES_CATEGORY, 21},
        {SO::DASHBOARDS, 34},
        {SO::STAFF_USER, 39},
        {SO::STAFF_GROUP, 39},
        {SO::STAFF_USER_COMPUTER_RELATION, 39},
        {SO::STORED_INSTALLER, 40},
        {SO::ACCESS_TOKEN, 47},
        {SO::STANDART_EXCLUSION, 22},
    };
    for (const auto& [type, number] : pairs)
    {
        const std::string identifier = Predefined(7004, number);
        // A multimap inserts after the entries with an equal key.
        m_forward.emplace(type, identifier);
        m_reverse.emplace(identifier, type);
    }
    // Numbers from the pairs are not added to this set, so 22 of series 7004 is not found by
    // IsPredefinedIdentifier, while 34 stands in both lists.
    for (int number : {8, 9, 10, 11, 12, 20, 31, 32, 34, 35, 38, 43, 44, 45, 46, 48, 50})
        m_identifiers.insert(Predefined(7004, number));
    for (int number = 1; number <= 40; ++number)
        if (number != 35)
            m_identifiers.insert(Predefined(7022, number));
}

// A type without a pair gives an empty vector, because equal_range then returns two equal
// iterators.
std::vector<std::string> CStaticObjectTypeIdentifierTable::GetIdentifiers(StaticObjectType type) const
{
    std::vector<std::string> result;
    const auto [begin, end] = m_forward.equal_range(type);
    for (auto it = begin; it != end; ++it)
        result.push_back(it->second);
    return result;
}

std::vector<CStaticObjectTypeIdentifierTable::StaticObjectType> CStaticObjectTypeIdentifierTable::GetTypes(
    const std::string& identifier) const
{
    std::vector<StaticObjectType> result;
    const auto [begin, end] = m_reverse.equal_range(identifier);
    for (auto it = begin; it != end; ++it)
        result.push_back(it->second);
    return result;
}

// Compares the exact text, so a braced or otherwise reformatted uuid does not match.
bool CStaticObjectTypeIdentifierTable::IsPredefinedIdentifier(const std::string& identifier) const
{
    return m_identifiers.count(identifier) != 0;
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
