/*
 * Compares the text of one procedure call with the parameters that a script declares.
 * SqlServerCallFaults cuts the call into a name and bind types, finds the procedure through
 * SqlServerCreates and pairs binds with parameters by position, where DeclaredType and Takes judge
 * each pair. A call of another form, or a procedure not created exactly once, ends the check with
 * a single fault, as there is nothing to pair; faults after that are collected.
 */
#include "database/testing/SqlServerCallCheck.h"

#include <algorithm>
#include <cctype>
#include <regex>

#include "database/testing/SqlServerScriptCheck.h"

namespace Brix::Testing
{
namespace
{

std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The declared type of a parameter ("@_name nvarchar(1024) = NULL"), lower case.
std::string DeclaredType(const std::string& parameter)
{
    // The type is the text between the first and second blank, here "nvarchar(1024)". This relies
    // on the single blanks that SqlServerCreates leaves in a parameter. Without a blank the type
    // is empty, which fits no bind.
    const auto name = parameter.find(' ');
    if (name == std::string::npos)
        return {};
    std::string rest = parameter.substr(name + 1);
    const auto end = rest.find(' ');
    return Lower(end == std::string::npos ? rest : rest.substr(0, end));
}

// Whether a parameter declared as `declared` takes a value bound as `bound`.
bool Takes(const std::string& declared, const std::string& bound)
{
    static const std::regex character(R"(char\[(\d+)\])");
    std::smatch size;
    if (std::regex_match(bound, size, character))
    {
        // A char[N] bind holds N - 1 characters and the terminator, so it
        // also fills a fixed-width text of N - 1 characters exactly.
        const std::string fixed = std::to_string(std::stoi(size[1].str()) - 1);
        // The sizes must agree exactly, not just suffice: char[37] fits nvarchar(37), varchar(37),
        // nchar(36) and char(36), but not nvarchar(40).
        return declared == "nvarchar(" + size[1].str() + ")" ||
               declared == "varchar(" + size[1].str() + ")" || declared == "nchar(" + fixed + ")" ||
               declared == "char(" + fixed + ")";
    }
    static const std::regex fixedBinary(R"(raw\[(\d+)\])");
    if (std::regex_match(bound, size, fixedBinary))
        return declared == "binary(" + size[1].str() + ")";
    if (bound == "raw" || bound == "raw_long")
        return declared == "varbinary(max)";
    if (bound == "timestamp")
        return declared == "datetime" || declared == "datetime2";
    // Other binds must equal the declared type letter for letter, so an int bind does not fit a
    // bigint parameter.
    return declared == bound;
}

}  // namespace

std::vector<std::string> SqlServerCallFaults(const std::string& script, const std::string& call)
{
    static const std::regex form(R"(EXEC dbo\.(\w+) ?(.*);)");
    std::smatch parts;
    // The whole text must match, closing semicolon included. The blank after the name is optional,
    // so "EXEC dbo.name;" passes with an empty bind list.
    if (!std::regex_match(call, parts, form))
        return {"not a procedure call: " + call};
    const std::string name = parts[1].str();
    const std::string binds = parts[2].str();

    std::vector<std::string> bound;
    // Keeps just the type between the angle brackets: ":a<int>,:b<raw[16]>" gives "int" and
    // "raw[16]". The bind names are dropped, so position alone links a bind to its parameter.
    static const std::regex placeholder(R"(:\w+<([^>]+)>)");
    for (std::sregex_iterator it(binds.begin(), binds.end(), placeholder), end; it != end; ++it)
        bound.push_back((*it)[1].str());

    std::vector<CSqlServerCreate> found;
    for (const CSqlServerCreate& create : SqlServerCreates(script))
        if (create.kind == "PROCEDURE" && create.name == name)
            found.push_back(create);
    if (found.size() != 1)
        return {name + ": created " + std::to_string(found.size()) + " times"};

    std::vector<std::string> faults;
    const auto& parameters = found.front().parameters;
    if (parameters.size() != bound.size())
        faults.push_back(name + ": " + std::to_string(parameters.size()) + " parameters, " +
                         std::to_string(bound.size()) + " bound");
    // Runs to the end of the shorter list, so that after a wrong count the pairs that do exist are
    // still compared and neither list is read past its end.
    for (std::size_t i = 0; i < std::min(parameters.size(), bound.size()); ++i)
        if (!Takes(DeclaredType(parameters[i]), bound[i]))
            faults.push_back(name + ": parameter " + std::to_string(i + 1) + " (" + parameters[i] +
                             ") takes no " + bound[i]);
    return faults;
}

}  // namespace Brix::Testing
