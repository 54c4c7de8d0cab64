/*
 * Gathers the callbacks for a transaction and hands them over together. The setters just move a
 * callback into its optional field and return the builder, so calls can be chained, and the
 * transaction stays untouched until Build registers what was set.
 */
#include "database/odbc/TransactionBuilder.h"

namespace Brix::Database::Common::DAL::OdbcOtl
{

using Builder = Brix::Common::Database::ITransactionBuilder;

Builder& CTransactionBuilder::OnRun(Brix::Common::Database::TransactionRunCallback callback)
{
    onRun = std::move(callback);
    return *this;
}
Builder& CTransactionBuilder::OnBeforeCommit(Brix::Common::Database::TransactionPhaseCallback callback)
{
    onBeforeCommit = std::move(callback);
    return *this;
}
Builder& CTransactionBuilder::OnAfterCommit(Brix::Common::Database::TransactionOutcomeCallback callback)
{
    onAfterCommit = std::move(callback);
    return *this;
}
Builder& CTransactionBuilder::OnBeforeRollback(Brix::Common::Database::TransactionPhaseCallback callback)
{
    onBeforeRollback = std::move(callback);
    return *this;
}
Builder& CTransactionBuilder::OnAfterRollback(Brix::Common::Database::TransactionPhaseCallback callback)
{
    onAfterRollback = std::move(callback);
    return *this;
}
Builder& CTransactionBuilder::OnFinish(Brix::Common::Database::TransactionOutcomeCallback callback)
{
    onFinish = std::move(callback);
    return *this;
}

std::shared_ptr<Brix::Common::Database::ITransaction> CTransactionBuilder::Build()
{
    // A moment without a callback is skipped. Moving the value out leaves the optional engaged, so
    // a second Build would register moved-from callbacks; one call per builder is the rule.
    if (onRun)
        transaction->RegisterOnRunCallback(std::move(*onRun));
    if (onBeforeCommit)
        transaction->RegisterOnBeforeCommitCallback(std::move(*onBeforeCommit));
    if (onAfterCommit)
        transaction->RegisterOnAfterCommitCallback(std::move(*onAfterCommit));
    if (onBeforeRollback)
        transaction->RegisterOnBeforeRollbackCallback(std::move(*onBeforeRollback));
    if (onAfterRollback)
        transaction->RegisterOnAfterRollbackCallback(std::move(*onAfterRollback));
    if (onFinish)
        transaction->RegisterOnFinishCallback(std::move(*onFinish));
    // Returns a copy of the pointer, so the builder shares ownership until it is destroyed.
    return transaction;
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl
