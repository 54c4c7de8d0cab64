#pragma once

#include <istream>
#include <string>
#include <vector>

#include "infrastructure/configuration/ConfigurationReader.h"

namespace boost::program_options
{
class options_description;
template <class charT>
class basic_parsed_options;
}  // namespace boost::program_options

namespace Products::Common::Brix::Configuration
{

/// Reads parameters from a command-line argument list and from a parameter
/// file of "key = value" lines. A value given on the command line wins over
/// the file. Only the names of the parameters handed to `Read` are known;
/// other keys are accepted and ignored.
///
/// File rules: a line ends at its first '#' unless it holds the text
/// "DatabaseConnectionString" anywhere (so connection strings may contain
/// '#'); an empty line is skipped (nothing is trimmed before that test); every
/// other line needs a '=' ("Bad format in stream in line <n> ." otherwise, n
/// counting every line from 1); key and value are trimmed of white space.
/// A file that cannot be opened is not an error.
class CBoostProgramOptionsReader : public IConfigurationReader
{
public:
    /// `arguments` are the command-line arguments without the program name.
    CBoostProgramOptionsReader(std::string filePath, std::vector<std::string> arguments);

    /// Parses both sources, then passes each given value to its parameter's
    /// `SetValueFromString`, in name order. No parameter is set when either
    /// source fails to parse. The option library's errors (multiple
    /// occurrences, malformed command line) and the parameters' errors reach
    /// the caller unchanged.
    void Read(const ConfigParameters& parameters) override;
    void Read(const Configuration& configuration) { Read(configuration.GetParameters()); }

    /// Parses a parameter file stream into the option library's parsed form
    /// (no option prefix). Keys that `description` does not know are added to
    /// it as value-less options so that storing accepts and ignores them.
    static boost::program_options::basic_parsed_options<char> ParseConfigFile(
        std::istream& stream, boost::program_options::options_description& description);

private:
    std::string m_filePath;
    std::vector<std::string> m_arguments;
};

}  // namespace Products::Common::Brix::Configuration
