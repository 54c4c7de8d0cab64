#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "kernel/module/interfaces/AuditLog.h"

namespace Brix::Testing
{

/// The entries of an audit log, one text each: "<domain> <target> <action>
/// <detail>", the labels in hexadecimal, "-" for an empty target; details
/// added later are appended, a target added later replaces the "-".
class CRecordingAuditLog : public Brix::Common::Module::IAuditLog
{
public:
    void AddLog(TextId domain, const std::string& target, TextId action, const std::string& detail) override;
    void AddLog(TextId domain, const std::string& target, TextId action,
                const std::ostringstream& detail) override;
    void AddLog(TextId domain, const std::string& target, TextId action, const std::string& detail,
                const std::string& user) override;
    void AddTargetToLastLog(const std::string& target) override;
    void AddTargetToLastLog(const UuidBytes& target) override;
    void AddDetailToLastLog(const std::string& detail) override;
    void AddDetailToLastLog(const std::ostringstream& detail) override;
    void AddOccurredToLastLog(const UtcTime&) override {}
    void AddChangeIdToLastLog(const std::string&) override {}
    void AddChangeIdToLastLog(const UuidBytes&) override {}
    void AddUserToLastLog(const std::string&) override {}
    void SetLogFailuresOnly() override {}

    /// An entry that AddLog opens without a last entry to change throws, as
    /// the server's audit log does.
    std::string& Last(const char* operation);

    std::vector<std::string> entries;
};

}  // namespace Brix::Testing
