/*
 * Reads a JSON file of dynamic-group test cases into plain structs and rejects input that
 * contradicts itself. Templates are read first, then groups, then rows, because groups and the key
 * lists in rows name templates and are checked against those already in the fixture. A row
 * combines computer reports, template changes and expected members. Parsing stops at the first
 * error, which reaches the caller as a runtime_error that starts with the file's path.
 */
#include "database/groups/testing/DGAgreementFixture.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <stdexcept>

namespace Brix::Testing
{

namespace
{

using Json = nlohmann::json;

std::vector<DGAgreementKey> ReadKeys(const Json& keys, const DGAgreementFixture& fixture)
{
    std::vector<DGAgreementKey> result;
    for (const Json& key : keys)
    {
        // Each key is an array of name and version, such as ["a", 3]. Only the name is checked, so
        // a report may carry a version other than the template's own.
        DGAgreementKey read{key.at(0).get<std::string>(), key.at(1).get<std::int64_t>()};
        // Called only for its exception: an unknown name ends the read here.
        fixture.Template(read.templateName);
        result.push_back(std::move(read));
    }
    return result;
}

std::vector<DGAgreementReport> ReadReports(const Json& row, const char* field,
                                           const DGAgreementFixture& fixture)
{
    std::vector<DGAgreementReport> reports;
    // An absent field means no reports, so a row may leave out either list.
    if (!row.contains(field))
        return reports;
    for (const Json& computer : row.at(field))
    {
        DGAgreementReport report;
        report.computerId = computer.at("id").get<std::int32_t>();
        report.group = computer.value("group", "");
        // JSON object keys are text, so "12" becomes the number 12.
        for (const auto& [symbol, value] : computer.at("symbols").items())
            report.symbols.emplace(std::stoi(symbol), value.get<std::string>());
        report.reported = ReadKeys(computer.at("reported"), fixture);
        reports.push_back(std::move(report));
    }
    return reports;
}

DGAgreementRow ReadRow(const Json& row, const DGAgreementFixture& fixture)
{
    DGAgreementRow read;
    read.name = row.at("name").get<std::string>();
    read.utc = row.at("utc").get<std::string>();
    read.local = row.at("local").get<std::string>();
    read.computers = ReadReports(row, "computers", fixture);
    read.pending = ReadReports(row, "pending", fixture);
    // Each row starts from its own copy, so its changes don't carry over to other rows.
    read.currentTemplates = fixture.templates;
    if (row.contains("templateChanges"))
        for (const Json& change : row.at("templateChanges"))
        {
            DGAgreementTemplateChange readChange{change.at("template").get<std::string>(),
                                                 change.at("version").get<std::int64_t>(),
                                                 change.at("filter").get<std::string>()};
            // Changes apply in file order, so the last one for a template wins; uuid, time filter
            // and parent group stay as they were.
            for (DGAgreementTemplate& current : read.currentTemplates)
                if (current.name == readChange.templateName)
                {
                    current.version = readChange.version;
                    current.filter = readChange.filter;
                }
            read.templateChanges.push_back(std::move(readChange));
        }
    for (const Json& expected : row.at("expected"))
    {
        DGAgreementExpectation expectation;
        expectation.group = expected.value("group", "");
        if (expected.contains("keys"))
            expectation.keys = ReadKeys(expected.at("keys"), fixture);
        // Exactly one of the two must be given: both sides are true when neither is, and both
        // false when both are. An empty key list still counts as given.
        if (expectation.group.empty() == !expectation.keys.has_value())
            throw std::runtime_error("an expectation names a group or a key list");
        expectation.members = expected.at("members").get<std::vector<std::int32_t>>();
        read.expected.push_back(std::move(expectation));
    }
    return read;
}

}  // namespace

// Linear search by exact name; the returned reference points into `templates` and lasts only while
// that vector is unchanged.
const DGAgreementTemplate& DGAgreementFixture::Template(const std::string& name) const
{
    for (const DGAgreementTemplate& entry : templates)
        if (entry.name == name)
            return entry;
    throw std::out_of_range("no template named " + name);
}

DGAgreementFixture ReadDGAgreementFixture()
{
    return ReadDGAgreementFixture(BRIX_DG_AGREEMENT_FIXTURE_FILE);
}

DGAgreementFixture ReadDGAgreementFixture(const std::string& path)
{
    std::ifstream file(path);
    if (!file)
        throw std::runtime_error("cannot open " + path);
    // The open failure above stays outside this block because its message already holds the path.
    try
    {
        const Json document = Json::parse(file);
        DGAgreementFixture fixture;
        for (const auto& [name, entry] : document.at("templates").items())
            fixture.templates.push_back(
                {name, entry.at("uuid").get<std::string>(), entry.at("version").get<std::int64_t>(),
                 entry.at("filter").get<std::string>(), entry.at("timeFilter").get<std::string>(),
                 entry.at("parentGroup").get<std::string>()});
        for (const Json& group : document.at("groups"))
        {
            DGAgreementGroup read{group.at("uuid").get<std::string>(), group.at("name").get<std::string>(),
                                  group.at("parent").get<std::string>(), group.value("template", "")};
            // A group without a template is allowed; a named one must exist.
            if (!read.templateName.empty())
                fixture.Template(read.templateName);
            fixture.groups.push_back(std::move(read));
        }
        for (const Json& row : document.at("rows"))
            fixture.rows.push_back(ReadRow(row, fixture));
        return fixture;
    }
    catch (const std::exception& error)
    {
        throw std::runtime_error(path + ": " + error.what());
    }
}

}  // namespace Brix::Testing
