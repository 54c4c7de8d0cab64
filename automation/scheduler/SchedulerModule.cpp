/*
 * Serves the scheduler's control messages and sends out its ticks. The processor finds a handler
 * by message type; the handler calls the time scheduler and, for requests, replies with a result
 * or with the exception that MakeErrorReply wraps. Sleep registration and unregistering send no
 * reply and only log failures. Ticks run the other way: the time scheduler calls CTickHandler,
 * which sends the user data as a message. OnInitialize creates the time scheduler the handlers
 * use, OnPrepareStop stops its ticking, and handlers that depend on ticks ask CheckTicking first.
 */
#include "automation/scheduler/SchedulerModule.h"

#include <spdlog/spdlog.h>

#include <boost/date_time/posix_time/posix_time.hpp>
#include <utility>

#include "automation/scheduler/CrontabExceptions.h"
#include "automation/scheduler/CrontabParser.h"
#include "automation/scheduler/SchedulerLogger.h"
#include "automation/scheduler/TimeConversion.h"
#include "automation/scheduler/TimeScheduler.h"
#include "kernel/ResourceCollection.h"
#include "kernel/interfaces/TimeZoneDatabase.h"
#include "kernel/interfaces/Translator.h"
#include "kernel/module/ResponseException.h"
#include "kernel/module/SchedulerException.h"
#include "kernel/module/security/UserContext.h"
#include "messages/catalogue/Scheduler.h"
#include "messages/scheduler/SchedulerMessageTypes.h"

namespace Brix::Scheduler
{

namespace pt = boost::posix_time;
namespace Msg = Brix::Common::Message::Scheduler;
using Brix::Common::Kernel::MessageType;
using Brix::Common::Module::CInterModuleExceptionDefault;
using Brix::Common::Module::CResponseException;
using Brix::Common::Security::CUserContext;

namespace
{

// MakeErrorReply puts these codes into the three scheduler exception classes;
// CInterModuleExceptionDefault gets the error text alone.
constexpr std::uint64_t kNoEventCode = 0x500000005;
constexpr std::uint64_t kFormatCode = 0x500000006;
constexpr std::uint64_t kTimeInPastCode = 0x500000007;

// Which scheduler errors a handler answers with their own classes; any other
// error is answered as CInterModuleExceptionDefault.
enum ErrorMapping : unsigned
{
    // Each value is a bit of its own, so handlers combine them: kMapNoEvent | kMapNotTicking is 2
    // + 8 = 10.
    kMapFormat = 1,
    kMapNoEvent = 2,
    kMapTimeInPast = 4,
    // Changes only the logging: the reply class is the default one either way, but with this bit
    // the line is a warning instead of an error.
    kMapNotTicking = 8,
};

// Turns a wrong message class into an exception that the handlers log or answer, so they never
// work on a null result of the cast. `message` itself must not be null.
template <class T>
std::shared_ptr<T> As(const std::shared_ptr<Brix::Common::Kernel::IMessage>& message)
{
    auto typed = std::dynamic_pointer_cast<T>(message);
    if (!typed)
    {
        throw std::runtime_error("Unexpected message class: " + message->GetTypeName());
    }
    return typed;
}

// Null is accepted, as log and error texts are also written for messages without user data.
std::string TypeNameOf(const std::shared_ptr<Brix::Common::Kernel::IMessage>& message)
{
    return message ? message->GetTypeName() : std::string("(no user data)");
}

// The copy of a definition must carry its required fields, and so must each
// part of it that is present.
void CheckRequiredFields(const CTimeScheduler::TimeEvent& timeEvent)
{
    if (!timeEvent.IsInitialized())
    {
        throw std::runtime_error("Invalid TimeEvent. Possible reason - required fields missing.");
    }
}

std::shared_ptr<CCrontabScheduler> MakeCronScheduler(CCrontabParser& parser,
                                                     const CTimeScheduler::TimeEvent& timeEvent)
{
    // A parse that throws ends the handler's work before the time scheduler is called.
    std::string expression = timeEvent.timespecification();
    return std::make_shared<CCrontabScheduler>(parser.Parse(expression));
}

// Year, month and day 0 form no real date, so all zeros can stand for a start that was not given
// without hiding a valid time.
bool AllFieldsZero(const Brix::Common::DataDefinition::Common::UTCTime& time)
{
    return time.year() == 0 && time.month() == 0 && time.day() == 0 && time.hour() == 0 &&
           time.minute() == 0 && time.second() == 0;
}

}  // namespace

CSchedulerModule::CControlMessageProcessor::CControlMessageProcessor(CSchedulerModule* module)
    : m_module(module)
{
    // A new message type needs an entry here and one in the order list of OnInitialize; with the
    // second alone it would arrive and be dropped with an error line.
    m_handlers = {
        {Msg::CGetRemainingTimeBySpecRequest::GetClassType(), &CSchedulerModule::MsgGetRemainingTimeBySpec},
        {Msg::CGetRemainingTimeByUserDataRequest::GetClassType(),
         &CSchedulerModule::MsgGetRemainingTimeByUserData},
        {Msg::CRegisterTimeEvent::GetClassType(), &CSchedulerModule::MsgRegisterTimeEvent},
        {Msg::CUnregisterTimeEvent::GetClassType(), &CSchedulerModule::MsgUnregisterTimeEvent},
        {Msg::CValidateTimeEvent::GetClassType(), &CSchedulerModule::MsgValidateTimeEvent},
        {Msg::CGetNextTimeRangeRequest::GetClassType(), &CSchedulerModule::MsgGetNextTimeRange},
        {Msg::CRegisterSleepEvent::GetClassType(), &CSchedulerModule::MsgRegisterSleepEvent},
        {Msg::CGetLastTickRequest::GetClassType(), &CSchedulerModule::MsgGetLastTick},
        {Msg::CGetAllTimeZoneDetailsRequest::GetClassType(), &CSchedulerModule::MsgGetAllTimeZoneDetails},
        {Msg::CGetNextOccurrencesByUserDataRequest::GetClassType(),
         &CSchedulerModule::MsgGetNextOccurrencesByUserData},
    };
}

void CSchedulerModule::CControlMessageProcessor::ProcessMessage(const MessagePtr& message)
{
    const auto it = m_handlers.find(message->GetType());
    if (it == m_handlers.end())
    {
        GetSchedulerLogger()->error("New message received but cannot find a message handler.");
        return;
    }
    GetSchedulerLogger()->info("Received message: {}", message->GetTypeName());
    (m_module->*(it->second))(message);
}

void CSchedulerModule::CTickHandler::Tick(std::shared_ptr<Brix::Common::Kernel::IMessage> userData,
                                          std::shared_ptr<CUserContext> userContext)
{
    // A tick that comes while the module is stopping is dropped without a log line.
    if (m_module->IsStopping())
    {
        return;
    }
    // The register handlers pass on the context that is current at registration. The one handed
    // back with the tick has to be current before the message is sent.
    CUserContext::SetCurrent(userContext);
    try
    {
        // A failed send is logged below and does not reach the time scheduler, which calls this
        // method.
        m_module->SendMessage(userData);
    }
    catch (const std::exception& error)
    {
        GetSchedulerLogger()->error("Failed while trying to tick {}  because :{}", TypeNameOf(userData),
                                    error.what());
    }
}

// The processor and the tick handler are given a pointer back to the module, so neither may be
// used once it is gone. The time scheduler is not made here but in OnInitialize, which is why
// other methods check it for null.
CSchedulerModule::CSchedulerModule(ISchedulerClockPtr clock)
    : m_clock(std::move(clock)),
      m_controlMessageProcessor(std::make_shared<CControlMessageProcessor>(this)),
      m_tickHandler(std::make_shared<CTickHandler>(this)),
      m_cronParser(std::make_shared<CCrontabParser>())
{
}

// The kernel stops the module, and so its inbox thread, before it destroys
// it. The members go in reverse order: the translator, the cron parser, the
// tick handler and the time scheduler, whose destruction ends its threads
// while the common module's bus is still there for a last tick.
CSchedulerModule::~CSchedulerModule() = default;

void CSchedulerModule::OnInitialize(const Brix::Common::Kernel::CResourceCollectionPtr& resources)
{
    const auto& types = Msg::kSchedulerControlMessageTypes;
    // The subscription order of the module: 244, 245, 248, 247, 250, 251, 242, 466, 543, 626.
    const std::vector<MessageType> order = {Msg::CGetRemainingTimeBySpecRequest::GetClassType(),
                                            Msg::CGetRemainingTimeByUserDataRequest::GetClassType(),
                                            Msg::CRegisterTimeEvent::GetClassType(),
                                            Msg::CRegisterSleepEvent::GetClassType(),
                                            Msg::CUnregisterTimeEvent::GetClassType(),
                                            Msg::CValidateTimeEvent::GetClassType(),
                                            Msg::CGetNextTimeRangeRequest::GetClassType(),
                                            Msg::CGetLastTickRequest::GetClassType(),
                                            Msg::CGetAllTimeZoneDetailsRequest::GetClassType(),
                                            Msg::CGetNextOccurrencesByUserDataRequest::GetClassType()};
    // The build fails when the catalogue gains or loses a type. Only the count is compared, so
    // `order` and the processor's table have to be kept in step by hand.
    static_assert(std::tuple_size_v<std::decay_t<decltype(types)>> == 10);
    SubscribeWithProcessor(order, m_controlMessageProcessor);

    // The translator is optional: without it, MsgGetAllTimeZoneDetails answers with an error and
    // the other handlers work as usual.
    if (resources->HasResource(Brix::Common::Kernel::ResourceType::Translator))
    {
        m_translator = resources->GetResourceAs<Brix::Common::Kernel::ITranslatorResource>(
            Brix::Common::Kernel::ResourceType::Translator);
    }
    // A repeated call keeps the existing time scheduler and its registrations, and the tick
    // handler is not added twice.
    if (!m_timeScheduler)
    {
        m_timeScheduler = std::make_shared<CTimeScheduler>(m_clock);
        m_timeScheduler->AddTickHandler(m_tickHandler);
    }
}

void CSchedulerModule::OnPrepareStop()
{
    // Null when the module is stopped before OnInitialize has run.
    if (m_timeScheduler)
    {
        m_timeScheduler->StopTicking();
    }
}

void CSchedulerModule::CheckTicking(const std::string& method, const std::string& message) const
{
    // A time scheduler that was never created counts as not ticking, so code after this check can
    // use the pointer. `method` and `message` serve only the error text.
    if (!m_timeScheduler || !m_timeScheduler->IsTicking())
    {
        throw SchedulerNotTicking("Scheduler is not ticking. Shutdown in progress. [Method=" + method +
                                  ";Message=" + message + "]");
    }
}

void CSchedulerModule::Reply(const MessagePtr& request, const MessagePtr& response)
{
    // The request's id is copied into the response so that the requester can match the two. If
    // either message is of another kind, the response is sent without an id.
    const auto* asked = dynamic_cast<const Brix::Common::Module::CRequest*>(request.get());
    if (auto* answer = dynamic_cast<Brix::Common::Module::CResponse*>(response.get()); answer && asked)
    {
        answer->SetRequestId(asked->GetRequestId());
    }
    SendMessage(response);
}

namespace
{

// Builds the error reply of the exception being handled and logs it as the
// error table says.
std::shared_ptr<CResponseException> MakeErrorReply(std::exception_ptr error, unsigned mapping,
                                                   const char* ownLine, bool log = true)
{
    auto reply = std::make_shared<CResponseException>();
    const auto logger = GetSchedulerLogger();
    // The fallback for errors without a class of their own: logs the text, set into `ownLine` when
    // there is one, and replies with the default exception. With "MsgGetLastTick exception:{}" and
    // the error "x", the line reads "MsgGetLastTick exception:x".
    const auto asDefault = [&](const std::exception& e)
    {
        // A caller that passes false writes its own line after the reply.
        if (!log)
        {
        }
        else if (ownLine != nullptr)
        {
            // The format string is known only at run time, which fmt accepts through runtime(); it
            // needs a {} where the error text is to go.
            logger->error(fmt::runtime(ownLine), e.what());
        }
        else
        {
            logger->error("{}", e.what());
        }
        reply->SetException(CInterModuleExceptionDefault(e.what()));
    };
    try
    {
        // Rethrowing lets the catch clauses choose by type; std::exception comes last because it
        // would take the more specific errors too. A crontab error whose bit is set in `mapping`
        // gets its own class and is not logged here; with the bit clear it goes through asDefault.
        std::rethrow_exception(error);
    }
    catch (const CCrontabValidationException& e)
    {
        (mapping & kMapFormat)
            ? reply->SetException(Brix::Common::Scheduler::CFormatException(e.what(), kFormatCode))
            : asDefault(e);
    }
    catch (const CCrontabNoEventException& e)
    {
        (mapping & kMapNoEvent)
            ? reply->SetException(Brix::Common::Scheduler::CNoEventException(e.what(), kNoEventCode))
            : asDefault(e);
    }
    catch (const CCrontabTimeInPastException& e)
    {
        (mapping & kMapTimeInPast)
            ? reply->SetException(Brix::Common::Scheduler::CTimeInPastException(e.what(), kTimeInPastCode))
            : asDefault(e);
    }
    catch (const SchedulerNotTicking& e)
    {
        if (mapping & kMapNotTicking)
        {
            logger->warn("{}", e.what());
            reply->SetException(CInterModuleExceptionDefault(e.what()));
        }
        else
        {
            asDefault(e);
        }
    }
    catch (const std::exception& e)
    {
        asDefault(e);
    }
    return reply;
}

// 1 + 2 + 4 = 7: the three crontab errors, but not kMapNotTicking, which a handler adds if it
// calls CheckTicking.
constexpr unsigned kMapTimeEvent = kMapFormat | kMapNoEvent | kMapTimeInPast;

}  // namespace

// Runs `work` and sends what it returns, or an error reply when it throws. The first Reply is
// inside the try as well, so a failure to send the result also leads to an error reply. `mapping`
// and `ownLine` matter only on failure.
template <class Work>
void CSchedulerModule::Answer(const MessagePtr& request, unsigned mapping, const char* ownLine, Work work)
{
    try
    {
        Reply(request, work());
    }
    catch (...)
    {
        Reply(request, MakeErrorReply(std::current_exception(), mapping, ownLine));
    }
}

// Has no reply, so the log is the one place where a failure shows. A scheduler that no longer
// ticks is expected during shutdown and logged as info, other errors as error.
void CSchedulerModule::MsgRegisterSleepEvent(const MessagePtr& message)
{
    try
    {
        const auto request = As<Msg::CRegisterSleepEvent>(message);
        const auto userData = request->GetUserData();
        if (!userData)
        {
            throw std::runtime_error("Cannot register sleep event. User data is null.");
        }
        CheckTicking("MsgRegisterSleepEvent", TypeNameOf(userData));
        m_timeScheduler->RegisterSleepEvent(request->GetSleepTime(), userData, CUserContext::GetCurrent());
    }
    catch (const SchedulerNotTicking& error)
    {
        GetSchedulerLogger()->info("{}", error.what());
    }
    catch (const std::exception& error)
    {
        GetSchedulerLogger()->error("{}", error.what());
    }
}

void CSchedulerModule::MsgRegisterTimeEvent(const MessagePtr& message)
{
    Answer(message, kMapTimeEvent | kMapNotTicking, nullptr,
           [&]
           {
               const auto request = As<Msg::CRegisterTimeEvent>(message);
               const auto userData = request->GetUserData();
               // Comes before the definition is parsed, so during shutdown the answer is the
               // not-ticking error even for a bad expression.
               CheckTicking("MsgRegisterTimeEvent", TypeNameOf(userData));
               // Read through the const view: a sealed request is only read.
               auto timeEvent = std::as_const(*request).GetTimeEvent();
               // GetNextOccurrence begins one second after its `from`, so a start of 08:00:00 is
               // stored as 07:59:59 and a search from there can still return 08:00:00. The change
               // is made in the copy, not in the message.
               if (timeEvent.has_starttime())
               {
                   // The start itself counts as an occurrence when it matches.
                   const auto start = UtcTimeToPtime(timeEvent.starttime());
                   *timeEvent.mutable_starttime() = PtimeToUtcTime(start - pt::seconds(1));
               }
               CheckRequiredFields(timeEvent);
               const auto cron = MakeCronScheduler(*m_cronParser, timeEvent);
               m_timeScheduler->RegisterTimeEvent(cron, timeEvent, userData, CUserContext::GetCurrent());
               // Carries no data: its arrival says that the registration did not throw.
               return std::make_shared<Msg::CRegisterTimeEventResponse>();
           });
}

// Sends no reply. The user data is the key by which the time scheduler finds what to delete; once
// the module is stopping, the message is ignored.
void CSchedulerModule::MsgUnregisterTimeEvent(const MessagePtr& message)
{
    if (IsStopping())
    {
        return;
    }
    try
    {
        m_timeScheduler->DeleteTab(As<Msg::CUnregisterTimeEvent>(message)->GetUserData());
    }
    catch (const std::exception& error)
    {
        GetSchedulerLogger()->error("{}", error.what());
    }
}

// Registers nothing and does not call CheckTicking, so a definition can still be validated after
// ticking has stopped.
void CSchedulerModule::MsgValidateTimeEvent(const MessagePtr& message)
{
    Answer(message, kMapTimeEvent, nullptr,
           [&]
           {
               const auto request = As<Msg::CValidateTimeEvent>(message);
               const auto timeEvent = request->GetTimeEvent();
               CheckRequiredFields(timeEvent);
               const auto cron = MakeCronScheduler(*m_cronParser, timeEvent);
               // Only an exception from this call makes the reply an error, since no result is
               // read. The start time is passed as sent, not one second earlier as in
               // MsgRegisterTimeEvent.
               m_timeScheduler->ValidateTimeEvent(*cron, timeEvent, request->GetIsValidatedByAgent());
               return std::make_shared<Msg::CValidateTimeEventResponse>();
           });
}

// The shared part of both remaining-time requests. `query` returns the seconds and fills in the
// next tick through its reference parameter; `method` only names the caller in the not-ticking
// error.
template <class Query>
void CSchedulerModule::AnswerRemainingTime(const MessagePtr& message, const char* method, Query query)
{
    Answer(message, kMapNoEvent | kMapNotTicking, nullptr,
           [&]
           {
               CheckTicking(method, "");
               pt::ptime nextTick;
               auto response = std::make_shared<Msg::CGetRemainingTimeResponse>();
               // Has to run before SetNextOccurrence, because the query is what gives `nextTick`
               // its value; until then it is not-a-date-time.
               response->SetRemainingSeconds(query(nextTick));
               response->SetNextOccurrence(nextTick);
               return response;
           });
}

void CSchedulerModule::MsgGetRemainingTimeByUserData(const MessagePtr& message)
{
    AnswerRemainingTime(message, "MsgGetRemainingTimeByUserData",
                        [&](pt::ptime& nextTick)
                        {
                            // The cast is part of the query and so runs inside Answer: a message
                            // of the wrong class gets an error reply, after the ticking check.
                            return m_timeScheduler->GetRemainingTimeByUserData(
                                As<Msg::CGetRemainingTimeByUserDataRequest>(message)->GetUserData(),
                                nextTick);
                        });
}

void CSchedulerModule::MsgGetRemainingTimeBySpec(const MessagePtr& message)
{
    AnswerRemainingTime(message, "MsgGetRemainingTimeBySpec",
                        [&](pt::ptime& nextTick)
                        {
                            return m_timeScheduler->GetRemainingTimeBySpec(
                                As<Msg::CGetRemainingTimeBySpecRequest>(message)->GetTimeEvent(), nextTick);
                        });
}

// Does not use Answer, since here the error reply has to go out before the log line, and that line
// also names the user data.
void CSchedulerModule::MsgGetNextOccurrencesByUserData(const MessagePtr& message)
{
    try
    {
        const auto request = As<Msg::CGetNextOccurrencesByUserDataRequest>(message);
        const auto& from = request->GetStartTime();
        // An all-zero start means now, cut to whole seconds.
        const auto start =
            AllFieldsZero(from) ? WholeSeconds(m_timeScheduler->UtcNow()) : UtcTimeToPtime(from);
        // A negative count asks for nothing. Without the check, -1 would turn into the largest
        // 64-bit number when cast to unsigned.
        const auto count = request->GetCount() < 0 ? 0 : static_cast<std::uint64_t>(request->GetCount());
        auto response = std::make_shared<Msg::CGetNextOccurrencesByUserDataResponse>();
        for (const auto& occurrence :
             m_timeScheduler->GetNextOccurrences(request->GetUserData(), start, count))
        {
            response->GetOccurrences().push_back(PtimeToUtcTime(occurrence));
        }
        Reply(message, response);
    }
    catch (const std::exception& error)
    {
        // The reply goes first; the line follows.
        Reply(message, MakeErrorReply(std::current_exception(), 0, nullptr, false));
        // As would throw again inside this catch block if the class was wrong; the plain cast
        // gives null instead, and the line then says "(no user data)".
        const auto request = std::dynamic_pointer_cast<Msg::CGetNextOccurrencesByUserDataRequest>(message);
        GetSchedulerLogger()->error("Failed GettingNextOccurrences for user data={} reason: {}",
                                    TypeNameOf(request ? request->GetUserData() : nullptr), error.what());
    }
}

void CSchedulerModule::MsgGetNextTimeRange(const MessagePtr& message)
{
    Answer(message, kMapTimeEvent, nullptr,
           [&]
           {
               const auto request = As<Msg::CGetNextTimeRangeRequest>(message);
               const auto range = m_timeScheduler->GetNextTimeRange(request->GetTimeRanges(),
                                                                    UtcTimeToPtime(request->GetStartTime()));
               auto response = std::make_shared<Msg::CGetNextTimeRangeResponse>();
               // Finding no range is an ordinary answer, not an error: the response goes out
               // without SetFound or any range times.
               if (range)
               {
                   response->SetFound(true);
                   response->SetRangeStart(PtimeToUtcTime(range->first));
                   response->SetRangeEnd(PtimeToUtcTime(range->second));
               }
               return response;
           });
}

void CSchedulerModule::MsgGetLastTick(const MessagePtr& message)
{
    // With mapping 0 every crontab error is answered as the default exception and logged with this
    // line.
    Answer(message, 0, "MsgGetLastTick exception:{}",
           [&]
           {
               const auto request = As<Msg::CGetLastTickRequest>(message);
               const auto lastTick = m_timeScheduler->GetLastTick(request->GetTimeEvent());
               auto response = std::make_shared<Msg::CGetLastTickResponse>();
               // Set in both cases, so that the requester can tell a missing tick from an unset
               // time.
               response->SetNoLastTick(!lastTick);
               if (lastTick)
               {
                   response->SetLastTick(*lastTick);
               }
               return response;
           });
}

void CSchedulerModule::MsgGetAllTimeZoneDetails(const MessagePtr& message)
{
    Answer(message, 0, "MsgGetAllTimeZone details exception:{}",
           [&]() -> MessagePtr
           {
               // Checked before the request is even cast, as nothing can be answered without a
               // translator.
               if (!m_translator)
               {
                   throw std::runtime_error("MsgGetAllTimeZoneDetails: Translator is not available.");
               }
               const auto request = As<Msg::CGetAllTimeZoneDetailsRequest>(message);
               const auto database = m_translator->CreateTimeZoneDatabase();
               const auto utc = m_clock->UtcNow();
               // Drops the fraction of the second: 12:00:00.75 is looked up as 12:00:00.
               const pt::ptime now(utc.date(), pt::seconds(utc.time_of_day().total_seconds()));
               auto response = std::make_shared<Msg::CGetAllTimeZoneDetailsResponse>();
               response->SetTimeZoneDetails(database->GetAllTimeZoneDetails(request->GetLocale(), now, true));
               // Comes after the details are filled in, which is the last change this handler
               // makes to the response.
               response->SetReadOnly();
               return response;
           });
}

}  // namespace Brix::Scheduler
