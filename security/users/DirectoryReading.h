#pragma once
// Reading one directory into the user-group tree of a synchronisation run.
#include <string>
#include <vector>

namespace Brix::Users::Server
{

class CDirectoryTree;

/// The connection and search texts of one directory read, plain text.
struct DirectoryQuery
{
    std::wstring login;
    std::wstring password;
    std::wstring server;
    std::wstring containerPath;
    bool ldap = false;
    bool useLdapV3 = false;
    bool useSimpleAuthentication = false;
    std::wstring domainNameAttribute;
    std::wstring hostNameAttribute;
    std::wstring nodesFilter;
    std::wstring groupNameAttribute;
    std::wstring userFilter;
    std::wstring userNameAttribute;
};

/// Reads the persons (with `userAttributes`) and then the containers (with
/// `groupAttributes`) of the whole subtree below the query's path, in the
/// directory's order, into `tree`. Directory failures are thrown.
void ReadDirectory(const DirectoryQuery& query, const std::vector<std::wstring>& userAttributes,
                   const std::vector<std::wstring>& groupAttributes, CDirectoryTree& tree);

}  // namespace Brix::Users::Server
