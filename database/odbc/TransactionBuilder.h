#pragma once

#include <memory>
#include <optional>

#include "database/interfaces/Transaction.h"

namespace Brix::Database::Common::DAL::OdbcOtl
{

/// Collects the callbacks of a transaction's moments in any order and
/// attaches them to it in one step. Short-lived: made by the transaction
/// manager, dropped after Build. One caller at a time.
class CTransactionBuilder : public Brix::Common::Database::ITransactionBuilder,
                            public std::enable_shared_from_this<CTransactionBuilder>
{
public:
    explicit CTransactionBuilder(std::shared_ptr<Brix::Common::Database::ITransaction> transaction)
        : transaction(std::move(transaction))
    {
    }

    /// Each setter keeps the last callback given for its moment (an earlier
    /// one is destroyed at once) and returns the builder.
    ITransactionBuilder& OnRun(Brix::Common::Database::TransactionRunCallback callback) override;
    ITransactionBuilder& OnBeforeCommit(Brix::Common::Database::TransactionPhaseCallback callback) override;
    ITransactionBuilder& OnAfterCommit(Brix::Common::Database::TransactionOutcomeCallback callback) override;
    ITransactionBuilder& OnBeforeRollback(Brix::Common::Database::TransactionPhaseCallback callback) override;
    ITransactionBuilder& OnAfterRollback(Brix::Common::Database::TransactionPhaseCallback callback) override;
    ITransactionBuilder& OnFinish(Brix::Common::Database::TransactionOutcomeCallback callback) override;
    /// Registers the callbacks that were set, in the order run, before
    /// commit, after commit, before rollback, after rollback, finish, moving
    /// them out; returns the transaction. Meant to be called once: the
    /// transaction refuses a second run callback. Registration errors reach
    /// the caller; those registered before stay.
    std::shared_ptr<Brix::Common::Database::ITransaction> Build() override;

private:
    std::shared_ptr<Brix::Common::Database::ITransaction> transaction;
    std::optional<Brix::Common::Database::TransactionRunCallback> onRun;
    std::optional<Brix::Common::Database::TransactionPhaseCallback> onBeforeCommit;
    std::optional<Brix::Common::Database::TransactionOutcomeCallback> onAfterCommit;
    std::optional<Brix::Common::Database::TransactionPhaseCallback> onBeforeRollback;
    std::optional<Brix::Common::Database::TransactionPhaseCallback> onAfterRollback;
    std::optional<Brix::Common::Database::TransactionOutcomeCallback> onFinish;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl
