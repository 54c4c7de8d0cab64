/*
 * Gives tests a private slapd on the loopback interface, with its own folder, configuration and
 * data. The constructor writes the files, loads the tree with slapadd while no daemon is running,
 * then starts slapd and polls its ports until they accept connections. Tools that must finish go
 * through RunToEnd, the daemon through Spawn alone, and both write to log files whose text ends up
 * in the exceptions. The process id is stored only once the daemon answers, which is what ends the
 * start attempts and tells the destructor that there is something to stop.
 */
#include "modules/platform/directory/testing/SlapdFixture.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <vector>

#include "modules/platform/directory/ToolProcess.h"

// POSIX leaves the declaration of this variable to the program.
extern char** environ;

namespace Brix::Testing
{

namespace
{

// The macro must expand to a string literal, since the file name is joined to it by literal
// concatenation.
const char* const kSchemaFile = BRIX_DIRECTORY_TEST_DATA "/directory-test.schema";
const char* const kTreeFile = BRIX_DIRECTORY_TEST_DATA "/directory-tree.ldif";

std::string ReadFile(const std::string& path)
{
    std::ifstream stream(path, std::ios::binary);
    if (!stream)
        throw std::runtime_error("CSlapdFixture: cannot read " + path);
    std::ostringstream text;
    text << stream.rdbuf();
    return text.str();
}

// The inner block closes the stream, and so writes out its buffer, before the mode is set. By
// default only the owner may read and write the file, which suits the password file among those
// written here.
void WriteFile(const std::string& path, const std::string& text, mode_t mode = 0600)
{
    {
        std::ofstream stream(path, std::ios::binary | std::ios::trunc);
        stream << text;
        if (!stream)
            throw std::runtime_error("CSlapdFixture: cannot write " + path);
    }
    std::filesystem::permissions(path, static_cast<std::filesystem::perms>(mode));
}

/// A port that was free a moment ago on the loopback interface.
uint16_t PickFreePort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        throw std::system_error(errno, std::generic_category(), "CSlapdFixture: socket");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // The port is left at zero, which lets the kernel choose a free one at bind; getsockname then
    // reads back which it was.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    {
        // Saved first because close may overwrite errno.
        const int error = errno;
        ::close(fd);
        throw std::system_error(error, std::generic_category(), "CSlapdFixture: bind");
    }
    ::close(fd);
    // The socket is closed by now, so another process can take the port before slapd binds it. The
    // constructor allows for this by trying again with a new one.
    return ntohs(address.sin_port);
}

// Probes by connecting and hanging up at once. Any failure, even to create the socket, counts as
// not ready yet, so the polling loop just asks again.
bool Accepts(uint16_t port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    const bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    ::close(fd);
    return connected;
}

/// The daemons live in /usr/sbin, which a normal user's PATH may lack.
std::string SystemTool(const std::string& name)
{
    for (const char* directory : {"/usr/sbin/", "/usr/bin/"})
        if (::access((directory + name).c_str(), X_OK) == 0)
            return directory + name;
    // The bare name has no slash, so Spawn looks it up with FindTool.
    return name;
}

/// Starts `arguments` with standard input from /dev/null and both outputs
/// appended to `logFile`. The child is sent SIGTERM when the thread that
/// started it ends, so a test program that dies leaves no daemon behind.
pid_t Spawn(const std::vector<std::string>& arguments, const std::string& logFile,
            const std::vector<std::string>& extraEnvironment = {})
{
    // Everything the child needs is made before the fork: after it only
    // async-signal-safe calls are made.
    const std::string path = arguments[0].find('/') == std::string::npos
                                 ? Brix::Common::Library::Tools::FindTool(arguments[0])
                                 : arguments[0];
    // The array holds pointers into the strings of `arguments`, which must stay alive until the
    // child has called execve. The cast is needed only because execve takes pointers to non-const
    // characters. Both arrays end with a null pointer, as execve requires.
    std::vector<char*> argv;
    for (const auto& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (char** entry = environ; entry && *entry; ++entry)
        envp.push_back(*entry);
    for (const auto& entry : extraEnvironment)
        envp.push_back(const_cast<char*>(entry.c_str()));
    envp.push_back(nullptr);
    // Read before the fork so that the child has something to compare its parent with.
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0)
        throw std::system_error(errno, std::generic_category(),
                                "CSlapdFixture: cannot start " + arguments[0]);
    if (pid == 0)
    {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        // If the parent ended before prctl took effect, the signal will never come. The child then
        // has a different parent process, notices it here and leaves by itself.
        if (::getppid() != parent)
            ::_exit(127);
        const int input = ::open("/dev/null", O_RDONLY);
        const int output = ::open(logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        // Every failure in the child ends in _exit(127), also a failed execve. Plain exit would
        // run the parent's exit handlers and flush its copied stdio buffers a second time. The
        // caller sees only an exit status, never an exception from the child.
        if (input < 0 || output < 0 || ::dup2(input, 0) < 0 || ::dup2(output, 1) < 0 || ::dup2(output, 2) < 0)
            ::_exit(127);
        ::execve(path.c_str(), argv.data(), envp.data());
        ::_exit(127);
    }
    // The caller has to wait for this process, or it remains as a zombie.
    return pid;
}

/// Runs a tool to its end; throws with its output when it fails.
void RunToEnd(const std::vector<std::string>& arguments, const std::string& logFile)
{
    const pid_t pid = Spawn(arguments, logFile);
    int status = 0;
    // A signal handled in the test program can interrupt the wait; only then is it repeated.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR)
    {
    }
    // Death by a signal counts as failure as well, and the exit status has meaning only if
    // WIFEXITED holds. The message includes the complete log, which may also hold output of
    // earlier tools that shared the file.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("CSlapdFixture: " + arguments[0] + " failed:\n" + ReadFile(logFile));
}

// Builds slapd.conf, where global settings have to come before the "database" line and the
// settings of that database after it. The optional TLS and SASL lines are global, hence their
// place at the front.
std::string SlapdConfiguration(const std::string& directory, const SlapdOptions& options)
{
    const bool secure = options.secure;
    const std::string tls = secure ? "TLSCACertificateFile " + directory + "/ca.pem\nTLSCertificateFile " +
                                         directory + "/server.pem\nTLSCertificateKeyFile " + directory +
                                         "/server.key\n"
                                   : std::string();
    const std::string sasl =
        options.saslHost.empty() ? std::string() : "sasl-host " + options.saslHost + "\n";
    // The access rules are tried in order, so the narrow one comes first: passwords serve for
    // binding only, and everything else is readable by anyone. The unlimited size limit lets a
    // search return more entries than slapd's default would allow.
    return tls + sasl +
           "include /etc/ldap/schema/core.schema\n"
           "include /etc/ldap/schema/cosine.schema\n"
           "include /etc/ldap/schema/inetorgperson.schema\n"
           "include " +
           std::string(kSchemaFile) +
           "\n"
           "pidfile " +
           directory +
           "/slapd.pid\n"
           "modulepath /usr/lib/ldap\n"
           "moduleload back_mdb\n"
           "sizelimit unlimited\n"
           "rootDSE " +
           directory +
           "/rootdse.ldif\n"
           "database mdb\n"
           "maxsize 1073741824\n"
           "suffix \"" +
           CSlapdFixture::kSuffix +
           "\"\n"
           "rootdn \"" +
           CSlapdFixture::kAdminDn +
           "\"\n"
           "rootpw " +
           CSlapdFixture::kAdminPassword +
           "\n"
           "directory " +
           directory +
           "/db\n"
           "access to attrs=userPassword by anonymous auth by * none\n"
           "access to * by * read\n";
}

}  // namespace

std::string CSlapdFixture::DefaultTree()
{
    return ReadFile(kTreeFile);
}

CSlapdFixture::CSlapdFixture(const std::string& ldif, bool secure)
    : CSlapdFixture(ldif, SlapdOptions{secure, {}, {}})
{
}

CSlapdFixture::CSlapdFixture(const std::string& ldif, const SlapdOptions& options)
{
    const bool secure = options.secure;
    const std::string base = std::filesystem::temp_directory_path().string() + "/brix-slapd-XXXXXX";
    // mkdtemp replaces the X characters in place, so it needs a writable buffer with a terminating
    // null.
    std::vector<char> name(base.begin(), base.end());
    name.push_back('\0');
    if (!::mkdtemp(name.data()))
        throw std::system_error(errno, std::generic_category(), "CSlapdFixture: mkdtemp");
    m_directory = name.data();
    // The destructor does not run for a constructor that throws, so the handler below removes the
    // folder itself. Messages that quote the log are built inside this block, while the file still
    // exists.
    try
    {
        std::filesystem::create_directory(m_directory + "/db");
        WriteFile(m_directory + "/slapd.conf", SlapdConfiguration(m_directory, options));
        // An empty "dn:" denotes the root entry. Its defaultNamingContext is what an enumerator
        // reads when it is given no search base.
        WriteFile(m_directory + "/rootdse.ldif", std::string("dn:\ndefaultNamingContext: ") + kSuffix + "\n");
        WriteFile(m_directory + "/tree.ldif", ldif);
        // Written without a line break, because `ldapmodify -y` takes the complete file as the
        // password.
        WriteFile(m_directory + "/admin.pw", kAdminPassword);
        const std::string log = m_directory + "/slapd.log";
        // Has to precede slapadd, which reads the same slapd.conf, and that already names the
        // certificate files.
        if (secure)
            MakeCertificates(log);
        RunToEnd({SystemTool("slapadd"), "-q", "-f", m_directory + "/slapd.conf", "-l",
                  m_directory + "/tree.ldif"},
                 log);
        // Up to five attempts, each with newly picked ports, in case a port is taken between
        // PickFreePort and the start of slapd.
        for (int attempt = 0; attempt < 5 && m_pid < 0; ++attempt)
        {
            m_port = PickFreePort();
            // The port must be assigned first, since GetUrl reads it. Both addresses go to slapd
            // as one argument, separated by a space.
            std::string urls = GetUrl() + "/";
            if (secure)
            {
                m_securePort = PickFreePort();
                urls += " ldaps://" + GetSecureServer() + "/";
            }
            // With a debug option, even at level 0, slapd does not detach. The process id returned
            // here therefore belongs to the daemon itself and can be waited for and signalled.
            const pid_t pid =
                Spawn({SystemTool("slapd"), "-d", "0", "-f", m_directory + "/slapd.conf", "-h", urls}, log,
                      options.environment);
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            int status = 0;
            while (std::chrono::steady_clock::now() < deadline)
            {
                // A daemon that gives up at once, for instance on a port in use, is reaped here,
                // so the next attempt starts without waiting out the 20 seconds.
                if (::waitpid(pid, &status, WNOHANG) == pid)
                    break;
                if (Accepts(m_port) && (!secure || Accepts(m_securePort)))
                {
                    m_pid = pid;
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            // Zero means that the child is still running but never answered in time, so it is
            // killed and reaped. If it was already reaped in the loop, waitpid returns -1 and
            // nothing is signalled.
            if (m_pid < 0 && ::waitpid(pid, &status, WNOHANG) == 0)
            {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, &status, 0);
            }
        }
        if (m_pid < 0)
            throw std::runtime_error("CSlapdFixture: slapd did not start:\n" + ReadFile(log));
    }
    catch (...)
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_directory, ignored);
        throw;
    }
}

CSlapdFixture::~CSlapdFixture()
{
    // Asks slapd to end and gives it ten seconds, then kills it. Either way the process has been
    // reaped before the folder it writes to is removed.
    if (m_pid > 0)
    {
        ::kill(m_pid, SIGTERM);
        int status = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // Zero means still running; any other result, including an error, ends the wait.
        while (::waitpid(m_pid, &status, WNOHANG) == 0)
        {
            if (std::chrono::steady_clock::now() > deadline)
            {
                ::kill(m_pid, SIGKILL);
                ::waitpid(m_pid, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    // The error_code form keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(m_directory, ignored);
}

std::string CSlapdFixture::GetServer() const
{
    return "127.0.0.1:" + std::to_string(m_port);
}

std::string CSlapdFixture::GetSecureServer() const
{
    return "127.0.0.1:" + std::to_string(m_securePort);
}

// Makes a small chain of trust in three steps that build on each other: a self-signed authority, a
// key and request for the server, and the server certificate signed by the authority. Clients have
// to trust ca.pem.
void CSlapdFixture::MakeCertificates(const std::string& log) const
{
    const std::string d = m_directory + "/";
    // Without "-nodes" openssl would ask for a passphrase, which cannot be answered with standard
    // input on /dev/null, and slapd needs a key it can load unattended.
    const std::vector<std::string> key{"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes"};
    std::vector<std::string> authority{"openssl", "req", "-x509"};
    authority.insert(authority.end(), key.begin(), key.end());
    authority.insert(
        authority.end(),
        {"-keyout", d + "ca.key", "-out", d + "ca.pem", "-subj", "/CN=Directory Test CA", "-days", "2",
         "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign"});
    RunToEnd(authority, log);
    std::vector<std::string> request{"openssl", "req"};
    request.insert(request.end(), key.begin(), key.end());
    request.insert(request.end(),
                   {"-keyout", d + "server.key", "-out", d + "server.csr", "-subj", "/CN=127.0.0.1"});
    RunToEnd(request, log);
    // Clients connect by numeric address, and host checks look for that in the subjectAltName as
    // an IP entry; the common name alone would not do.
    WriteFile(d + "server.ext", "subjectAltName=IP:127.0.0.1\nextendedKeyUsage=serverAuth\n");
    RunToEnd({"openssl", "x509", "-req", "-in", d + "server.csr", "-CA", d + "ca.pem", "-CAkey", d + "ca.key",
              "-CAcreateserial", "-out", d + "server.pem", "-days", "2", "-extfile", d + "server.ext"},
             log);
}

std::string CSlapdFixture::GetUrl() const
{
    return "ldap://" + GetServer();
}

void CSlapdFixture::Modify(const std::string& ldif) const
{
    RunAsAdmin("ldapmodify", ldif, false);
}

// The same tool as for Modify, but with "-a", so that records without a changetype are taken as
// new entries and not as modifications.
void CSlapdFixture::Add(const std::string& ldif) const
{
    RunAsAdmin("ldapmodify", ldif, true);
}

// Binds as the directory's administrator with the password file written by the constructor. The
// change file and its log have fixed names, so calls on one fixture must not overlap.
void CSlapdFixture::RunAsAdmin(const std::string& tool, const std::string& ldif, bool add) const
{
    const std::string file = m_directory + "/change.ldif";
    WriteFile(file, ldif);
    std::vector<std::string> arguments{
        tool, "-x", "-H", GetUrl(), "-D", kAdminDn, "-y", m_directory + "/admin.pw", "-f", file};
    if (add)
        arguments.push_back("-a");
    const std::string log = m_directory + "/change.log";
    // Spawn appends to its log, so the old one is removed to keep earlier runs out of the message
    // of a failure.
    std::filesystem::remove(log);
    RunToEnd(arguments, log);
}

}  // namespace Brix::Testing
