// The start-time export of a ready agent certificate, in a test kernel on the
// test database. The reports module is not part of the kernel: a responder
// of the test answers the two certificate reports from the stored records.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/date_time/posix_time/posix_time.hpp>
#include <boost/uuid/string_generator.hpp>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>

#include "database/interfaces/DatabaseResource.h"
#include "database/security/SecurityManagementMapper.h"
#include "kernel/module/CommonModule.h"
#include "kernel/module/MessageProcessor.h"
#include "kernel/module/UtcTime.h"
#include "kernel/testing/LogCapture.h"
#include "kernel/testing/TempDirectory.h"
#include "kernel/testing/WaitUntil.h"
#include "messages/catalogue/Reports.h"
#include "messages/catalogue/Security.h"
#include "pki/certauthority/CertificationAuthorityManager.h"
#include "security/ServerSecurityModule.h"
#include "security/testing/SecurityKernel.h"
#include "security/tests/CertificateReportResponder.h"
#include "security/tests/TestCertificateFactory.h"

namespace
{

namespace pt = boost::posix_time;
namespace fs = std::filesystem;
namespace Msg = Brix::Common::Message;
namespace CA = Brix::Common::Library::CertificationAuthority;
using Brix::Testing::CSecurityKernel;
using Brix::Testing::CTestCertificateFactory;
using Brix::Testing::WaitUntil;
using MessagePtr = std::shared_ptr<Brix::Common::Kernel::IMessage>;

// Start sets this variable before the kernel comes up, because the export reads its target
// directory at start; a later change would come too late for it.
constexpr const char* kVariable = "QUOR_EXPORT_SA_AGENT_CERT";
constexpr const char* kSystemUser = "00000000-0000-0000-7002-000000000001";
// Passed to Store as the kind of a peer certificate. The first test stores one otherwise usable
// record as kServer to show that the kind alone excludes it.
constexpr std::int32_t kAgent = 1;
constexpr std::int32_t kServer = 3;

// Answers the certificate reports once the test opened the gate: the export
// asks for them right at start, before the test has stored its records.
class CReportResponder : public Brix::Common::Module::CCommonModule,
                         public Brix::Common::Module::IMessageProcessor
{
public:
    explicit CReportResponder(std::string connectionString) : m_connectionString(std::move(connectionString))
    {
    }
    // Opens the gate before stopping: a ProcessMessage call may still be waiting, and that wait
    // has no timeout, so a stop that waits for the call to end would hang. Stopping here rather
    // than in a base class keeps the mutex, the condition and the ProcessMessage override alive
    // while a message is still being handled.
    ~CReportResponder() override
    {
        Open();
        Stop(true);
    }
    std::string GetName() const override { return "CReportResponder"; }

    // Blocks until Open, then answers from the records as they are at that moment, not as they
    // were when the request arrived. That is what lets a test start the kernel first and fill the
    // database afterwards.
    void ProcessMessage(const MessagePtr& message) override
    {
        std::unique_lock lock(m_mutex);
        // The predicate covers both a spurious wake-up and an Open that came before the wait. Once
        // the gate is open, later requests pass straight through.
        m_opened.wait(lock, [&] { return m_open; });
        // Counted before the answer goes out, so a test that has seen the export act on an answer
        // finds that request already in Answered.
        ++m_answered;
        // Released before the database is read and the answer sent, so neither Open nor Answered
        // has to wait for that work.
        lock.unlock();
        SendMessage(Brix::Testing::AnswerCertificateReport(m_connectionString, message));
    }
    // The gate opens once and is never closed again. A repeated call changes nothing, which
    // matters because the destructor calls it after a test already has.
    void Open()
    {
        std::lock_guard lock(m_mutex);
        m_open = true;
        m_opened.notify_all();
    }
    int Answered()
    {
        std::lock_guard lock(m_mutex);
        return m_answered;
    }

protected:
    void OnInitialize(const Brix::Common::Kernel::CResourceCollectionPtr&) override
    {
        // The pointer's empty deleter makes it non-owning. The fixture already owns this object
        // through a shared_ptr, so a normal deleter would destroy it twice; in return, the object
        // has to be stopped before it goes away.
        SubscribeWithProcessor({Msg::Reports::CGenerateReportRequest::GetClassType()},
                               std::shared_ptr<IMessageProcessor>(this, [](auto*) {}));
    }

private:
    std::string m_connectionString;
    std::mutex m_mutex;
    std::condition_variable m_opened;
    // Guarded by m_mutex, like m_answered: the test changes or reads them while a message may be
    // in progress on another thread.
    bool m_open = false;
    int m_answered = 0;
};

// A file that cannot be opened gives an empty string instead of an error, so a comparison with
// expected content fails as an ordinary expectation.
std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

// Replaces existing content. The temporary stream closes at the end of the statement, so the bytes
// are in the file before the caller goes on to change its permissions.
void WriteFile(const fs::path& path, const std::string& content)
{
    std::ofstream(path, std::ios::binary) << content;
}

// Copies by range, so zero bytes inside the binary certificate are kept and the result can be
// compared with what ReadFile returns.
std::string Text(const std::vector<unsigned char>& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

// The command's exit status and its standard output.
int RunCommand(const std::string& command, std::string& output)
{
    output.clear();
    // Standard error is merged into the pipe, so the tool's own complaint appears in the text
    // printed with a failed assertion.
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr)
        return -1;
    char buffer[512];
    while (std::fgets(buffer, sizeof(buffer), pipe) != nullptr)
        output += buffer;
    // This is the wait status of the shell, not the bare exit code: on Linux an exit code of 1
    // arrives as 256. Callers therefore compare with 0 only.
    return ::pclose(pipe);
}

unsigned Mode(const fs::path& path)
{
    struct stat status
    {
    };
    ::stat(path.c_str(), &status);
    // The mask drops the file type and keeps the permission, set-id and sticky bits: 0100600
    // becomes 0600. If stat fails, the zero-initialised structure gives 0, which does not match
    // the expected 0600.
    return status.st_mode & 07777;
}

// A test calls Start first, stores its records next and opens the responder's gate last. The seed
// data and the server certificate are prepared in SetUp, because the export begins as soon as the
// kernel starts.
class ServerAssistedExportTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const auto now = pt::second_clock::universal_time();
        m_manager = CA::CreateCertificationAuthorityManager();
        CTestCertificateFactory factory(*m_manager);
        // Begins 48 hours back so that the peer certificates, which begin one or two hours back,
        // lie inside the authority's own validity.
        m_authority = factory.MakeAuthority("Export Test Authority", now - pt::hours(48),
                                            now + pt::hours(24 * 365 * 20));
        m_serverCertificate =
            factory.MakePeer(m_authority, "export test server", {"localhost"}, now - pt::hours(1),
                             now + pt::hours(24 * 365), "server pass phrase");
        Brix::Testing::WriteServerCertificate(m_kernel.ConnectionString(), m_serverCertificate);

        // The export at start acts as the built-in system user, which an
        // installation knows as an administrator.
        const auto system = boost::uuids::string_generator()(kSystemUser);
        // Calling at throws when the seed has no group instead of reading past the end. The
        // reference stays valid below because only the users and memberships grow.
        const auto& administrators = m_kernel.seed.securityGroups.at(0);
        // The number 12 and the uuid must be the same in the user and in the membership row, as
        // together they tie the user to the group.
        m_kernel.seed.users.push_back({12, system, "System", {}});
        m_kernel.seed.memberships.push_back({administrators.id, administrators.uuid, 12, system});
    }

    // The environment belongs to the whole process, so a variable left set would start an export
    // in later tests too.
    void TearDown() override { ::unsetenv(kVariable); }

    // Starts the kernel with the export directory `directory` and, unless
    // `withReports` is false, the report responder (its gate closed).
    void Start(const std::string& directory, bool withReports = true)
    {
        ::setenv(kVariable, directory.c_str(), 1);
        // The responder subscribes before the kernel starts; otherwise the request made at start
        // could find nobody to receive it, which is the situation the last test sets up on
        // purpose.
        if (withReports)
        {
            m_reports = std::make_shared<CReportResponder>(m_kernel.ConnectionString());
            m_reports->Initialize(m_kernel.collection);
            m_reports->Start();
        }
        m_kernel.Start();
    }

    // Used only after Start in these tests. The cast to a reference throws std::bad_cast for a
    // mapper of another type, so a wrong lookup ends the test at once.
    Brix::Common::Database::ISecurityManagementMapper& Mapper()
    {
        return dynamic_cast<Brix::Common::Database::ISecurityManagementMapper&>(
            *m_kernel.DatabaseResource()->GetMapper(
                Brix::Common::Database::ISecurityManagementMapper::kMapperType));
    }

    // Stores the authority and an agent certificate for any host, valid for a year.
    Brix::Testing::TestPeer StoreUsableAgentCertificate()
    {
        CTestCertificateFactory factory(*m_manager);
        const auto now = pt::second_clock::universal_time();
        CTestCertificateFactory::Store(Mapper(), CSecurityKernel::kAdministrator, m_authority);
        auto agent =
            factory.MakePeer(m_authority, "agent", {"*"}, now - pt::hours(2), now + pt::hours(24 * 365));
        // The host "*" together with a blob made without a pass phrase is what makes this record
        // usable; the first test shows records lacking either one being passed over.
        CTestCertificateFactory::Store(Mapper(), CSecurityKernel::kAdministrator, m_authority, kAgent, "*",
                                       agent);
        return agent;
    }

    // Gives no result back, so callers wait for a log line to learn what became of the request.
    void PostExport(const std::string& directory)
    {
        auto message = std::make_shared<Msg::Security::CExportServerAssistedCertificate>();
        message->SetPath(directory);
        message->SetReadOnly();
        m_kernel.Post(message, m_kernel.ContextOf(CSecurityKernel::kAdministrator));
    }

    // The export's log lines, to tell why a wait failed.
    std::string ExportLines() const
    {
        std::string lines;
        // The first letter of "xception" is left out so that both "Exception" and "exception"
        // match.
        for (const auto& line : m_log.Lines())
            if (line.find("Export") != std::string::npos || line.find("Certificate") != std::string::npos ||
                line.find("xception") != std::string::npos)
                lines += line + "\n";
        return lines;
    }

    // Declared first, so it is constructed before the kernel and destroyed after it, and lines
    // from the kernel's whole life fall within the capture.
    Brix::Testing::CLogCapture m_log;
    CSecurityKernel m_kernel;
    std::unique_ptr<CA::CCertificationAuthorityManager> m_manager;
    Brix::Testing::TestAuthority m_authority;
    Brix::Testing::TestPeer m_serverCertificate;
    // Declared last and so destroyed first: the gate opens and the responder stops while the
    // kernel still exists. It stays null when Start is called without reports.
    std::shared_ptr<CReportResponder> m_reports;
};

TEST_F(ServerAssistedExportTest, WritesTheFirstUsableAgentCertificateAndItsAuthorityOnceForTheOwnerOnly)
{
    Brix::Testing::CTempDirectory directory;
    const fs::path folder = directory.Path();
    WriteFile(folder / "agent.pfx", "an earlier export");
    // The old file gets mode 0744. The later check for 0600 thus proves that the export does not
    // keep the permissions of a file it replaces.
    fs::permissions(folder / "agent.pfx",
                    fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
    // The export's request now waits at the closed gate, so none of the records stored below can
    // be missed.
    Start(folder.string());

    // In storage order, which is the report's: a server certificate, a
    // revoked agent certificate, one whose blob needs a pass phrase, one for
    // a named host only, the first usable one and a second usable one.
    const auto now = pt::second_clock::universal_time();
    const auto from = now - pt::hours(2);
    const auto to = now + pt::hours(24 * 365);
    CTestCertificateFactory factory(*m_manager);
    auto& mapper = Mapper();
    const std::string admin = CSecurityKernel::kAdministrator;
    CTestCertificateFactory::Store(mapper, admin, m_authority);
    auto server = factory.MakePeer(m_authority, "server", {"*"}, from, to);
    CTestCertificateFactory::Store(mapper, admin, m_authority, kServer, "*", server);
    auto revoked = factory.MakePeer(m_authority, "revoked agent", {"*"}, from, to);
    CTestCertificateFactory::Store(mapper, admin, m_authority, kAgent, "*", revoked);
    Brix::Common::DataDefinition::Common::Uuid revokedUuid;
    revokedUuid.set_uuid(revoked.uuid);
    // Apart from this revocation the certificate would be usable, so nothing else can explain its
    // being skipped.
    mapper.RevokePeerCertificate(nullptr, admin, revokedUuid,
                                 Brix::Common::Module::ToUtcTime(std::time(nullptr)), "test");
    auto locked = factory.MakePeer(m_authority, "locked agent", {"*"}, from, to, "a pass phrase");
    CTestCertificateFactory::Store(mapper, admin, m_authority, kAgent, "*", locked);
    auto named = factory.MakePeer(m_authority, "named agent", {"a.example"}, from, to);
    CTestCertificateFactory::Store(mapper, admin, m_authority, kAgent, "a.example", named);
    auto usable = factory.MakePeer(m_authority, "usable agent", {"*"}, from, to);
    // The stored host text is a list with the wildcard in second place, so comparing the whole
    // text with "*" would miss this record.
    CTestCertificateFactory::Store(mapper, admin, m_authority, kAgent, "a.example, *", usable);
    // Equally usable but stored later; comparing agent.pfx with the bytes of the earlier one shows
    // that the first match wins.
    auto second = factory.MakePeer(m_authority, "second agent", {"*"}, from, to);
    CTestCertificateFactory::Store(mapper, admin, m_authority, kAgent, "*", second);
    m_reports->Open();

    // Waits for ca.der because agent.pfx has existed since the beginning and its presence would
    // prove nothing.
    ASSERT_TRUE(WaitUntil([&] { return fs::exists(folder / "ca.der"); }, std::chrono::seconds(30)))
        << ExportLines();
    EXPECT_TRUE(m_log.Contains("ExportBestCertificateAndCA: Found valid certificate with serial: " +
                               usable.serialNumber));
    // Only the locked certificate needs a pass phrase to open, hence exactly one such line; the
    // other rejected records are dropped for other reasons.
    EXPECT_EQ(m_log.Count("IsCertificateWithPrivateKeyValid: Certificate is not parsable: "), 1);
    EXPECT_EQ(ReadFile(folder / "agent.pfx"), Text(usable.pkcs12));
    EXPECT_EQ(ReadFile(folder / "ca.der"), Text(m_authority.der));
    EXPECT_EQ(Mode(folder / "agent.pfx"), 0600u);
    EXPECT_EQ(Mode(folder / "ca.der"), 0600u);
    // Nothing but the two files: no temporary file is left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 2);

    // What an agent's installer does with the two files.
    std::string output;
    const std::string pfx = (folder / "agent.pfx").string();
    // An empty pass phrase must open the file. The PEM files go into the same folder, which is why
    // the files were counted before this step.
    ASSERT_EQ(RunCommand("openssl pkcs12 -in '" + pfx + "' -passin pass: -nokeys -clcerts -out '" +
                             (folder / "agent.pem").string() + "'",
                         output),
              0)
        << output;
    // Reads the key part with the same empty pass phrase and throws the output away; only the exit
    // status matters.
    ASSERT_EQ(
        RunCommand("openssl pkcs12 -in '" + pfx + "' -passin pass: -nocerts -nodes -out /dev/null", output),
        0)
        << output;
    // The verify command below expects its authority file as PEM, so the DER file is converted
    // first.
    ASSERT_EQ(RunCommand("openssl x509 -inform DER -in '" + (folder / "ca.der").string() + "' -out '" +
                             (folder / "ca.pem").string() + "'",
                         output),
              0)
        << output;
    ASSERT_EQ(RunCommand("openssl verify -CAfile '" + (folder / "ca.pem").string() + "' '" +
                             (folder / "agent.pem").string() + "'",
                         output),
              0)
        << output;
    // RunCommand clears the text on each call, so this looks at the output of the verify command
    // alone.
    EXPECT_NE(output.find(": OK"), std::string::npos) << output;

    // Once per module: a second request changes nothing.
    fs::remove(folder / "agent.pem");
    fs::remove(folder / "ca.pem");
    // With ca.der gone, a second export would betray itself by bringing the file back.
    fs::remove(folder / "ca.der");
    PostExport(folder.string());
    // The log line marks the point where the request has been handled; checking for the file
    // without this wait could pass merely by being too early.
    ASSERT_TRUE(WaitUntil(
        [&] { return m_log.Contains("Server assisted certificate export already executed, skipping"); }))
        << ExportLines();
    EXPECT_FALSE(fs::exists(folder / "ca.der"));
    // Both answers belong to the export at start, so the second request did not even ask for a
    // report.
    EXPECT_EQ(m_reports->Answered(), 2);
}

TEST_F(ServerAssistedExportTest, AFolderThatCannotTakeTheFilesGivesOneErrorLineAndTheServerRuns)
{
    // Permissions do not hold back the superuser; a folder of the process
    // file system refuses new files to everyone.
    Brix::Testing::CTempDirectory directory;
    fs::path folder = directory.Path() / "read-only";
    fs::create_directory(folder);
    // Mode 0500 lets the owner list and enter the folder but not create files in it.
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
    if (::geteuid() == 0)
        folder = "/proc/self";
    Start(folder.string());
    StoreUsableAgentCertificate();
    m_reports->Open();

    const std::string failure =
        "StartExportSACertificate failed with: WriteToFile: Cannot open peer certificate "
        "output path: " +
        folder.string() + "/agent.pfx";
    ASSERT_TRUE(WaitUntil([&] { return m_log.Contains(failure); }, std::chrono::seconds(30)))
        << ExportLines();
    // Checked after the error line, when the attempt is known to have failed.
    EXPECT_FALSE(fs::exists(folder / "agent.pfx"));

    // The module goes on serving its messages, and does not export again.
    PostExport(directory.Path().string());
    ASSERT_TRUE(WaitUntil(
        [&] { return m_log.Contains("Server assisted certificate export already executed, skipping"); }))
        << ExportLines();
    // The second request named the writable parent directory, where an export could have
    // succeeded, so the single error line and the unchanged directory both show that it was
    // skipped.
    EXPECT_EQ(m_log.Count("StartExportSACertificate failed with: "), 1);
    // The one entry is the "read-only" folder itself, which exists even when the superuser's run
    // used the other path.
    EXPECT_EQ(std::distance(fs::directory_iterator(directory.Path()), fs::directory_iterator()), 1);
}

TEST_F(ServerAssistedExportTest, AMissingFolderIsNotCreated)
{
    Brix::Testing::CTempDirectory directory;
    const fs::path folder = directory.Path() / "missing";
    Start(folder.string());
    StoreUsableAgentCertificate();
    m_reports->Open();

    // The expected text ends in a slash because the message names the directory in that form.
    ASSERT_TRUE(WaitUntil(
        [&]
        {
            return m_log.Contains(
                "StartExportSACertificate failed with: WriteToFile: Directory "
                "does not exist: " +
                folder.string() + "/");
        },
        std::chrono::seconds(30)))
        << ExportLines();
    EXPECT_FALSE(fs::exists(folder));
}

// No responder is started, so the report request stays without an answer. Only the beginning of
// the error line is compared, which leaves the reason after it open.
TEST_F(ServerAssistedExportTest, WithoutAReportsModuleTheExportEndsWithItsErrorLine)
{
    Brix::Testing::CTempDirectory directory;
    Start(directory.Path().string(), false);

    ASSERT_TRUE(WaitUntil([&] { return m_log.Contains("StartExportSACertificate failed with: "); }))
        << ExportLines();
    EXPECT_EQ(m_log.Count("StartExportSACertificate failed with: "), 1);
    // The failure comes before any file is written, so not even a partial export may be found.
    EXPECT_TRUE(fs::is_empty(directory.Path()));
}

}  // namespace
