/*
 * Follows the three console log calls through their bus messages. It looks up the request and
 * response numbers in the catalogue, copies protobuf payloads into messages and back to compare
 * them, and then checks equality and the refusal of writes after freezing. The helpers build
 * payloads with awkward content, such as embedded zero bytes, so that a lossy conversion shows.
 * Messages are filled first, frozen with SetReadOnly second and read through a const view last,
 * because the non-const getters of a frozen message throw.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Ahead of the area headers: it names the kernel's message interface
// relative to Brix::Common::Message, where an area namespace Kernel exists.
#include "messages/catalogue/CatalogueIndex.h"

#include "NetworkMessage/ConsoleApi/Logs/rpcgetblobfromlogrequest.pb.h"
#include "NetworkMessage/ConsoleApi/Logs/rpcgetblobfromlogresponse.pb.h"
#include "NetworkMessage/ConsoleApi/Logs/rpcmutethreatrequest.pb.h"
#include "NetworkMessage/ConsoleApi/Logs/rpcrefreshagentstaterequest.pb.h"
#include "infrastructure/protobuf/ProtoMessageEquals.h"
#include "messages/catalogue/Logs.h"
#include "messages/catalogue/tests/MessageTestSupport.h"

namespace Logs = Brix::Common::Message::Logs;
namespace RpcLogs = Brix::Common::NetworkMessage::ConsoleApi::Logs;
using Brix::Common::DataDefinition::Logs::LogSymbolContainer;
using Brix::Common::DataDefinition::Logs::MuteThreatLog;
using Brix::Common::Message::GetCatalogueEntries;
using Brix::Common::Protobuf::ProtoMessageEquals;
using Brix::Testing::MakeUuid;
using Brix::Testing::Pair;
using Brix::Testing::RunEqualityCases;
using testing::ThrowsMessage;

namespace
{

// The key of a stored log row as the console sends it: a number, a text and an
// identifier, each under its own symbol.
LogSymbolContainer MakeKeySpecification(std::int64_t number)
{
    // Only the number varies between calls, so two results with different numbers differ in the
    // first symbol alone. The equality test uses that to change one nested value.
    LogSymbolContainer keys;
    auto* first = keys.add_symbols();
    first->set_symbol_type(1718);
    first->mutable_symbol_data()->add_val_int(number);
    auto* second = keys.add_symbols();
    second->set_symbol_type(1739);
    // The length is given because the text holds a zero byte: 14 characters before it, the zero
    // itself and 4 after it make 19. Built from the literal alone, the string would end after 14.
    second->mutable_symbol_data()->add_val_string(std::string("C:\\quarantine\\\0item", 19));
    auto* third = keys.add_symbols();
    third->set_symbol_type(3538);
    *third->mutable_symbol_data()->add_val_uuid() = MakeUuid("0b5d3a6e-51a4-4c47-9f1e-2f2f6d0c9a11");
    return keys;
}

// Only these three fields are set. The others stay absent, which lets the round trip compare a
// sparse threat with a fuller one.
MuteThreatLog MakeThreat(std::int64_t csn, bool mute)
{
    MuteThreatLog threat;
    threat.set_csn(csn);
    threat.set_frontendthreats_product(4);
    threat.set_mute(mute);
    return threat;
}

// Every byte value once, a zero byte first: a payload that a text type would
// cut or change.
std::string EveryByte()
{
    std::string bytes;
    // The counter is an int because an unsigned char would wrap from 255 to 0 and the loop would
    // not end.
    for (int value = 0; value < 256; ++value)
        bytes.push_back(static_cast<char>(value));
    return bytes;
}

}  // namespace

TEST(LogsAreaTest, EachRequestIsAnsweredByTheResponseNumberedAfterIt)
{
    // Only the request's number is stored. The response is expected one higher, so 104 for a
    // request means 105 for its response.
    struct PairCase
    {
        std::string_view request;
        std::string_view response;
        std::int32_t requestNumber;
    };
    const std::vector<PairCase> pairs = {
        {"Logs::CGetBlobFromLogRequest", "Logs::CGetBlobFromLogResponse", 104},
        {"Logs::CMuteThreatRequest", "Logs::CMuteThreatResponse", 106},
        {"Logs::CRefreshAgentStateRequest", "Logs::CRefreshAgentStateResponse", 620},
    };
    // Keyed by qualified name, so that a kind and number can be fetched together for both halves
    // of a pair.
    std::map<std::string_view, std::pair<std::string_view, std::int32_t>> index;
    for (const auto& entry : GetCatalogueEntries())
        index[entry.qualifiedName] = {entry.kind, entry.number};
    for (const auto& pair : pairs)
    {
        SCOPED_TRACE(std::string(pair.request));
        // The presence checks come before the lookups because operator[] on a missing name would
        // insert an empty entry, and the failure would then show a wrong kind and number instead
        // of a missing class.
        ASSERT_EQ(index.count(pair.request), 1u);
        ASSERT_EQ(index.count(pair.response), 1u);
        // The explicit string_view gives the expected pair the same type as the stored one. A bare
        // literal would make it a pair with a char pointer.
        EXPECT_EQ(index[pair.request], std::make_pair(std::string_view("request"), pair.requestNumber));
        EXPECT_EQ(index[pair.response], std::make_pair(std::string_view("response"), pair.requestNumber + 1));
    }

    // These are settled at compile time, so a changed number stops the build before a test can
    // run.
    static_assert(Logs::CGetBlobFromLogRequest::GetClassType() == 104);
    static_assert(Logs::CGetBlobFromLogResponse::GetClassType() == 105);
    static_assert(Logs::CMuteThreatRequest::GetClassType() == 106);
    static_assert(Logs::CMuteThreatResponse::GetClassType() == 107);
    static_assert(Logs::CRefreshAgentStateRequest::GetClassType() == 620);
    static_assert(Logs::CRefreshAgentStateResponse::GetClassType() == 621);
    EXPECT_EQ(Logs::CGetBlobFromLogRequest().GetTypeName(), "GetBlobFromLogRequest");
    EXPECT_EQ(Logs::CRefreshAgentStateResponse().GetTypeName(), "RefreshAgentStateResponse");
}

// What a console handler takes from the console's call goes into the bus
// request and comes back out unchanged, and so does the answer on its way back.
TEST(LogsAreaTest, PayloadsOfTheConsoleCallsRoundTrip)
{
    // The values sit at the edges of their range: the largest and smallest 64-bit numbers and a
    // negative one. A narrower or unsigned member on the way would change at least one of them.
    RpcLogs::RpcGetBlobFromLogRequest call;
    call.set_csn(std::numeric_limits<std::int64_t>::max());
    call.set_symbolid(-1);
    *call.mutable_keyspecification() = MakeKeySpecification(std::numeric_limits<std::int64_t>::min());
    RpcLogs::RpcGetBlobFromLogRequest received;
    // Going through bytes gives the message fields that were parsed, as they would be after a
    // transfer, and not the ones set by hand above.
    ASSERT_TRUE(received.ParseFromString(call.SerializeAsString()));
    Logs::CGetBlobFromLogRequest request;
    request.SetCsn(received.csn());
    request.SetSymbolId(received.symbolid());
    request.SetKeySpecification(received.keyspecification());
    request.SetReadOnly();
    // A frozen message is read through its const getters, as a handler sees it.
    const auto& frozenRequest = std::as_const(request);
    RpcLogs::RpcGetBlobFromLogRequest back;
    back.set_csn(frozenRequest.GetCsn());
    back.set_symbolid(frozenRequest.GetSymbolId());
    *back.mutable_keyspecification() = frozenRequest.GetKeySpecification();
    // Comparing the serialised forms takes in the nested key symbols too, including the text with
    // the zero byte.
    EXPECT_EQ(back.SerializeAsString(), call.SerializeAsString());

    Logs::CGetBlobFromLogResponse response;
    const std::string blob = EveryByte();
    // The payload changes type twice, from char to uint8_t here and back to char for the answer.
    // Where char is signed, the byte 255 starts as -1, becomes 255 in the vector and returns as
    // -1, so the strings match again.
    response.SetBlobData(std::vector<std::uint8_t>(blob.begin(), blob.end()));
    response.SetReadOnly();
    const auto& data = std::as_const(response).GetBlobData();
    RpcLogs::RpcGetBlobFromLogResponse answer;
    answer.set_blobdata(std::string(data.begin(), data.end()));
    EXPECT_EQ(answer.blobdata(), blob);

    RpcLogs::RpcMuteThreatRequest mute;
    *mute.add_threats() = MakeThreat(7, true);
    auto* full = mute.add_threats();
    *full = MakeThreat(8, false);
    // These fields are set after the assignment above, which replaces the whole element and would
    // clear them. The explicit false is deliberate: a field given as false is not the same as the
    // absent field of the first threat.
    full->set_fromserver(false);
    full->set_mutegroup(true);
    full->set_autoresolved(true);
    full->set_useruuid("5c1e7d1a-7a0b-4a8e-8c40-4e1c1f2f3a4b");
    Logs::CMuteThreatRequest muteRequest;
    // The braces build the vector from the iterator range of the repeated field, so the threats
    // keep their order.
    muteRequest.SetThreats({mute.threats().begin(), mute.threats().end()});
    muteRequest.SetReadOnly();
    RpcLogs::RpcMuteThreatRequest muteBack;
    for (const auto& threat : std::as_const(muteRequest).GetThreats())
        *muteBack.add_threats() = threat;
    // The serialised form also keeps which optional fields were given.
    EXPECT_EQ(muteBack.SerializeAsString(), mute.SerializeAsString());

    RpcLogs::RpcRefreshAgentStateRequest refresh;
    *refresh.mutable_computeruuid() = MakeUuid("9f0e8d7c-6b5a-4493-8271-605f4e3d2c1b");
    Logs::CRefreshAgentStateRequest refreshRequest;
    refreshRequest.SetComputerUuid(refresh.computeruuid());
    refreshRequest.SetReadOnly();
    EXPECT_TRUE(ProtoMessageEquals(std::as_const(refreshRequest).GetComputerUuid(), refresh.computeruuid()));
}

TEST(LogsAreaTest, EqualityComparesEveryMember)
{
    using Blob = Logs::CGetBlobFromLogRequest;
    using BlobData = Logs::CGetBlobFromLogResponse;
    using Mute = Logs::CMuteThreatRequest;
    using Refresh = Logs::CRefreshAgentStateRequest;
    // Returns a function that fills a message later. The inner lambda copies the three numbers,
    // since the parameters are gone by the time it runs.
    const auto blobRequest = [](std::int64_t csn, std::int64_t symbol, std::int64_t key)
    {
        return [=](Blob& m)
        {
            m.SetCsn(csn);
            m.SetSymbolId(symbol);
            m.SetKeySpecification(MakeKeySpecification(key));
        };
    };
    // The vector is held inside the returned function and copied into the message, so running the
    // function again gives the same bytes.
    const auto bytes = [](std::vector<std::uint8_t> data)
    { return [=](BlobData& m) { m.SetBlobData(data); }; };
    const auto threats = [](std::vector<MuteThreatLog> list) { return [=](Mute& m) { m.SetThreats(list); }; };
    const auto computer = [](std::string uuid)
    { return [=](Refresh& m) { m.SetComputerUuid(MakeUuid(uuid)); }; };
    // A row holds a label, two fill functions and the expected result. The unequal blob request
    // rows change one member at a time, so a member left out of IsEqual makes its row come out
    // equal. The list rows show that length, order and repeats count: one threat differs from the
    // same threat given twice.
    RunEqualityCases({
        {"blob request: same row", Pair<Blob>(blobRequest(5, 1718, 3), blobRequest(5, 1718, 3)), true},
        {"blob request: other row", Pair<Blob>(blobRequest(5, 1718, 3), blobRequest(6, 1718, 3)), false},
        {"blob request: other symbol", Pair<Blob>(blobRequest(5, 1718, 3), blobRequest(5, 1739, 3)), false},
        {"blob request: other key value", Pair<Blob>(blobRequest(5, 1718, 3), blobRequest(5, 1718, 4)),
         false},
        {"blob: same bytes", Pair<BlobData>(bytes({0, 1, 255}), bytes({0, 1, 255})), true},
        {"blob: last byte differs", Pair<BlobData>(bytes({0, 1, 255}), bytes({0, 1, 254})), false},
        {"blob: one byte shorter", Pair<BlobData>(bytes({0, 1, 255}), bytes({0, 1})), false},
        {"blob: empty against a zero byte", Pair<BlobData>(bytes({}), bytes({0})), false},
        {"threats: same list",
         Pair<Mute>(threats({MakeThreat(1, true), MakeThreat(2, false)}),
                    threats({MakeThreat(1, true), MakeThreat(2, false)})),
         true},
        {"threats: other order",
         Pair<Mute>(threats({MakeThreat(1, true), MakeThreat(2, false)}),
                    threats({MakeThreat(2, false), MakeThreat(1, true)})),
         false},
        {"threats: unmute instead of mute",
         Pair<Mute>(threats({MakeThreat(1, true)}), threats({MakeThreat(1, false)})), false},
        {"threats: one more",
         Pair<Mute>(threats({MakeThreat(1, true)}), threats({MakeThreat(1, true), MakeThreat(1, true)})),
         false},
        {"computer: same", Pair<Refresh>(computer("a"), computer("a")), true},
        {"computer: other", Pair<Refresh>(computer("a"), computer("b")), false},
    });
}

TEST(LogsAreaTest, FrozenRequestsRefuseChanges)
{
    Logs::CGetBlobFromLogRequest blob;
    blob.SetReadOnly();
    EXPECT_THAT([&] { blob.SetCsn(1); }, ThrowsMessage<std::runtime_error>("Message is read only"));
    // The message is not const, so this call picks the mutable getter, which has to throw before
    // it hands out a reference. Guarding the setters alone would leave this way in open.
    EXPECT_THAT([&] { blob.GetKeySpecification().add_symbols(); },
                ThrowsMessage<std::runtime_error>("Message is read only"));
    Logs::CMuteThreatRequest mute;
    mute.SetReadOnly();
    // The list getter follows the same rule: the throw comes from GetThreats, so push_back is
    // never reached.
    EXPECT_THAT([&] { mute.GetThreats().push_back(MakeThreat(1, true)); },
                ThrowsMessage<std::runtime_error>("Message is read only"));
}
