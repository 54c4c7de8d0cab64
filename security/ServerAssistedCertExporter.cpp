/*
 * Carries out the certificate export in one pass. Two reports, requested through the module, yield
 * the candidate uuids and the revoked serial numbers; candidates are then exported one by one
 * until a blob parses, and that blob is written to disk with its authority's certificate. Both
 * reports share one template creator, so each must start with its own `Create`, and the revoked
 * serial numbers must be collected before the first report is evaluated. The steps report failure
 * by throwing, and StartExportSACertificate turns that into a log entry.
 */
#include "security/ServerAssistedCertExporter.h"

#include <fcntl.h>
#include <spdlog/spdlog.h>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <cerrno>
#include <filesystem>
#include <stdexcept>
#include <utility>

#include "database/security/SecurityManagementMapper.h"
#include "infrastructure/utilities/reports/ReportTemplateCreator.h"
#include "kernel/module/security/UserContext.h"
#include "messages/catalogue/Reports.h"
#include "messages/catalogue/Security.h"
#include "pki/certauthority/CertificationAuthorityManager.h"
#include "security/ExportCandidates.h"
#include "security/SecurityLog.h"

namespace Brix::Security::Server
{

namespace
{

namespace Msg = Brix::Common::Message;
namespace Symbols = CertificateReportSymbols;

// Both reports run on this query; they differ only in the symbols and the filter added to it.
constexpr std::int32_t kCertificatesQuery = 10;
constexpr std::int32_t kOperatorEqual = 0;
constexpr unsigned kReportTimeout = 65;

// Writes all of `content` to `descriptor`; false on any failure.
bool WriteAll(int descriptor, const std::string& content)
{
    const char* data = content.data();
    std::size_t left = content.size();
    while (left > 0)
    {
        // `write` may take fewer bytes than offered. With 10 bytes left and 4 taken, `data` moves
        // on by 4 and `left` becomes 6 for the next round.
        const ssize_t written = ::write(descriptor, data, left);
        // A signal arrived before anything was written, so the same range is simply offered again.
        if (written < 0 && errno == EINTR)
            continue;
        // Zero counts as a failure too; otherwise a descriptor that takes nothing would keep this
        // loop running forever.
        if (written <= 0)
            return false;
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    // Forces the content to disk before WriteToFile renames the file, so the final name does not
    // appear ahead of its data. Empty content skips the loop and ends here as well.
    return ::fsync(descriptor) == 0;
}

}  // namespace

CServerSecurityModule::CServerAssistedCertExporter::CServerAssistedCertExporter(CServerSecurityModule& module)
    : m_reportTemplateCreator(std::make_shared<Brix::Common::Reports::CReportTemplateCreator>()),
      m_module(module)
{
}

CServerSecurityModule::CServerAssistedCertExporter::~CServerAssistedCertExporter() = default;

void CServerSecurityModule::CServerAssistedCertExporter::StartExportSACertificate(
    const std::string& directory)
{
    try
    {
        std::vector<std::string> candidates;
        GetPossiblePeerCertificates(candidates);
        ExportBestCertificateAndCA(candidates, directory);
    }
    catch (const std::exception& error)
    {
        // The exception stops here, so the message handler that started the export returns
        // normally whether or not files were written.
        SecurityLog()->error("StartExportSACertificate failed with: {}", error.what());
    }
}

// Sends the template in its present state and waits for the answer. The caller must have called
// `Create` and added its symbols and filters first; `failure` is the text thrown when no usable
// answer comes.
std::shared_ptr<Msg::Reports::CGenerateReportResponse>
CServerSecurityModule::CServerAssistedCertExporter::RequestReport(const char* failure)
{
    auto request = std::make_shared<Msg::Reports::CGenerateReportRequest>();
    request->SetReportTemplate(*m_reportTemplateCreator->GetReportTemplate());
    request->SetReadOnly();
    // The cast gives null both for a missing answer and for one of another type, so the single
    // check below covers the two cases.
    auto response = std::dynamic_pointer_cast<Msg::Reports::CGenerateReportResponse>(
        m_module.SendRequest(request, kReportTimeout));
    if (!response)
        throw std::runtime_error(failure);
    return response;
}

// Asks for the certificates of this product type, then for the revoked ones, and only then
// selects. `m_productType` is 1, so the filter compares the product with "Agent".
void CServerSecurityModule::CServerAssistedCertExporter::GetPossiblePeerCertificates(
    std::vector<std::string>& candidates)
{
    const std::string product = GetProductTypeName(m_productType);
    m_reportTemplateCreator->Create(kCertificatesQuery,
                                    "CServerAssistedCertExporter::GetPossiblePeerCertificates");
    // Each symbol is paired with its own number, 0 to 9 without gaps.
    m_reportTemplateCreator->AddUsedSymbolPairs({{0, Symbols::kUuid},
                                                 {1, Symbols::kComment},
                                                 {2, Symbols::kSubject},
                                                 {3, Symbols::kIssuer},
                                                 {4, Symbols::kSerialNumber},
                                                 {5, Symbols::kValidFrom},
                                                 {6, Symbols::kValidTo},
                                                 {7, Symbols::kProduct},
                                                 {8, Symbols::kHost},
                                                 {9, Symbols::kIsPresent}});
    m_reportTemplateCreator->AddFilter({product}, Symbols::kProduct, kOperatorEqual);
    const auto response = RequestReport("GetPossiblePeerCertificates: Failed to get report response");
    // Has to run between the two neighbouring lines. It reuses the template creator, so the first
    // report must already be in hand, and it fills the set that the selection below reads.
    GetRevocatedCertificates();
    GetAllPossibleCertificatesFromReportResponse(*response, candidates);
}

void CServerSecurityModule::CServerAssistedCertExporter::GetRevocatedCertificates()
{
    m_reportTemplateCreator->Create(kCertificatesQuery,
                                    "CServerAssistedCertExporter::GetRevocatedCertificates");
    m_reportTemplateCreator->AddUsedSymbol(0, Symbols::kRevokedSerialNumber);
    const auto response = RequestReport("GetPossiblePeerCertificates: Failed to get report response");
    // The response is only read, so its const view is used, as for the exported blob further down.
    const auto* column =
        FindReportColumn(std::as_const(*response).GetReport(), Symbols::kRevokedSerialNumber);
    // Without this column the set stays as it was and the export continues.
    if (column == nullptr)
        return;
    // The set drops duplicate serial numbers, and a further call adds to the earlier ones instead
    // of replacing them.
    m_revokedSerialNumbers.insert(column->val_string().begin(), column->val_string().end());
}

void CServerSecurityModule::CServerAssistedCertExporter::GetAllPossibleCertificatesFromReportResponse(
    const Msg::Reports::CGenerateReportResponse& response, std::vector<std::string>& candidates)
{
    // One UTC time is taken for the whole selection, so all rows are judged against the same
    // moment.
    const auto now = boost::posix_time::microsec_clock::universal_time();
    const auto selected =
        SelectExportCandidates(response.GetReport(), m_revokedSerialNumbers, m_hostPattern, now);
    // Appended in the order selected, which later decides which certificate is tried first. The
    // count logged below includes entries the caller had already put in.
    candidates.insert(candidates.end(), selected.begin(), selected.end());
    SecurityLog()->debug(
        "GetAllPossibleCertificatesFromReportResponse: Found {} possible peer certificates for host {}",
        candidates.size(), m_hostPattern);
}

// Tries the candidates in order and stops at the first that parses. If the first of three fails to
// parse and the second succeeds, the third is never exported. Running out of candidates throws.
void CServerSecurityModule::CServerAssistedCertExporter::ExportBestCertificateAndCA(
    const std::vector<std::string>& candidates, const std::string& directory)
{
    if (candidates.empty())
    {
        SecurityLog()->error("ExportBestCertificateAndCA: No possible certificates provided");
        throw std::runtime_error("ExportBestCertificateAndCA: No possible certificates provided");
    }
    for (const auto& candidate : candidates)
    {
        auto request = std::make_shared<Msg::Security::CExportPeerCertificateAndPrivateKeyRequest>();
        Brix::Common::DataDefinition::Common::Uuid uuid;
        uuid.set_uuid(candidate);
        request->SetPeerCertificateUuid(uuid);
        request->SetReadOnly();
        // Called directly as a method, not sent as a message. Only a blob that does not parse
        // moves the loop on; an exception from this call ends the whole export.
        const auto exported = m_module.ExportPeerCertificateAndPrivateKey(request);
        // The response is read only: read through the const view.
        const std::string& pkcs12 = std::as_const(*exported).GetPfx();
        std::string serialNumber;
        if (!IsCertificateWithPrivateKeyValid(pkcs12, serialNumber))
            continue;
        SecurityLog()->info("ExportBestCertificateAndCA: Found valid certificate with serial: {}",
                            serialNumber);
        std::string authority;
        // The authority is read before either file is written, so a failed lookup leaves the
        // directory untouched.
        ReadCertificationAuthorityCertificate(serialNumber, authority);
        WriteToFile(directory, "agent.pfx", pkcs12);
        WriteToFile(directory, "ca.der", authority);
        return;
    }
    throw std::runtime_error("ExportBestCertificateAndCA: No valid peer certificate found");
}

// The verdict is simply whether parsing with an empty pass phrase throws. Of the values read, only
// the serial number goes back to the caller, who needs it to find the authority.
bool CServerSecurityModule::CServerAssistedCertExporter::IsCertificateWithPrivateKeyValid(
    const std::string& pkcs12, std::string& serialNumber)
{
    try
    {
        std::string der, subject, issuer, alternativeNames;
        boost::posix_time::ptime notBefore, notAfter;
        std::vector<std::string> chain;
        bool obsolete = false;
        m_module.m_authorityManager->GetPkcs12CertificateInfo(pkcs12, "", der, subject, issuer, serialNumber,
                                                              alternativeNames, notBefore, notAfter, chain,
                                                              obsolete);
    }
    catch (const std::exception& error)
    {
        SecurityLog()->info("IsCertificateWithPrivateKeyValid: Certificate is not parsable: {}",
                            error.what());
        // False instead of an exception, so that the caller can go on to the next candidate.
        return false;
    }
    SecurityLog()->info("IsCertificateWithPrivateKeyValid: Appropriate certificate found.");
    return true;
}

void CServerSecurityModule::CServerAssistedCertExporter::ReadCertificationAuthorityCertificate(
    const std::string& serialNumber, std::string& der)
{
    const auto& user = Brix::Common::Security::CUserContext::GetCurrent();
    std::vector<std::uint8_t> bytes;
    // The lookup runs under the current user's uuid, so a user context must be set on this thread.
    m_module.m_securityMapper->GetCertificationAuthorityCertificate(
        user->GetUserUuid(), Brix::Common::DataDefinition::Common::Uuid(), serialNumber, bytes);
    // The string is only a byte container here: it is built from the range, so zero bytes inside
    // the DER are kept.
    der.assign(bytes.begin(), bytes.end());
}

void CServerSecurityModule::CServerAssistedCertExporter::WriteToFile(const std::string& directory,
                                                                     const std::string& fileName,
                                                                     const std::string& content)
{
    if (directory.empty() || fileName.empty())
        throw std::runtime_error("WriteToFile: Parameter Path or FileName is empty");
    std::string folder = directory;
    // "/tmp/out" and "/tmp/out/" both become "/tmp/out/". `back()` is allowed because an empty
    // directory was refused above.
    if (folder.back() != '/')
        folder += '/';
    if (!std::filesystem::exists(std::filesystem::path(directory)))
        throw std::runtime_error("WriteToFile: Directory does not exist: " + folder);

    // The content is a private key: the file is made owner-only from the
    // start and only appears under its name once complete, so a reader never
    // sees a partial file and a file that was there before is never left
    // half overwritten.
    const std::string path = folder + fileName;
    // For "agent.pfx" this gives ".agent.pfx.XXXXXX" in the target folder. `mkstemp` overwrites
    // the six X in place, so the string must be modifiable and holds the real name afterwards.
    // Staying in the same folder keeps the rename within one file system.
    std::string temporary = folder + "." + fileName + ".XXXXXX";
    const int descriptor = ::mkstemp(temporary.data());
    if (descriptor < 0)
        throw std::runtime_error("WriteToFile: Cannot open peer certificate output path: " + path);
    // Evaluated left to right: if the mode cannot be set, no content is written at all.
    const bool written = ::fchmod(descriptor, S_IRUSR | S_IWUSR) == 0 && WriteAll(descriptor, content);
    // Kept apart from the line above so that the descriptor is closed even after a failed write. A
    // failing `close` can report a late write error, so it counts as a failure.
    const bool closed = ::close(descriptor) == 0;
    // The rename is tried only when both earlier steps succeeded. Whatever fails, the temporary
    // file is removed and the target keeps its former content.
    if (!written || !closed || ::rename(temporary.c_str(), path.c_str()) != 0)
    {
        ::unlink(temporary.c_str());
        throw std::runtime_error("WriteToFile: Cannot write peer certificate output path: " + path);
    }
}

// The names must match the product column of the report, since the result is used as its filter
// value. An unknown number throws, so no report is requested with a made-up filter.
std::string CServerSecurityModule::CServerAssistedCertExporter::GetProductTypeName(std::int32_t productType)
{
    switch (productType)
    {
        case 1:
            return "Agent";
        case 3:
        case 7:
            return "Server";
        default:
            throw std::runtime_error("No such product type: " + std::to_string(productType));
    }
}

}  // namespace Brix::Security::Server
