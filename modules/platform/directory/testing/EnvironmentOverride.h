#pragma once
// An environment variable set, changed or unset for the life of an object,
// for tests of code that reads the server process's environment.

#include <cstdlib>
#include <string>
#include <utility>

namespace Brix::Testing
{

/// Sets an environment variable for the life of the object (unset when
/// `value` is null) and restores the old value afterwards.
class CEnvironmentOverride
{
public:
    CEnvironmentOverride(std::string name, const char* value) : m_name(std::move(name))
    {
        if (const char* old = std::getenv(m_name.c_str()))
            m_old = old, m_hadOld = true;
        if (value)
            ::setenv(m_name.c_str(), value, 1);
        else
            ::unsetenv(m_name.c_str());
    }
    ~CEnvironmentOverride()
    {
        if (m_hadOld)
            ::setenv(m_name.c_str(), m_old.c_str(), 1);
        else
            ::unsetenv(m_name.c_str());
    }

private:
    std::string m_name;
    std::string m_old;
    bool m_hadOld = false;
};

}  // namespace Brix::Testing
