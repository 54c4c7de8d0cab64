/*
 * Holds the logic behind two replication requests about static objects, apart from their
 * transport. ListStaticObjects compares the peer's group hashes with the stored objects and
 * answers with object hashes only where the two sides differ. LoadStaticObjectData then serves one
 * object in full, after checking that its type is registered and that the peer holds it. The other
 * functions support this work: readable type names, removal of a certificate's private key, a log
 * text without the payload, retries with growing pauses, and the symbols of a connection log
 * entry.
 */
#include "network/replication/staticobjects/StaticObjectHandlers.h"

#include <spdlog/spdlog.h>

#include <boost/shared_ptr.hpp>
#include <boost/uuid/string_generator.hpp>
#include <boost/uuid/uuid_io.hpp>
#include <deque>
#include <map>
#include <set>

#include "DataDefinition/Replication/replicationstaticobject_certificates.pb.h"
#include "DataDefinition/StaticObject/staticobjecttype_proto.pb.h"
#include "Services/Replication/rpc_get_static_objects.pb.h"
#include "Services/Replication/rpc_get_static_objects_data.pb.h"
#include "database/logs/SymbolContainer.h"
#include "database/mappers/interfaces/ReplicationStaticObjectsMapper.h"
#include "infrastructure/utilities/replication/ObjectHasher.h"
#include "infrastructure/utilities/replication/StaticObjectFilter.h"
#include "infrastructure/utilities/replication/TransactionRecord.h"

namespace Brix::Replication
{

namespace
{

using Brix::Common::DataDefinition::StaticObject::StaticObjectType;
using Brix::Common::Replication::CObjectHasher;
using Brix::Common::Replication::CStaticObjectFilter;
using Brix::Common::Services::Replication::ResponseStatus;
using RecordPtr = std::shared_ptr<Brix::Common::Replication::CTransactionRecord>;

// Used for both kinds of refusal, so the answer's text does not tell an unregistered type from an
// object the peer does not hold.
constexpr const char* kCannotAccess = "Cannot access specified object";

// The symbols of the computer-connected log.
enum ComputerConnectedSymbol : std::int32_t
{
    Severity = 113,
    SourceUuid = 107,
    Occurred = 114,
    ComputerUuid = 115,
    RemoteHost = 3162,
};

// Gives empty text for a number the enum does not define; GetObjectTypeName relies on that to fall
// back to the number.
std::string EnumeratorName(std::int32_t type)
{
    return Brix::Common::DataDefinition::StaticObject::StaticObjectType_IsValid(type)
               ? Brix::Common::DataDefinition::StaticObject::StaticObjectType_Name(
                     static_cast<StaticObjectType>(type))
               : std::string();
}

std::string HexText(const std::string& bytes)
{
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    // The byte must be unsigned: a negative char shifted right would index before the digit table.
    // The byte 0xAF gives "af".
    for (const unsigned char byte : bytes)
    {
        text += kDigits[byte >> 4];
        text += kDigits[byte & 0x0F];
    }
    return text;
}

// The asking computer's UUID: the empty text is the nil UUID, any other text
// must be a UUID.
boost::uuids::uuid PeerUuid(const std::string& peer)
{
    // The generator throws on text that is not a UUID, and the exception passes through to the
    // caller.
    return peer.empty() ? boost::uuids::uuid{} : boost::uuids::string_generator()(peer);
}

}  // namespace

std::string GetObjectTypeName(std::int32_t type)
{
    const std::string name = EnumeratorName(type);
    return name.empty() ? std::to_string(type) : name;
}

// Works in place on the serialized certificate. Data in which no key is found keeps its exact
// bytes; otherwise the message is serialized again with an empty key.
void StripCertificatePrivateKey(std::string& data)
{
    Brix::Common::DataDefinition::Replication::ReplicationCACertificateData certificate;
    certificate.ParsePartialFromString(data);
    if (certificate.certificate_private_key_blob().empty())
        return;
    certificate.set_certificate_private_key_blob("");
    data = certificate.SerializePartialAsString();
}

// Adds one list per changed group, then one per registered type that no group named. For example,
// with types 1, 2 and 3 registered and a matching group {1, 2}, only type 3 is listed, and only if
// it has objects. Lists are appended, so the response should come in without any.
void ListStaticObjects(const StaticObjectRecords& peerObjects,
                       const Brix::Common::Services::Replication::GetStaticObjectsRequest& request,
                       Brix::Common::Services::Replication::GetStaticObjectsResponse& response,
                       spdlog::logger& logger, const std::string& peer)
{
    logger.debug("RpcGetStaticObjectsHandler: Loaded {} static objects from database for peer {}",
                 peerObjects.size(), peer);
    // Keyed by UUID, so of two records with the same UUID the later one counts.
    std::map<boost::uuids::uuid, RecordPtr> objects;
    for (const auto& record : peerObjects)
        objects[record->GetObjectUuid()] = record;
    // Records of one type in descending UUID order.
    std::map<std::int32_t, std::deque<RecordPtr>> byType;
    // The map is walked in ascending UUID order, so pushing to the front gives the descending
    // order.
    for (const auto& [uuid, record] : objects)
        byType[record->GetObjectType()].push_front(record);
    const auto& registered = CStaticObjectFilter::Instance().GetTypes(false);
    // Starts as all registered types and loses those the peer names; what is left are types the
    // peer did not ask about.
    std::set<std::int32_t> remaining(registered.begin(), registered.end());

    const auto appendList = [&](const std::set<std::int32_t>& types)
    {
        auto& list = *response.add_static_objects();
        for (const auto type : types)
        {
            list.add_object_types(type);
            // A type without records is still named in the list, just with no hashes under it.
            if (const auto found = byType.find(type); found != byType.end())
                for (const auto& record : found->second)
                    list.add_static_object_hash()->set_hash_sha256(record->GetHash());
        }
    };

    for (const auto& group : request.static_object_group())
    {
        const std::set<std::int32_t> types(group.object_types().begin(), group.object_types().end());
        if (types.empty())
        {
            logger.error("RpcGetStaticObjectsHandler: Received empty static objects group for {}", peer);
            continue;
        }
        const std::string& sent = group.group_hash().hash_sha256();
        // The peer sends its hash as hex text while the computed one is raw bytes, so the two are
        // brought to the same form before they are compared.
        const std::string received = CObjectHasher::HexToBinary(sent);
        const std::string computed = CObjectHasher::ComputeHashSHA256(objects, types);
        std::string typeText;
        for (const auto type : types)
            typeText += (typeText.empty() ? "" : ", ") + GetObjectTypeName(type);
        logger.debug(
            "RpcGetStaticObjectsHandler: Processing static objects group [{}] (received={}, computed={})",
            typeText, sent, HexText(computed));
        if (received != computed)
        {
            logger.debug(
                "RpcGetStaticObjectsHandler: Processing changed static objects group [{}] (received={}, "
                "computed={})",
                typeText, sent, HexText(computed));
            // One difference lists the whole group, because the group hash does not show which
            // object changed.
            appendList(types);
        }
        // Done for matching groups too; otherwise an unchanged type would be listed again below as
        // missing.
        for (const auto type : types)
            remaining.erase(type);
    }
    for (const auto type : remaining)
    {
        // The peer named no such type and there is nothing stored for it, so both sides already
        // agree.
        if (byType.count(type) == 0)
            continue;
        logger.debug("RpcGetStaticObjectsHandler: Processing missing static objects of types [{}]",
                     EnumeratorName(type));
        appendList({type});
    }
}

// Fills the response with either the object and an OK status or an error status alone. The mapper
// writes straight into the response, so the checks run on data that is already there, and a
// refusal has to wipe it.
void LoadStaticObjectData(Brix::Common::Database::IReplicationStaticObjectsMapper& mapper,
                          const std::string& id, const std::string& hashText, const std::string& peer,
                          Brix::Common::Services::Replication::GetStaticObjectsDataResponse& response,
                          spdlog::logger& logger)
{
    response.Clear();
    logger.debug("RpcGetStaticObjectsDataHandler: Loading static object {} data for peer {}", hashText, peer);
    auto& object = *response.mutable_static_object_data();
    mapper.GetStaticObject(id, *object.mutable_object_id(), *object.mutable_object_status(),
                           *object.mutable_object_replication_data(), *object.mutable_object_data());
    // A copy, not a reference, since the refusal clears the message this value comes from.
    const std::int32_t type = object.object_replication_data().object_type();
    const auto refuse = [&]
    {
        logger.error(
            "RpcGetStaticObjectsDataHandler: Failed to process request for object type {}{} data for peer {}",
            EnumeratorName(type), type, peer);
        // Drops the loaded object before the status is set, so that none of its data goes out with
        // the error.
        response.Clear();
        response.mutable_status()->set_status(ResponseStatus::INTERNAL_ERROR);
        response.mutable_status()->set_extended_error_text(kCannotAccess);
    };
    if (!CStaticObjectFilter::Instance().IsRegistered(type))
        return refuse();
    const std::string& uuid = object.object_id().uuid().uuid();
    const auto peerObjects = mapper.GetPeerObjects(PeerUuid(peer));
    bool held = false;
    // Compared as text, so the loaded UUID must have the lower-case, hyphenated form that
    // to_string produces.
    for (const auto& record : *peerObjects)
        held = held || boost::uuids::to_string(record->GetObjectUuid()) == uuid;
    if (!held)
        return refuse();
    // Has to come before the response is marked OK and returned, as the loaded data may still
    // carry the key.
    if (type == StaticObjectType::CERTIFICATE_AUTHORITY_CERTIFICATE)
        StripCertificatePrivateKey(*object.mutable_object_data());
    // This is only logged; the object is still returned with status OK.
    if (object.object_status().is_removed())
        logger.error(
            "RpcGetStaticObjectsDataHandler: Filetring objects failure: Object {} of type {} is removed",
            uuid, EnumeratorName(type));
    response.mutable_status()->set_status(ResponseStatus::OK);
    response.mutable_status()->clear_extended_error_text();
}

std::string GetStaticObjectsDataLogText(
    const Brix::Common::Services::Replication::GetStaticObjectsDataResponse& response)
{
    // A copy, so that cutting the payload out of the log text leaves the real response whole.
    auto shown = response;
    if (!shown.has_static_object_data())
        return shown.ShortDebugString();
    // Must be read before the data is cleared, or the log would show 0.
    const std::size_t size = shown.static_object_data().object_data().size();
    shown.mutable_static_object_data()->clear_object_data();
    std::string text = shown.ShortDebugString();
    // The size goes where the data stood: inside the object's braces.
    const auto close = text.rfind('}');
    const std::string size_text = "object_data_size: " + std::to_string(size);
    if (close == std::string::npos)
        return text + " " + size_text;
    text.insert(close, (text[close - 1] == '{' ? "" : " ") + size_text + " ");
    return text;
}

// Runs the attempt up to three times and returns true at the first that does not throw. Only
// exceptions derived from std::exception are retried; others, and those thrown by the callbacks,
// go to the caller. Nothing is undone between tries, so an attempt must be able to start over
// after stopping halfway.
bool RunStaticObjectAttempts(const std::function<void()>& attempt,
                             const std::function<void(int, const std::exception&)>& onRetry,
                             const std::function<void(const std::exception&)>& onFailure,
                             const std::function<void(std::chrono::milliseconds)>& pause)
{
    for (int number = 1; number <= 3; ++number)
    {
        try
        {
            attempt();
            return true;
        }
        catch (const std::exception& error)
        {
            // The last failure goes to onFailure alone, without a retry notice or a pause.
            if (number == 3)
            {
                onFailure(error);
                return false;
            }
            onRetry(number, error);
            // Waits 1000 ms after the first failure and 2000 ms after the second, so 3 seconds at
            // most in total.
            pause(std::chrono::milliseconds(number * 1000));
        }
    }
    return false;
}

void FillComputerConnectedSymbols(Brix::Common::Logs::ISymbolContainer& symbols,
                                  const std::string& serverUuid, const std::string& computer,
                                  const std::string& remoteHost)
{
    symbols.AddInt64(Severity, 1);
    symbols.AddUuid(SourceUuid, serverUuid);
    symbols.AddCurrentTime(Occurred);
    symbols.AddUuid(ComputerUuid, computer);
    // An unknown host leaves the symbol out instead of storing an empty string.
    if (!remoteHost.empty())
        symbols.AddString(RemoteHost, remoteHost);
}

}  // namespace Brix::Replication
