/*
 * Makes the test certificates by running a shell script into a fresh temporary directory on first
 * use, and hands out the files' contents. The directory lives until the program ends.
 */
#include "infrastructure/net/testing/TestCertificates.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace Brix::Testing
{
namespace
{
struct Directory
{
    std::string path;
    Directory()
    {
        char pattern[] = "/tmp/brix-tls-certs-XXXXXX";
        // mkdtemp replaces the X characters in place, so the pattern must be a writable array.
        if (!mkdtemp(pattern))
            throw std::runtime_error("cannot create a temporary directory");
        path = pattern;
        const std::string command = std::string("sh '") + BRIX_MAKE_CERTS + "' '" + path + "'";
        if (system(command.c_str()) != 0)
            throw std::runtime_error("making the test certificates failed: " + command);
    }
    ~Directory()
    {
        // Taking an error code keeps remove_all from reporting a failure by exception, which would
        // end the program inside a destructor.
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};
}  // namespace

const std::string& CertificateDirectory()
{
    static Directory directory;
    return directory.path;
}

std::string ReadCertificateFile(const std::string& name)
{
    std::ifstream file(CertificateDirectory() + "/" + name, std::ios::binary);
    if (!file)
        throw std::runtime_error("missing test file " + name);
    std::stringstream content;
    content << file.rdbuf();
    return content.str();
}
}  // namespace Brix::Testing
