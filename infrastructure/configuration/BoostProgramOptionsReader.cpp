/*
 * Merges command-line arguments and a parameter file into values for named parameters. Each name
 * becomes a string option, and both sources are stored into one variables map. The command line
 * has to be stored first, because a later store does not replace a value already there. Parameters
 * are set only after both stores have succeeded, so a parse error leaves them untouched.
 */
#include "infrastructure/configuration/BoostProgramOptionsReader.h"

#include <fstream>
#include <stdexcept>
#include <utility>

#include <boost/algorithm/string/trim.hpp>
#include <boost/make_shared.hpp>
#include <boost/program_options.hpp>

namespace po = boost::program_options;

namespace Products::Common::Brix::Configuration
{

namespace
{
// Connection strings may contain '#', so a line naming this key is never cut.
const std::string kConnectionStringKey = "DatabaseConnectionString";
}  // namespace

CBoostProgramOptionsReader::CBoostProgramOptionsReader(std::string filePath,
                                                       std::vector<std::string> arguments)
    : m_filePath(std::move(filePath)), m_arguments(std::move(arguments))
{
}

void CBoostProgramOptionsReader::Read(const ConfigParameters& parameters)
{
    // Built anew for each call, since parsing the file may add unknown keys to it.
    po::options_description description;
    for (const auto& [name, parameter] : parameters)
    {
        description.add(
            boost::make_shared<po::option_description>(name.c_str(), po::value<std::string>(), name.c_str()));
    }

    po::variables_map values;
    // Unregistered arguments are kept by the parser but skipped by the store.
    po::store(po::command_line_parser(m_arguments).options(description).allow_unregistered().run(), values);

    std::ifstream file(m_filePath);
    if (file.is_open())
    {
        po::store(ParseConfigFile(file, description), values);
    }

    for (const auto& [name, parameter] : parameters)
    {
        const auto found = values.find(name);
        if (found != values.end())
        {
            parameter->SetValueFromString(found->second.as<std::string>());
        }
    }
}

po::basic_parsed_options<char> CBoostProgramOptionsReader::ParseConfigFile(
    std::istream& stream, po::options_description& description)
{
    // Keeps a pointer to the description, so the caller's object must outlive the result, and
    // options added below are visible when it is stored.
    po::parsed_options result(&description);
    std::string line;
    for (unsigned long lineNumber = 1; std::getline(stream, line); ++lineNumber)
    {
        if (line.find(kConnectionStringKey) == std::string::npos)
        {
            const auto comment = line.find('#');
            if (comment != std::string::npos)
            {
                line.erase(comment);
            }
        }
        if (line.empty())
        {
            continue;
        }
        const auto equals = line.find('=');
        if (equals == std::string::npos)
        {
            throw std::runtime_error("Bad format in stream in line " + std::to_string(lineNumber) + " .");
        }
        std::string key = boost::algorithm::trim_copy(line.substr(0, equals));
        // Only the first '=' separates: "a = b=c" gives the key "a" and the value "b=c".
        std::string value = boost::algorithm::trim_copy(line.substr(equals + 1));

        po::option parsed;
        parsed.string_key = key;
        parsed.value.push_back(value);
        // Marks a named option, not a positional one.
        parsed.position_key = -1;
        parsed.unregistered = false;
        parsed.case_insensitive = false;
        result.options.push_back(std::move(parsed));

        if (description.find_nothrow(key, false, false, false) == nullptr)
        {
            description.add(boost::make_shared<po::option_description>(
                key.c_str(), new po::untyped_value(true), key.c_str()));
        }
    }
    return result;
}

}  // namespace Products::Common::Brix::Configuration
