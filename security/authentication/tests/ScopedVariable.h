#pragma once
// An environment variable set or unset for a test's time, for the tests of
// the values the module reads from its environment.
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>

namespace Brix::Testing
{

/// Sets or unsets a variable for the object's life and restores it after.
class CScopedVariable
{
public:
    CScopedVariable(std::string name, const std::optional<std::string>& value) : m_name(std::move(name))
    {
        if (const char* before = std::getenv(m_name.c_str()))
            m_before = before;
        Set(value);
    }
    ~CScopedVariable() { Set(m_before); }
    CScopedVariable(const CScopedVariable&) = delete;
    CScopedVariable& operator=(const CScopedVariable&) = delete;

private:
    void Set(const std::optional<std::string>& value)
    {
        if (value)
            ::setenv(m_name.c_str(), value->c_str(), 1);
        else
            ::unsetenv(m_name.c_str());
    }

    std::string m_name;
    std::optional<std::string> m_before;
};

}  // namespace Brix::Testing
