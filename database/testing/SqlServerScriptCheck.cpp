/*
 * Reads a SQL Server script as plain text and reports what breaks its form or differs from the
 * expected objects. SqlServerBatches cuts the script, and both SqlServerCreates and
 * SqlServerFormFaults search the batches with the same CreatePattern, so they agree on what counts
 * as a CREATE. SqlServerObjectFaults compares the parsed creates with the caller's list. Parameter
 * texts pass through Collapse on both sides, so line breaks and indentation do not affect that
 * comparison.
 */
#include "database/testing/SqlServerScriptCheck.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <regex>
#include <sstream>

#include "database/setup/ScriptRunner.h"
#include "database/setup/SqlServerStreamTokenizer.h"

namespace Brix::Testing
{

namespace
{

std::string Trim(const std::string& text)
{
    // A text of blanks alone has no first character to keep and gives an empty text; past that
    // check both positions are valid.
    const auto first = text.find_first_not_of(" \t\n");
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\n");
    return text.substr(first, last - first + 1);
}

std::string Upper(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

// Turns each run of blanks, tabs and newlines into one blank and drops the runs at both ends. A
// run is only noted in `blank` and written before the next visible character, so a trailing run is
// never written, and a leading one is not noted because `out` is still empty: "  @a \n int " gives
// "@a int".
std::string Collapse(const std::string& text)
{
    std::string out;
    bool blank = false;
    for (char c : text)
    {
        if (c == ' ' || c == '\t' || c == '\n')
        {
            blank = !out.empty();
            continue;
        }
        if (blank)
            out += ' ';
        blank = false;
        out += c;
    }
    return out;
}

// Splits a parameter list at the commas outside parentheses.
std::vector<std::string> SplitParameters(const std::string& list)
{
    std::vector<std::string> parameters;
    std::string current;
    // Counts the open parentheses, so that "@a decimal(10,2), @b int" splits at its second comma
    // only.
    int depth = 0;
    for (char c : list)
    {
        if (c == '(')
            ++depth;
        else if (c == ')')
            --depth;
        if (c == ',' && depth == 0)
        {
            parameters.push_back(Collapse(current));
            current.clear();
        }
        else
            current += c;
    }
    // No comma follows the last parameter, so it is added here. A blank list adds nothing, which
    // leaves a routine without parameters an empty vector.
    if (!Collapse(current).empty())
        parameters.push_back(Collapse(current));
    return parameters;
}

// The CREATE statements of a routine or view in one batch: the keyword at the
// start of a line, then the object name, bracketed or bare, with or without
// its schema.
const std::regex& CreatePattern()
{
    // Callers read the groups by number: 2 is the kind, 4 the schema with its brackets if written,
    // 5 the bare name. "CREATE PROC [dbo].[Load]" gives PROC, [dbo] and Load. A group added or
    // removed here shifts the numbers used in SqlServerCreates and SqlServerFormFaults.
    static const std::regex pattern(
        R"((^|\n)[ \t]*CREATE[ \t]+(PROCEDURE|PROC|FUNCTION|VIEW)[ \t]+((\[?\w+\]?)\.)?\[?(\w+)\]?)",
        std::regex::icase);
    return pattern;
}

}  // namespace

std::vector<std::string> SqlServerBatches(const std::string& script)
{
    Brix::Setup::Common::Database::Framework::SQLServer::CSqlServerStreamTokenizer tokenizer;
    std::istringstream in(script);
    std::vector<std::string> batches;
    std::string batch;
    while (tokenizer.GetNextStatement(in, batch))
        batches.push_back(batch);
    return batches;
}

std::vector<CSqlServerCreate> SqlServerCreates(const std::string& script)
{
    std::vector<CSqlServerCreate> creates;
    for (const auto& batch : SqlServerBatches(script))
    {
        for (std::sregex_iterator it(batch.begin(), batch.end(), CreatePattern()), end; it != end; ++it)
        {
            const std::smatch& match = *it;
            CSqlServerCreate create;
            // Both spellings become one kind, so that a caller such as SqlServerCallFaults needs
            // to compare with "PROCEDURE" only.
            create.kind = Upper(match[2].str()) == "PROC" ? "PROCEDURE" : Upper(match[2].str());
            create.name = match[5].str();
            if (create.kind != "VIEW")
            {
                // The parameters run up to the header's end: RETURNS of a
                // function, WITH or AS of a procedure, each on a line of its own.
                const std::size_t from = static_cast<std::size_t>(match.position(0) + match.length(0));
                // The keyword must open a line, so the AS in a line "@a AS int" does not end the
                // header. Without a match, the rest of the batch is taken as the list.
                static const std::regex headerEnd(R"(\n[ \t]*(RETURNS|WITH|AS)\b)", std::regex::icase);
                std::smatch endMatch;
                const std::string rest = batch.substr(from);
                std::string list = std::regex_search(rest, endMatch, headerEnd)
                                       ? rest.substr(0, endMatch.position(0))
                                       : rest;
                list = Trim(list);
                // The outer parentheses must go before the split: within them each comma stands at
                // depth 1, and "(@a int, @b int)" would stay a single parameter.
                if (list.size() >= 2 && list.front() == '(' && list.back() == ')')
                    list = list.substr(1, list.size() - 2);
                create.parameters = SplitParameters(list);
            }
            creates.push_back(create);
        }
    }
    return creates;
}

std::vector<std::string> SqlServerFormFaults(const std::string& script)
{
    std::vector<std::string> faults;
    std::istringstream in(script);
    int number = 0;
    for (std::string line; std::getline(in, line);)
    {
        ++number;
        // Trimming and upper-casing finds a line meant as a separator, such as " go", and the
        // second test lets only the exact spelling pass.
        if (Upper(Trim(line)) == "GO" && line != "GO")
            faults.push_back("line " + std::to_string(number) + ": separator written as \"" + line + "\"");
        if (std::regex_search(line, std::regex(R"(^\s*USE\s)", std::regex::icase)))
            faults.push_back("line " + std::to_string(number) + ": USE statement");
    }
    if (script.find(Brix::Setup::Common::Database::Framework::kDefaultDatabaseName) != std::string::npos)
        faults.push_back("the script names the default database");
    if (!script.ends_with("\nGO\n\n"))
        faults.push_back("the script does not end with a GO line and one empty line");
    for (const auto& batch : SqlServerBatches(script))
    {
        const auto count = std::distance(std::sregex_iterator(batch.begin(), batch.end(), CreatePattern()),
                                         std::sregex_iterator());
        // A batch without a routine or view, such as one that inserts rows, is not bound by the
        // rules below.
        if (count == 0)
            continue;
        std::smatch first;
        std::regex_search(batch, first, CreatePattern());
        const std::string head = Trim(batch.substr(0, static_cast<std::size_t>(first.position(0))));
        // Only comments may stand before the CREATE of an object's batch.
        std::istringstream lines(head);
        bool onlyComments = true;
        bool inBlock = false;
        for (std::string text; std::getline(lines, text);)
        {
            const std::string t = Trim(text);
            if (t.empty())
                continue;
            if (inBlock || t.starts_with("/*"))
            {
                inBlock = t.find("*/") == std::string::npos;
                continue;
            }
            if (!t.starts_with("--"))
                onlyComments = false;
        }
        const std::string name = first[5].str();
        if (count > 1)
            faults.push_back(name + ": the batch holds more than one CREATE");
        if (!onlyComments)
            faults.push_back(name + ": a statement stands before the CREATE in its batch");
        // Group 4 is unmatched when the CREATE names no schema, and such an object passes. A named
        // schema must be dbo, in either case, bare or bracketed.
        if (first[4].matched && Upper(first[4].str()) != "DBO" && Upper(first[4].str()) != "[DBO]")
            faults.push_back(name + ": created outside schema dbo");
    }
    return faults;
}

std::vector<std::string> SqlServerObjectFaults(const std::string& script,
                                               const std::vector<CSqlServerObject>& expected)
{
    // Keys are in upper case so that the lookup ignores case, and a multimap keeps repeated
    // creates of one name countable.
    std::multimap<std::string, CSqlServerCreate> byName;
    for (auto& create : SqlServerCreates(script))
        byName.emplace(Upper(create.name), create);
    std::vector<std::string> faults;
    for (const auto& object : expected)
    {
        const auto count = byName.count(Upper(object.name));
        if (count == 0)
        {
            faults.push_back(object.name + ": not created");
            // The find below would return the end iterator for a missing name, which must not be
            // dereferenced.
            continue;
        }
        if (count > 1)
            faults.push_back(object.name + ": created " + std::to_string(count) + " times");
        const auto& found = byName.find(Upper(object.name))->second;
        std::vector<std::string> want;
        for (const auto& p : object.parameters)
            want.push_back(Collapse(p));
        // The lists must agree in number, order, letter case and default values. The found
        // parameters were already collapsed by SplitParameters.
        if (found.parameters != want)
        {
            std::string text;
            for (const auto& p : found.parameters)
                text += (text.empty() ? "" : ", ") + p;
            faults.push_back(object.name + ": parameters are (" + text + ")");
        }
    }
    return faults;
}

}  // namespace Brix::Testing
