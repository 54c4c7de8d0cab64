#pragma once

// Checks of a Microsoft SQL Server script as text: no SQL Server runs here,
// so the form that the set-up's batch cutting and the engine rely on and the
// objects that the script creates are read from the text itself.

#include <string>
#include <vector>

namespace Brix::Testing
{

/// One CREATE statement of a script: the object kind ("PROCEDURE",
/// "FUNCTION" or "VIEW"), its name without schema and brackets, and its
/// parameters in order, each as written ("@_uuid binary(16)").
struct CSqlServerCreate
{
    std::string kind;
    std::string name;
    std::vector<std::string> parameters;
};

/// An object that a script must create, with its parameters in order as
/// above; a view has none.
struct CSqlServerObject
{
    std::string name;
    std::vector<std::string> parameters;
};

/// The batches of the script, cut by the set-up's SQL Server tokenizer.
std::vector<std::string> SqlServerBatches(const std::string& script);

/// Every CREATE PROCEDURE, FUNCTION and VIEW of the script, in script order.
std::vector<CSqlServerCreate> SqlServerCreates(const std::string& script);

/// What breaks the script's form, one text per fault; empty when none does:
/// a separator line that is not exactly "GO", a batch that holds a CREATE of
/// a routine or view beside another statement's CREATE, an object outside
/// schema dbo, the installation's default database name or a USE statement,
/// and an ending other than a "GO" line followed by one empty line.
std::vector<std::string> SqlServerFormFaults(const std::string& script);

/// What the script gets wrong about the expected objects, one text per
/// fault; empty when each is created exactly once with its parameters in
/// their order.
std::vector<std::string> SqlServerObjectFaults(const std::string& script,
                                               const std::vector<CSqlServerObject>& expected);

}  // namespace Brix::Testing
