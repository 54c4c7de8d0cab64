#pragma once

#include <string>
#include <vector>

namespace Brix::Testing
{

/// Lines logged under the trace scopes Common, Service, Scheduler, Symbols, gRPC and Etl (or, for
/// CaptureScopes::Database, Database and Reports) while the object lives. A test program that links it
/// gets the trace log set up once, in a folder of its own, with every level written.
class CLogCapture
{
public:
    enum class CaptureScopes
    {
        Default,
        Database,
    };

    explicit CLogCapture(CaptureScopes scopes = CaptureScopes::Default);
    ~CLogCapture();
    std::vector<std::string> Lines() const;
    bool Contains(const std::string& text) const;
    int Count(const std::string& text) const;

private:
    CaptureScopes m_scopes;
};

}  // namespace Brix::Testing
