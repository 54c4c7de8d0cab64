/*
 * Gives the plug-in events empty default bodies, so a derived plug-in overrides just the events it
 * needs, and the others leave the logs, the transaction and the skipPlan flag as they were.
 */
#include "database/etl/plugins/ETLPlugin.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETLUtils
{

void ETLPlugin::OnTransactionStarted(ITransactionCallbacks&, Items&, LogType) {}

void ETLPlugin::OnTransactionBeforeCommit(ITransactionCallbacks&, const LogSequenceRange&, Items&, LogType) {}

void ETLPlugin::OnProcessETLDataOne(bool&, IProcessCallbacks&, Items&, LogType) {}

void ETLPlugin::OnFinishedProcessETLDataOne(IProcessCallbacks&, Items&, LogType) {}

void ETLPlugin::OnBeginETLLoop(IProcessCallbacks&) {}

void ETLPlugin::OnFinishedETLLoop(IProcessCallbacks&) {}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETLUtils
