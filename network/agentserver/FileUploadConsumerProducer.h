#pragma once

#include <cstdint>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "Services/FileStore/file_store.pb.h"
#include "network/grpc-framework/GrpcException.h"
#include "network/grpc-framework/ServerStream.h"

namespace Brix::Common::Kernel
{
class IMessage;
}

namespace Brix::NetworkGrpc::ServerGrpcVanilla
{
class IModuleProxy;
}

namespace Brix::NetworkGrpc::ServerGrpcVanilla::ServiceHandlers
{

namespace FileStore = Brix::Common::Microservices::FileStore;
using UploadStream =
    Brix::Microservices::Grpc::IServerStreamReaderWriter<FileStore::UploadRequest, FileStore::UploadResponse,
                                                         Brix::Microservices::Grpc::CGrpcException>;

/// One upload call: authenticates the start's session token over the bus,
/// answers with the ready reply, writes the chunks to a temporary file of
/// its own and, when the uploader half-closes with every announced byte,
/// stores the file under the lowercase hexadecimal SHA-256 of the start as
/// "<hash>.zip" with a "<hash>.json" document of the metadata hashes. Every
/// failure removes the temporary file and ends the call with one
/// write-done reply of status unknown, then an error status.
///
/// The stream owns the object. Its callbacks run on the call's worker
/// thread, the authentication answer on a bus thread; a Read is outstanding
/// only while no answer is awaited, and a second write waits for the first
/// one's OnWriteReady.
class FileUploadConsumerProducer
    : public Brix::Microservices::Grpc::IServerStreamConsumerProducer<FileStore::UploadRequest>
{
public:
    using Completion = std::function<void(bool success, const std::string& error)>;

    explicit FileUploadConsumerProducer(std::shared_ptr<IModuleProxy> proxy);
    ~FileUploadConsumerProducer() override;

    void SetStream(std::shared_ptr<UploadStream> stream);

    void OnRead(const FileStore::UploadRequest& request) override;
    void OnReadsDone() override;
    void OnWriteReady() override;

    /// Removes the temporary file and ends the call with `code` and
    /// `reason`; catches and logs its own failures.
    void AbortStream(std::int32_t code, const std::string& reason);

    /// Lowercase hexadecimal text, two digits per byte.
    static std::string ToHex(const std::string& bytes);

private:
    // What the reply function of the token check holds: cleared by the
    // destructor, so a reply that comes after the upload is gone does
    // nothing.
    struct Lifetime
    {
        std::mutex mutex;
        FileUploadConsumerProducer* upload = nullptr;
    };

    void HandleStartMessage(const FileStore::UploadRequest& request);
    void ValidateSessionTokenAsync(const std::string& token, const Completion& completion);
    void OnAuthenticationResponse(const std::shared_ptr<Brix::Common::Kernel::IMessage>& message,
                                  const Completion& completion);
    void OnAuthenticationComplete(bool success, const std::string& error);
    void SendStartReplyReady();
    void ProcessStartMessage(const FileStore::UploadRequest& start);
    std::string GetUploadDirectory();
    void CreateTemporaryFile();
    void WriteChunk(const FileStore::UploadRequest& request);
    void FinalizeFile();
    void CreateJsonMetadata(const std::string& basePath);
    void SendCompletion();

    // Writes now, or once the write in flight has completed.
    void WhenWritable(std::function<void()> step);
    void Write(const FileStore::UploadResponse& response);
    void WriteDoneAndFinish(std::int32_t code, const std::string& reason);

    std::shared_ptr<IModuleProxy> m_proxy;
    std::shared_ptr<UploadStream> m_stream;
    bool m_started = false;
    bool m_readySent = false;
    bool m_authenticationPending = false;
    std::string m_fileNameBase;
    std::string m_metadataSha1;
    std::string m_metadataSha256;
    std::string m_temporaryPath;
    std::string m_finalPath;
    std::string m_uploadDirectory;
    std::uint64_t m_receivedBytes = 0;
    std::uint32_t m_receivedBlocks = 0;
    std::int64_t m_announcedSize = 0;
    std::ofstream m_outputFile;
    FileStore::UploadRequest m_startMessage;
    std::string m_deviceId;

    std::mutex m_writeMutex;
    bool m_writeInFlight = false;
    std::function<void()> m_afterWrite;
    std::shared_ptr<Lifetime> m_lifetime = std::make_shared<Lifetime>();
};

}  // namespace Brix::NetworkGrpc::ServerGrpcVanilla::ServiceHandlers
