// The remote procedure interface of the two-factor authentication service:
// three services reached over HTTP, one path each, in the Thrift binary
// protocol. Field identifiers and types travel; names do not.
namespace cpp zelkorsdk.internal.services

struct ClientVersion {
  1: string internalVersion
  2: string platform
}

struct ProvisioningRequest {
  1: string tokenData
  2: string phoneNumber
  3: string email
  4: string name
}

struct ProvisioningResult {
  1: string resultText
  2: bool resultFlag
}

struct ProvisionForSmsRequest {
  1: string phoneNumber
  2: string username
}

struct ServerStatistic {
  1: list<string> eventContexts
  2: string eventName
  3: map<string, string> stringProperties
  4: map<string, i32> integerProperties
  5: map<string, bool> booleanProperties
}

exception CredentialsInvalid {
  1: string reason
}

exception VersionNotSupported {
  1: string reason
}

exception SessionInvalid {
  1: string reason
}

exception InsufficientSmsCredits {
  1: string reason
}

service ClientService {
  string ping(1: string value)
  string authenticate(1: string apiKey, 2: string sharedSecret, 3: ClientVersion clientVersion)
      throws (1: CredentialsInvalid credentialsInvalid, 2: VersionNotSupported versionNotSupported)
}

service ProvisioningService {
  string provision(1: string sessionId, 2: ProvisioningRequest request)
      throws (1: SessionInvalid sessionInvalid)
  string getPhoneInstallUrl(1: string sessionId, 2: string provisionId)
      throws (1: SessionInvalid sessionInvalid)
  ProvisioningResult provision2(1: string sessionId, 2: ProvisioningRequest request)
      throws (1: SessionInvalid sessionInvalid)
  bool sendServerStatistics(1: string installationId, 2: list<ServerStatistic> serverStatistics)
  bool deProvision(1: string sessionId, 2: string phoneNumber)
      throws (1: SessionInvalid sessionInvalid)
  bool provisionForSms(1: string sessionId, 2: ProvisionForSmsRequest request)
      throws (1: SessionInvalid sessionInvalid)
  ProvisioningResult provisionForApp(1: string sessionId, 2: ProvisioningRequest request)
      throws (1: SessionInvalid sessionInvalid)
}

service SmsService {
  string sendSms(1: string sessionId, 2: string phoneNumber, 3: string message)
      throws (1: SessionInvalid sessionInvalid, 2: InsufficientSmsCredits insufficientSmsCredits)
  string queryStatus(1: string sessionId, 2: string smsId)
      throws (1: SessionInvalid sessionInvalid)
}
