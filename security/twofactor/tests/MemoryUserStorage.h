#pragma once
// A user storage of the tests: one record text per user id, counting saves.
#include <map>
#include <string>

#include "security/twofactor/Exceptions.h"
#include "security/twofactor/UserStorage.h"

class MemoryUserStorage : public zelkorsdk::IUserStorage
{
public:
    std::string LoadUser(std::string userId) override
    {
        const auto found = records.find(userId);
        if (found == records.end())
            throw zelkorsdk::exceptions::zelkorsdk_exception_user_not_found("no record for " + userId);
        return found->second;
    }
    void SaveUser(std::string userId, std::string record) override
    {
        records[userId] = record;
        ++saves;
    }

    std::map<std::string, std::string> records;
    int saves = 0;
};
