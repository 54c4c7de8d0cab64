#pragma once

#include <functional>
#include <string>
#include <vector>

#include "database/hierarchy/testing/VisibilityFixture.h"

class otl_connect;

namespace Brix::Testing
{

/// "rwx" with "-" for each right not held.
std::string RightsFlags(bool read, bool use, bool write);

/// The rows of tbl_objects_acl, one sorted line each: "<user> <object>
/// id=<object id> type=<object type> group=<group>/<group id>
/// hierarchy=<start>,<end> <flags>", every uuid named by the fixture.
std::vector<std::string> ReadAclLines(otl_connect& connection, const CVisibilityFixture& fixture);

/// The lines ReadAclLines must give for the fixture's expected access list
/// rows that `keep` keeps, sorted.
std::vector<std::string> ExpectedAclLines(const CVisibilityFixture& fixture,
                                          const std::function<bool(const CVisibilityFixture::Rights&)>& keep);

/// Empty when both sorted lists hold the same lines; otherwise one line per
/// difference, "missing: ..." for an expected line not found and
/// "unexpected: ..." for a line not expected.
std::string LineDifferences(const std::vector<std::string>& actual, const std::vector<std::string>& expected);

}  // namespace Brix::Testing
