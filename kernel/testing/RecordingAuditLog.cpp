/*
 * Turns audit calls into plain strings that a test can compare. Each AddLog overload formats its
 * arguments through EntryText and appends one entry; the AddTarget and AddDetail calls then edit
 * the newest entry in place, so they must follow the AddLog they belong to.
 */
#include "kernel/testing/RecordingAuditLog.h"

#include <algorithm>
#include <boost/uuid/uuid.hpp>
#include <boost/uuid/uuid_io.hpp>
#include <stdexcept>

namespace Brix::Testing
{

namespace
{

// For domain 16, no target, action 255 and detail "x" the text is "0x10 - 0xff x"; std::hex stays
// in force for both numbers.
std::string EntryText(std::uint64_t domain, const std::string& target, std::uint64_t action,
                      const std::string& detail)
{
    std::ostringstream entry;
    entry << std::hex << "0x" << domain << " " << (target.empty() ? "-" : target) << " 0x" << action << " "
          << detail;
    return entry.str();
}

}  // namespace

void CRecordingAuditLog::AddLog(TextId domain, const std::string& target, TextId action,
                                const std::string& detail)
{
    entries.push_back(EntryText(domain, target, action, detail));
}

void CRecordingAuditLog::AddLog(TextId domain, const std::string& target, TextId action,
                                const std::ostringstream& detail)
{
    // The stream overloads add a closing ")" to the text, which the string overloads do not.
    entries.push_back(EntryText(domain, target, action, detail.str() + ")"));
}

// The user is left out of the entry, so the text equals that of the overload without a user.
void CRecordingAuditLog::AddLog(TextId domain, const std::string& target, TextId action,
                                const std::string& detail, const std::string&)
{
    entries.push_back(EntryText(domain, target, action, detail));
}

// The operation name goes into the exception text, so a failing test shows which call came without
// an entry.
std::string& CRecordingAuditLog::Last(const char* operation)
{
    if (entries.empty())
        throw std::runtime_error(std::string(operation) + ": There is no last log");
    return entries.back();
}

void CRecordingAuditLog::AddTargetToLastLog(const std::string& target)
{
    auto& entry = Last("AddTargetToLastLog");
    // The spaces are part of the search, so a hyphen inside a word is not taken for the
    // placeholder: "0x10 - 0xff x" with target "abc" becomes "0x10 abc 0xff x". Without a match
    // the entry stays as it is.
    const auto first = entry.find(" - ");
    if (first != std::string::npos)
        entry.replace(first, 3, " " + target + " ");
}

void CRecordingAuditLog::AddTargetToLastLog(const UuidBytes& target)
{
    boost::uuids::uuid uuid{};
    std::copy(target.begin(), target.end(), uuid.begin());
    AddTargetToLastLog(boost::uuids::to_string(uuid));
}

void CRecordingAuditLog::AddDetailToLastLog(const std::string& detail)
{
    Last("AddDetailToLastLog") += detail;
}

void CRecordingAuditLog::AddDetailToLastLog(const std::ostringstream& detail)
{
    Last("AddDetailToLastLog") += detail.str() + ")";
}

}  // namespace Brix::Testing
