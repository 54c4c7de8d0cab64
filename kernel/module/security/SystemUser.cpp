/*
 * Gives the built-in system user its identity and its rights. The constructor fills one list,
 * three access types per permission object, which is then only reported, either copied out or as
 * JSON. The authorisation test never consults that list and grants everything, so shortening the
 * list takes no permission away.
 */
#include "kernel/module/security/SystemUser.h"

#include <stdexcept>

namespace Brix::Common::Security
{

namespace
{

// Last two digits of the permission objects 00000000-0000-0000-7004-0000000000NN
// the system user holds, in the order its rights list names them.
constexpr const char* kPermissionObjects[] = {"01", "02", "03", "08", "09", "10", "11", "12", "20",
                                              "14", "17", "37", "18", "38", "19", "34", "31"};
constexpr const char* kRootGroup = "00000000-0000-0000-7001-000000000001";

}  // namespace

CSystemUser::CSystemUser()
{
    for (const char* object : kPermissionObjects)
    {
        const std::string uuid = std::string("00000000-0000-0000-7004-0000000000") + object;
        // Read, use and write for each object: 17 objects give 51 rights, beginning with object
        // ...7004-000000000001 and access type 0.
        for (AccessType access = 0; access <= 2; ++access)
        {
            m_accessRights.push_back(AccessRight{uuid, access, kRootGroup});
        }
    }
}

bool CSystemUser::IsAuthorized(const std::string&, AccessType) const
{
    return true;
}

void CSystemUser::GetAccessRights(std::vector<AccessRight>& rights) const
{
    rights.assign(m_accessRights.begin(), m_accessRights.end());
}

std::vector<std::vector<bool>> CSystemUser::GetAccessRightsMatrix() const
{
    throw std::runtime_error("GetAccessRightsMatrix is not implemented");
}

std::string CSystemUser::GetAccessRightsJson() const
{
    std::string text =
        std::string("{ \"name\" : \"") + Name + "\", \"uuid\" : \"" + Uuid + "\", \"accessRights\" : [ ";
    bool first = true;
    for (const auto& right : m_accessRights)
    {
        // The separator goes before every entry but the first, since JSON allows no trailing
        // comma.
        if (!first)
        {
            text += ", ";
        }
        first = false;
        // The group is left out; the access type is written as a bare number.
        text += "{ \"uuid\" : \"" + right.objectUuid +
                "\", \"accessType\" : " + std::to_string(right.accessType) + " }";
    }
    text += " ] }";
    return text;
}

}  // namespace Brix::Common::Security
