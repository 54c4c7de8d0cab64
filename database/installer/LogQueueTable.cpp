/*
 * Keeps one creation script per engine for the log queue table and hands out the one for the given
 * type. The scripts test for existing objects, so they can run on every installation without
 * touching queued rows.
 */
#include "database/installer/LogQueueTable.h"

namespace Brix::Database::Installer
{

namespace
{

// LONGBLOB: a row that holds one large log item has no size bound.
const std::string kMySql = R"(CREATE TABLE IF NOT EXISTS tbl_log_queue (
    queue_id BIGINT NOT NULL AUTO_INCREMENT PRIMARY KEY,
    log_blob LONGBLOB NOT NULL,
    created_at DATETIME NOT NULL,
    cumulative_count BIGINT NOT NULL,
    topic VARCHAR(255) NOT NULL,
    KEY ix_log_queue_created_at (created_at),
    KEY ix_log_queue_topic_queue_id (topic, queue_id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
)";

// The table and each index have their own test, so a missing index is added to an existing table.
// GO ends a batch, so the table exists before the index statements are run.
const std::string kMsSql = R"(IF OBJECT_ID('dbo.tbl_log_queue', 'U') IS NULL
CREATE TABLE dbo.tbl_log_queue (
	queue_id bigint IDENTITY(1,1) NOT NULL,
	log_blob varbinary(max) NOT NULL,
	created_at datetime NOT NULL,
	cumulative_count bigint NOT NULL,
	topic nvarchar(255) NOT NULL,
	CONSTRAINT PK_tbl_log_queue PRIMARY KEY CLUSTERED (queue_id)
)
GO
IF NOT EXISTS (SELECT * FROM sys.indexes WHERE name = 'ix_log_queue_created_at' AND object_id = OBJECT_ID('dbo.tbl_log_queue'))
CREATE INDEX ix_log_queue_created_at ON dbo.tbl_log_queue (created_at)
GO
IF NOT EXISTS (SELECT * FROM sys.indexes WHERE name = 'ix_log_queue_topic_queue_id' AND object_id = OBJECT_ID('dbo.tbl_log_queue'))
CREATE INDEX ix_log_queue_topic_queue_id ON dbo.tbl_log_queue (topic, queue_id)
GO
)";

}  // namespace

const std::string& GetLogQueueTableScript(Brix::Database::Common::DAL::OdbcOtl::DatabaseType type)
{
    // Returns a reference to a constant of this file, so it must not be called while other files'
    // static objects are still being initialized.
    return type == Brix::Database::Common::DAL::OdbcOtl::DatabaseType::MySQL ? kMySql : kMsSql;
}

}  // namespace Brix::Database::Installer
