/*
 * Carries one file upload from its start message to the stored file and the final status. The
 * first message only starts a token check on the bus; a good answer sends the ready reply, claims
 * a temporary file and asks for the next message. From then on a written chunk is followed by
 * another read. Once the reads are done, the size is checked, the file takes its final name and
 * the completion goes out. Failures in checking or storing go through AbortStream. Replies share
 * one write slot under a mutex, as the ready reply may still be in flight when the last one is
 * due.
 */
#include "network/agentserver/FileUploadConsumerProducer.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "kernel/interfaces/ServerConfiguration.h"
#include "kernel/module/ResponseException.h"
#include "messages/catalogue/Authentication.h"
#include "network/agentserver/ErrorText.h"
#include "network/agentserver/ModuleProxy.h"
#include "network/grpc-framework/FrameworkLog.h"

namespace Brix::NetworkGrpc::ServerGrpcVanilla::ServiceHandlers
{

namespace
{

namespace Authentication = Brix::Common::Services::Authentication;
using Brix::Microservices::Grpc::CGrpcException;
using Brix::Microservices::Grpc::GetGrpcLogger;
using UploadResult = Brix::Microservices::Grpc::CResult<FileStore::UploadResponse, CGrpcException>;

// Chunk size in bytes (512 * 1024) proposed to the uploader in the ready reply. It is only a hint:
// WriteChunk takes chunks of other sizes too.
constexpr std::int32_t kChunkSizeHint = 524288;

// Reads errno at the moment of the call, so no other system call may come between the failed one
// and this.
std::system_error LastError(const std::string& what)
{
    return std::system_error(errno, std::generic_category(), what);
}

}  // namespace

FileUploadConsumerProducer::FileUploadConsumerProducer(std::shared_ptr<IModuleProxy> proxy)
    : m_proxy(std::move(proxy))
{
    m_lifetime->upload = this;
}

FileUploadConsumerProducer::~FileUploadConsumerProducer()
{
    {
        // A token reply being handled on a bus thread holds this mutex for its whole run, so
        // destruction waits here until that handler has finished with the members.
        std::lock_guard lock(m_lifetime->mutex);
        m_lifetime->upload = nullptr;
    }
    if (m_outputFile.is_open())
        m_outputFile.close();
}

void FileUploadConsumerProducer::SetStream(std::shared_ptr<UploadStream> stream)
{
    m_stream = std::move(stream);
}

// The result holds only the characters 0-9 and a-f, which lets callers put it into file names and
// JSON text without escaping. Empty input gives an empty string.
std::string FileUploadConsumerProducer::ToHex(const std::string& bytes)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (const auto byte : bytes)
    {
        // Where char is signed, a byte such as 0xaf would be negative and give a negative index.
        // As unsigned it is 175: 175 >> 4 is 10, so 'a', and 175 & 0x0f is 15, so 'f'.
        const auto value = static_cast<unsigned char>(byte);
        text.push_back(kDigits[value >> 4]);
        text.push_back(kDigits[value & 0x0f]);
    }
    return text;
}

void FileUploadConsumerProducer::OnWriteReady()
{
    GetGrpcLogger()->debug(
        "Upload: Stream write ready - waiting for authentication before sending ready response");
    std::function<void()> next;
    {
        std::lock_guard lock(m_writeMutex);
        m_writeInFlight = false;
        // The waiting step is taken out under the lock but run after it is released, because the
        // step calls Write, which locks the same non-recursive mutex.
        next = std::move(m_afterWrite);
        // A moved-from std::function has an unspecified state, so it is emptied explicitly;
        // otherwise the next OnWriteReady might run the step again.
        m_afterWrite = nullptr;
    }
    if (next)
        next();
}

// Runs the step at once on the calling thread, or leaves it for OnWriteReady. There is room for
// one waiting step; a later one would replace it.
void FileUploadConsumerProducer::WhenWritable(std::function<void()> step)
{
    {
        std::lock_guard lock(m_writeMutex);
        if (m_writeInFlight)
        {
            m_afterWrite = std::move(step);
            return;
        }
    }
    step();
}

void FileUploadConsumerProducer::Write(const FileStore::UploadResponse& response)
{
    {
        // The flag is set before the stream gets the message, since OnWriteReady may come on
        // another thread before the stream's Write returns. Setting it afterwards could leave it
        // true with nothing in flight.
        std::lock_guard lock(m_writeMutex);
        m_writeInFlight = true;
    }
    m_stream->Write(response);
}

void FileUploadConsumerProducer::OnRead(const FileStore::UploadRequest& request)
{
    try
    {
        if (!m_started)
        {
            // Returns without asking for another message. The next Read comes from
            // OnAuthenticationComplete, so no chunk is requested before the token has been
            // accepted and the file is open.
            HandleStartMessage(request);
            return;
        }
        if (request.has_chunk())
            WriteChunk(request);
        else
            GetGrpcLogger()->warn("Upload: Received message without chunk data");
    }
    catch (const std::exception& error)
    {
        GetGrpcLogger()->error("Upload: Error processing message: {}", error.what());
        AbortStream(grpc::StatusCode::INVALID_ARGUMENT,
                    std::string("Failed to process upload message: ") + error.what());
        return;
    }
    try
    {
        // The message has been dealt with by now, so a refused read is only logged and does not
        // abort the upload.
        m_stream->Read();
    }
    catch (const std::exception& error)
    {
        GetGrpcLogger()->warn("Upload: Error processing message: {}", error.what());
    }
}

void FileUploadConsumerProducer::HandleStartMessage(const FileStore::UploadRequest& request)
{
    if (!request.has_start())
        throw std::runtime_error("First message doesn't contain start data");
    const std::string token = request.start().claims().token_value();
    // The whole message is copied because ProcessStartMessage needs it only after the token reply,
    // when the caller's reference may no longer be valid.
    m_startMessage = request;
    m_authenticationPending = true;
    ValidateSessionTokenAsync(
        token, [this](bool success, const std::string& error) { OnAuthenticationComplete(success, error); });
}

// The completion can run before this method returns: a missing proxy, an empty token or a failed
// send reports through it directly. Otherwise it runs later, from the reply handler.
void FileUploadConsumerProducer::ValidateSessionTokenAsync(const std::string& token,
                                                           const Completion& completion)
{
    if (!m_proxy)
    {
        completion(false, "Module proxy not available for authentication");
        return;
    }
    if (token.empty())
    {
        completion(false, "Session token is required for file upload");
        return;
    }
    // Zero means that no identifier has been taken yet; the catch block uses it to decide whether
    // there may be a handler to withdraw.
    std::uint64_t requestId = 0;
    try
    {
        GetGrpcLogger()->debug("Upload: Validating session token asynchronously");
        auto request =
            std::make_shared<Brix::Common::Message::Authentication::CGetSessionTokenEntityRequest>();
        requestId = m_proxy->NewRequestId();
        request->SetRequestId(requestId);
        request->SetReplyAwaited(true);
        request->GetRequest().mutable_token()->set_token_value(token);
        request->SetReadOnly();
        GetGrpcLogger()->debug(
            "Upload: Sending session token validation request to AuthenticationModule (Request ID: {})",
            requestId);
        // The reply comes on a bus thread and may come after the stream has
        // destroyed this upload: it reaches the upload only while it lives.
        std::weak_ptr<Lifetime> lifetime = m_lifetime;
        // The handler is registered before the message is sent, because the reply can arrive on
        // another thread before SendMessage returns and would then find no handler.
        m_proxy->RegisterResponseHandler(
            requestId,
            [lifetime, completion](const std::shared_ptr<Brix::Common::Kernel::IMessage>& message)
            {
                // Declared before the lock, so the mutex is unlocked before this reference is
                // released. In the other order the last reference could destroy a mutex that is
                // still locked.
                const auto alive = lifetime.lock();
                if (!alive)
                    return;
                std::lock_guard lock(alive->mutex);
                if (alive->upload != nullptr)
                    alive->upload->OnAuthenticationResponse(message, completion);
            });
        m_proxy->SendMessage(request);
    }
    catch (const std::exception& error)
    {
        // After a failed send the completion is called below, so the handler is dropped to keep a
        // reply from completing the same check a second time.
        if (requestId != 0)
            m_proxy->WithdrawResponseHandler(requestId);
        const std::string text = std::string("Exception during session token validation: ") + error.what();
        GetGrpcLogger()->error("Upload: {}", text);
        completion(false, text);
    }
}

void FileUploadConsumerProducer::OnAuthenticationResponse(
    const std::shared_ptr<Brix::Common::Kernel::IMessage>& message, const Completion& completion)
{
    const auto logger = GetGrpcLogger();
    logger->debug("Upload: Received authentication response");
    // The reply is told apart by its dynamic type. A null message makes both casts yield null and
    // ends in the invalid response branch at the bottom.
    if (const auto* reply =
            dynamic_cast<const Brix::Common::Message::Authentication::CGetSessionTokenEntityResponse*>(
                message.get()))
    {
        const auto& response = reply->GetResponse();
        if (response.result_type() == Authentication::SUCCESS)
        {
            const auto& entity = response.success_result().entity();
            // A valid token is not enough: it must belong to a device and carry the device's
            // claims, or the upload is refused.
            if (entity.type() != Authentication::DEVICE)
            {
                logger->warn("Upload: Session token validation failed - wrong entity type: {}",
                             static_cast<int>(entity.type()));
                completion(false, "Invalid entity type - device token required");
                return;
            }
            if (!entity.has_device_entity_claims())
            {
                logger->warn("Upload: Session token validation failed - missing DeviceEntityClaims");
                completion(false, "Invalid device token - missing device claims");
                return;
            }
            m_deviceId = entity.device_entity_claims().uuid().uuid();
            logger->info("Upload: Session token validation successful for device: {}", m_deviceId);
            completion(true, "");
            return;
        }
        if (response.has_error_result())
        {
            const auto& error = response.error_result();
            logger->warn(
                "Upload: Token validation failed (error_code={}, status={}, msg={})",
                Authentication::GetSessionTokenEntityResponseError::ErrorCode_Name(error.error_code()),
                Authentication::TokenStatus_Name(error.token_status()), error.error_message());
            // The text passed on ends up in the status sent to the uploader. For a server error
            // the message is appended when there is one: "db down" gives "Server error during
            // validation - db down". For the other codes the details stay in the log.
            switch (error.error_code())
            {
                case Authentication::GetSessionTokenEntityResponseError::SERVER_ERROR:
                    completion(false, error.error_message().empty()
                                          ? std::string("Server error during validation")
                                          : "Server error during validation - " + error.error_message());
                    return;
                case Authentication::GetSessionTokenEntityResponseError::INVALID_TOKEN:
                    completion(false, "Invalid or expired session token");
                    return;
                default:
                    completion(false, "Unknown authentication error");
                    return;
            }
        }
        logger->warn("Upload: Token validation failed with unknown result code: {}",
                     Authentication::ResultType_Name(response.result_type()));
        completion(false, "Session token validation failed");
        return;
    }
    if (const auto* error = dynamic_cast<const Brix::Common::Module::CResponseException*>(message.get()))
    {
        std::string errorText;
        // GetErrorText throws when the response holds no exception. That failure's own text is
        // used instead, so the completion is still called and the uploader still gets a status.
        try
        {
            errorText = GetErrorText(*error);
        }
        catch (const std::exception& failure)
        {
            errorText = failure.what();
        }
        const std::string text = "Authentication error: " + errorText;
        logger->warn("Upload: {}", text);
        completion(false, text);
        return;
    }
    logger->warn("Upload: Invalid response type from authentication module");
    completion(false, "Invalid response type from authentication module");
}

// Runs on the bus thread that brought the reply, or inside OnRead when the check failed before a
// reply was awaited.
void FileUploadConsumerProducer::OnAuthenticationComplete(bool success, const std::string& error)
{
    m_authenticationPending = false;
    if (!success)
    {
        GetGrpcLogger()->warn("Upload: Authentication failed: {}", error);
        AbortStream(grpc::StatusCode::UNAUTHENTICATED, "Authentication failed: " + error);
        return;
    }
    try
    {
        // The ready reply goes out before the start data is checked and the file created. If that
        // later work fails, the uploader gets the ready reply first and the error reply after it.
        if (!m_readySent && m_stream)
        {
            m_readySent = true;
            SendStartReplyReady();
            GetGrpcLogger()->debug("Upload: Sent ready response after successful authentication");
        }
    }
    catch (const std::exception& failure)
    {
        // The stream refuses writes only while the server stops.
        GetGrpcLogger()->warn("Upload: Failed to send ready response: {}", failure.what());
        return;
    }
    try
    {
        ProcessStartMessage(m_startMessage);
        // Set only after the temporary file is open and before the next Read, because the
        // following OnRead looks at it to treat its message as a chunk rather than as another
        // start.
        m_started = true;
        m_stream->Read();
    }
    catch (const std::exception& failure)
    {
        GetGrpcLogger()->error("Upload: Error after authentication: {}", failure.what());
        AbortStream(grpc::StatusCode::INTERNAL,
                    std::string("Post-authentication processing failed: ") + failure.what());
    }
}

void FileUploadConsumerProducer::SendStartReplyReady()
{
    FileStore::UploadResponse response;
    auto* ready = response.mutable_start_reply_ready();
    ready->set_start_offset(0);
    ready->set_chunk_size_hint(kChunkSizeHint);
    Write(response);
    GetGrpcLogger()->debug("Upload: Sent StartReplyReady with chunk_size_hint: {}", kChunkSizeHint);
}

void FileUploadConsumerProducer::ProcessStartMessage(const FileStore::UploadRequest& message)
{
    const auto& start = message.start();
    // The file name is built from hexadecimal digits, so bytes from the uploader cannot bring a
    // slash or a dot into the path. ToHex is empty only for empty input, so the check below
    // catches a missing hash.
    m_fileNameBase = ToHex(start.file_sha256());
    if (m_fileNameBase.empty())
        throw std::runtime_error("Missing or invalid SHA256 used as a base for generic file name");
    if (!start.has_metadata())
        throw std::runtime_error("Missing metadata with required SHA256 hash");
    // Either metadata hash may be empty; CreateJsonMetadata then leaves it out.
    m_metadataSha1 = ToHex(start.metadata().original_file_sha1());
    m_metadataSha256 = ToHex(start.metadata().original_file_sha256());
    m_announcedSize = start.file_size();
    GetGrpcLogger()->info("Upload: File hash1: {}, hash256: {}, file size: {}", m_metadataSha1,
                          m_metadataSha256, start.file_size());
    CreateTemporaryFile();
}

// Returns the configured path with exactly one slash added if it has none at the end: "/data/up"
// becomes "/data/up/", and "/data/up/" stays as it is. Callers append file names directly.
std::string FileUploadConsumerProducer::GetUploadDirectory()
{
    std::string directory;
    try
    {
        // The proxy is not null here, since the token check fails without one and the upload gets
        // no further.
        const auto configuration = m_proxy->GetServerConfiguration();
        if (!configuration)
            throw std::runtime_error("no server configuration");
        directory = configuration->GetQuarantineUploadPath();
    }
    catch (const std::exception& error)
    {
        throw std::runtime_error(std::string("Failed to get upload directory from configuration: ") +
                                 error.what());
    }
    if (directory.empty())
        throw std::runtime_error("Upload directory path is empty");
    // The path is checked as configured, without the added slash. With a trailing slash, the
    // lookup would follow a symbolic link instead of examining the link itself.
    const std::string configured = directory;
    if (directory.back() != '/')
        directory.push_back('/');
    std::error_code error;
    if (!std::filesystem::exists(std::filesystem::symlink_status(configured, error)))
        throw std::runtime_error("Upload directory does not exist: " + directory);
    return directory;
}

void FileUploadConsumerProducer::CreateTemporaryFile()
{
    try
    {
        m_uploadDirectory = GetUploadDirectory();
        // Each upload claims a temporary name of its own, so two uploads of
        // one file never write into the same file.
        for (unsigned n = 0;; ++n)
        {
            // For the hash text "ab12" the names tried are "ab12.tmp", "ab12.1.tmp", "ab12.2.tmp"
            // and so on.
            const std::string path = m_uploadDirectory + m_fileNameBase +
                                     (n == 0 ? std::string() : "." + std::to_string(n)) + ".tmp";
            // O_EXCL makes the test for an existing file and its creation one step, so two uploads
            // cannot both claim a name. The descriptor only claims the name; the output stream
            // opens the file again below.
            const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd < 0)
            {
                // Only a taken name leads to another try. Any other error, such as a full disk or
                // a missing permission, would come back for the next name too and would loop
                // forever.
                if (errno == EEXIST)
                    continue;
                throw std::runtime_error("Failed to create temporary file: " + path);
            }
            ::close(fd);
            // Recorded only once the name is claimed, so that AbortStream never removes a
            // temporary file that belongs to another upload.
            m_temporaryPath = path;
            break;
        }
        m_outputFile.open(m_temporaryPath, std::ios::binary | std::ios::out | std::ios::trunc);
        if (!m_outputFile.is_open())
            throw std::runtime_error("Failed to create temporary file: " + m_temporaryPath);
        GetGrpcLogger()->info("Upload: Created temporary file: {}", m_temporaryPath);
    }
    catch (const std::exception& error)
    {
        throw std::runtime_error(std::string("Failed to create upload file: ") + error.what());
    }
}

// Appends one chunk in order of arrival. An exception from here is caught in OnRead, which aborts
// the call with INVALID_ARGUMENT.
void FileUploadConsumerProducer::WriteChunk(const FileStore::UploadRequest& request)
{
    if (!request.has_chunk())
        throw std::runtime_error("Message doesn't contain chunk data");
    const auto& data = request.chunk().data();
    // Counted before the write, so the total is what arrived. OnReadsDone compares it with the
    // announced size.
    m_receivedBytes += data.size();
    GetGrpcLogger()->info("Upload: Received block {}, size: {} bytes, total: {} bytes", m_receivedBlocks,
                          data.size(), m_receivedBytes);
    ++m_receivedBlocks;
    if (!m_outputFile.is_open())
        throw std::runtime_error("File stream is not open");
    m_outputFile.write(data.data(), static_cast<std::streamsize>(data.size()));
    if (m_outputFile.fail())
        throw std::runtime_error("Failed to write data to file");
}

void FileUploadConsumerProducer::OnReadsDone()
{
    GetGrpcLogger()->info("Upload: All data received, total bytes: {}", m_receivedBytes);
    if (!m_started)
    {
        // Half-closed before any start: there is nothing to store.
        AbortStream(grpc::StatusCode::INVALID_ARGUMENT,
                    "Failed to process upload message: First message doesn't contain start data");
        return;
    }
    // With 1000 bytes announced and 600 received, the call is aborted and the temporary file
    // removed. An announced size of zero or less skips the comparison, which also keeps a negative
    // value out of the unsigned cast.
    if (m_announcedSize > 0 && m_receivedBytes != static_cast<std::uint64_t>(m_announcedSize))
    {
        // A call that broke off must not take the name of its hash.
        AbortStream(grpc::StatusCode::INVALID_ARGUMENT,
                    "Failed to process upload message: File size mismatch: received " +
                        std::to_string(m_receivedBytes) + " bytes, expected " +
                        std::to_string(m_announcedSize) + " bytes");
        return;
    }
    try
    {
        FinalizeFile();
    }
    catch (const std::exception& error)
    {
        GetGrpcLogger()->error("Upload: Error finalizing file: {}", error.what());
        AbortStream(grpc::StatusCode::INTERNAL, std::string("File finalization failed: ") + error.what());
        return;
    }
    if (!m_stream)
    {
        GetGrpcLogger()->warn("Upload: Cannot send completion response - stream is null");
        return;
    }
    // A small or empty upload can be finished while the ready reply is still being written, so the
    // completion may have to wait for OnWriteReady.
    WhenWritable([this] { SendCompletion(); });
}

void FileUploadConsumerProducer::SendCompletion()
{
    try
    {
        FileStore::UploadResponse response;
        auto* done = response.mutable_write_done_reply();
        done->set_status(FileStore::UploadResponse::WriteDoneReply::STATUS_OK);
        // When the file was already stored by an earlier upload, this is the path of that existing
        // file, and the status is still OK.
        done->set_uploaded_file_path(m_finalPath);
        Write(response);
        m_stream->Finish();
        GetGrpcLogger()->debug("Upload: Successfully sent completion response and finished stream");
    }
    catch (const std::exception& error)
    {
        GetGrpcLogger()->warn("Upload: Failed to send completion response: {}", error.what());
    }
}

// Gives the finished temporary file its final name. The metadata document is written only by the
// upload that gets the name, so a duplicate leaves the first one's document alone.
void FileUploadConsumerProducer::FinalizeFile()
{
    // Closing flushes the buffered bytes, so they are handed to the system before the file appears
    // under its final name.
    if (m_outputFile.is_open())
        m_outputFile.close();
    if (m_uploadDirectory.empty())
        m_uploadDirectory = GetUploadDirectory();
    const std::string basePath = m_uploadDirectory + m_fileNameBase;
    m_finalPath = basePath + ".zip";
    // The rename never replaces: of two uploads of one file, the first to
    // arrive keeps the name and the other one's data are discarded.
    bool exists = std::filesystem::exists(std::filesystem::symlink_status(m_finalPath));
    if (!exists &&
        ::renameat2(AT_FDCWD, m_temporaryPath.c_str(), AT_FDCWD, m_finalPath.c_str(), RENAME_NOREPLACE) != 0)
    {
        // Another upload may take the name between the check above and the rename.
        // RENAME_NOREPLACE then fails with EEXIST, which is handled like a file found by the
        // check; other errors are thrown and make OnReadsDone abort.
        if (errno != EEXIST)
            throw LastError("rename " + m_temporaryPath + " to " + m_finalPath);
        exists = true;
    }
    if (exists)
    {
        std::filesystem::remove(m_temporaryPath);
        GetGrpcLogger()->info("Upload: File already exists, removed temporary file");
    }
    else
    {
        CreateJsonMetadata(basePath);
        GetGrpcLogger()->info("Upload: File successfully uploaded to: {}", m_finalPath);
    }
    GetGrpcLogger()->info("Upload: Upload completed successfully, total size: {} bytes", m_receivedBytes);
}

// Failures are logged and not passed on: the file already has its final name by now, so the upload
// still counts as completed without its document.
void FileUploadConsumerProducer::CreateJsonMetadata(const std::string& basePath)
{
    try
    {
        std::string document;
        if (m_metadataSha1.empty() && m_metadataSha256.empty())
            document = "null";
        else
        {
            document = "{\n";
            // The comma is written only if a second entry follows. Two hashes give a "sha1" line
            // ending in a comma and then a "sha256" line; a single hash gives one line without a
            // comma.
            if (!m_metadataSha1.empty())
                document +=
                    "    \"sha1\": \"" + m_metadataSha1 + "\"" + (m_metadataSha256.empty() ? "\n" : ",\n");
            if (!m_metadataSha256.empty())
                document += "    \"sha256\": \"" + m_metadataSha256 + "\"\n";
            document += "}";
        }
        const std::string path = basePath + ".json";
        std::ofstream file(path, std::ios::out | std::ios::trunc);
        if (!file.is_open())
            throw std::runtime_error("Failed to create JSON metadata file: " + path);
        file << document;
        file.close();
        GetGrpcLogger()->info("Upload: Created JSON metadata file: {}", path);
    }
    catch (const std::exception& error)
    {
        GetGrpcLogger()->error("Upload: Failed to create JSON metadata: {}", error.what());
    }
}

// The cleanup has its own catch, so a file that cannot be removed does not keep the uploader from
// getting a status. Before a temporary name has been claimed there is nothing to remove.
void FileUploadConsumerProducer::AbortStream(std::int32_t code, const std::string& reason)
{
    try
    {
        if (m_outputFile.is_open())
            m_outputFile.close();
        if (!m_temporaryPath.empty() &&
            std::filesystem::exists(std::filesystem::symlink_status(m_temporaryPath)))
        {
            std::filesystem::remove(m_temporaryPath);
            GetGrpcLogger()->info("Upload: Cleaned up temporary file: {}", m_temporaryPath);
        }
    }
    catch (const std::exception& error)
    {
        GetGrpcLogger()->warn("Upload: Failed to abort stream: {}", error.what());
    }
    // The step below holds its own copies of code and reason, because it may run after this method
    // has returned and the caller's string is gone.
    if (!m_stream)
        return;
    // The error reply waits for a ready reply still being written.
    WhenWritable([this, code, reason] { WriteDoneAndFinish(code, reason); });
}

// Must be reached through WhenWritable, as it writes at once. The write-done reply carries only an
// unknown status; the code and the reason travel in the result given to Finish.
void FileUploadConsumerProducer::WriteDoneAndFinish(std::int32_t code, const std::string& reason)
{
    try
    {
        FileStore::UploadResponse response;
        response.mutable_write_done_reply()->set_status(
            FileStore::UploadResponse::WriteDoneReply::STATUS_UNKNOWN);
        Write(response);
        m_stream->Finish(UploadResult(CGrpcException(static_cast<grpc::StatusCode>(code), reason)));
        GetGrpcLogger()->debug("Upload: Stream aborted with error - Code: {}, Reason: {}", code, reason);
    }
    catch (const std::exception& error)
    {
        GetGrpcLogger()->warn("Upload: Failed to abort stream: {}", error.what());
    }
}

}  // namespace Brix::NetworkGrpc::ServerGrpcVanilla::ServiceHandlers
