#pragma once

#include <string>
#include <vector>

namespace Brix::Testing
{

/// Lines logged under the trace scopes Common, Service, Scheduler, Symbols,
/// gRPC, Replication, Etl, Authentication, ServerSecurity, Users, Groupeval and StaticGroups
/// while the object lives. A test
/// program that links it gets the trace log set up once, in a folder of its
/// own, with every level written.
class CLogCapture
{
public:
    CLogCapture();
    ~CLogCapture();
    std::vector<std::string> Lines() const;
    bool Contains(const std::string& text) const;
    int Count(const std::string& text) const;
};

}  // namespace Brix::Testing
