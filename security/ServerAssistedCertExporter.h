#pragma once
// Writes a ready agent certificate to an operator's directory: the first
// stored agent peer certificate that is usable for any host, as "agent.pfx"
// (certificate and private key, PKCS#12) and "ca.der" (its authority's
// certificate). The candidates come from two certificate reports.

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "security/ServerSecurityModule.h"

namespace Brix::Common::Reports
{
class CReportTemplateCreator;
}

namespace Brix::Common::Message::Reports
{
class CGenerateReportResponse;
}

namespace Brix::Security::Server
{

class CServerSecurityModule::CServerAssistedCertExporter
{
public:
    explicit CServerAssistedCertExporter(CServerSecurityModule& module);
    ~CServerAssistedCertExporter();

    /// The whole export into `directory`; every failure ends in one error line.
    void StartExportSACertificate(const std::string& directory);

    /// The candidates of the first report, in report order.
    void GetPossiblePeerCertificates(std::vector<std::string>& candidates);
    /// Adds the serial numbers of all revoked certificates.
    void GetRevocatedCertificates();
    void GetAllPossibleCertificatesFromReportResponse(
        const Brix::Common::Message::Reports::CGenerateReportResponse& response,
        std::vector<std::string>& candidates);
    /// Exports the first usable candidate with its authority's certificate.
    void ExportBestCertificateAndCA(const std::vector<std::string>& candidates, const std::string& directory);
    /// Whether the blob opens without a pass phrase; `serialNumber` gets the
    /// certificate's serial number.
    bool IsCertificateWithPrivateKeyValid(const std::string& pkcs12, std::string& serialNumber);
    /// The DER of the authority that signed the certificate with that serial number.
    void ReadCertificationAuthorityCertificate(const std::string& serialNumber, std::string& der);

    /// Writes `content` as `fileName` into the existing `directory`, readable
    /// only by the owner; an existing file is replaced atomically (a
    /// temporary file in the same directory, then a rename).
    static void WriteToFile(const std::string& directory, const std::string& fileName,
                            const std::string& content);
    /// "Agent" for 1, "Server" for 3 and 7.
    static std::string GetProductTypeName(std::int32_t productType);

private:
    std::shared_ptr<Brix::Common::Message::Reports::CGenerateReportResponse> RequestReport(
        const char* failure);

    std::shared_ptr<Brix::Common::Reports::CReportTemplateCreator> m_reportTemplateCreator;
    CServerSecurityModule& m_module;
    std::set<std::string> m_revokedSerialNumbers;
    std::int32_t m_productType = 1;
    std::string m_hostPattern = "*";
};

}  // namespace Brix::Security::Server
