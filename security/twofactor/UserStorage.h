#pragma once
// Where the two-factor client reads and writes its per-user records; the
// caller implements it. LoadUser raises zelkorsdk_exception_user_not_found
// when it holds no record for the user.
#include <string>

namespace zelkorsdk
{
class IUserStorage
{
public:
    virtual ~IUserStorage() = default;
    virtual std::string LoadUser(std::string userId) = 0;
    virtual void SaveUser(std::string userId, std::string record) = 0;
};
}  // namespace zelkorsdk
