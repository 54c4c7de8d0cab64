-- Base tables of the server database (MySQL dialect). Every statement is
-- idempotent, so the installer may run them on a database that has them.
-- Every table, the star-schema tables included, states the character set
-- utf8mb4 and so takes its default collation, as every text parameter and
-- variable of the routines does: text compares across all of them whatever
-- collation the database was created with.
CREATE TABLE IF NOT EXISTS tbl_database_version (
    id INT NOT NULL AUTO_INCREMENT PRIMARY KEY,
    target_version INT NOT NULL,
    process_started DATETIME NULL,
    process_finished DATETIME NULL
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
CREATE TABLE IF NOT EXISTS tbl_key_value_pairs (
    pair_key VARCHAR(128) NOT NULL PRIMARY KEY,
    pair_value LONGBLOB NULL
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
CREATE TABLE IF NOT EXISTS tbl_static_object_changes (
    object_uuid BINARY(16) NOT NULL PRIMARY KEY,
    transaction_id BIGINT NOT NULL,
    object_version INT NOT NULL,
    user_uuid BINARY(16) NULL,
    issuer_uuid BINARY(16) NULL,
    issuer_transaction_id BIGINT NULL,
    created_transaction_id BIGINT NULL,
    transaction_timestamp DATETIME NULL,
    created_timestamp DATETIME NULL,
    object_type INT NULL,
    operation INT NULL,
    KEY ix_static_object_changes_transaction_id (transaction_id),
    KEY ix_static_object_changes_object_type (object_type)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
CREATE TABLE IF NOT EXISTS tbl_static_object_ids (
    object_id INT NOT NULL AUTO_INCREMENT PRIMARY KEY,
    object_uuid BINARY(16) NOT NULL,
    UNIQUE KEY ux_static_object_ids_object_uuid (object_uuid)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
CREATE TABLE IF NOT EXISTS tbl_objects_placement (
    object_id INT NOT NULL,
    object_uuid BINARY(16) NOT NULL,
    object_type INT NOT NULL,
    object_subtype INT NULL,
    group_id INT NULL,
    group_uuid BINARY(16) NULL,
    PRIMARY KEY (object_id),
    KEY ix_objects_placement_object_uuid (object_uuid),
    KEY ix_objects_placement_group_uuid (group_uuid)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
CREATE TABLE IF NOT EXISTS tbl_replication_last_transaction_id (
    last_transaction_id BIGINT NOT NULL
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
CREATE TABLE IF NOT EXISTS tbl_replication_local_peer (
    local_uuid BINARY(16) NOT NULL
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
CREATE TABLE IF NOT EXISTS tbl_replication_realm_uuid (
    realm_uuid CHAR(36) NOT NULL
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
CREATE TABLE IF NOT EXISTS tbl_replication_id_list (
    agent_uuid BINARY(16) NOT NULL,
    last_replication_id BIGINT NOT NULL,
    PRIMARY KEY (agent_uuid)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
CREATE TABLE IF NOT EXISTS tbl_replication_log_filter (
    realm_uuid BINARY(16) NOT NULL,
    log_type INT NOT NULL,
    log_severity INT NOT NULL,
    log_is_important INT NOT NULL,
    PRIMARY KEY (realm_uuid, log_type, log_severity)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
CREATE TABLE IF NOT EXISTS tbl_configuration (
    config_data MEDIUMBLOB NULL
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
CREATE TABLE IF NOT EXISTS tbl_wakeup (
    `uuid` BINARY(16) NOT NULL PRIMARY KEY,
    `counter` BIGINT NOT NULL
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
CREATE TABLE IF NOT EXISTS tbl_log_keyframes (
    logtype INT NOT NULL PRIMARY KEY,
    keyframe BIGINT NOT NULL
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
CREATE TABLE IF NOT EXISTS tbl_log_snapshot_maxcsn (
    LogType INT NOT NULL PRIMARY KEY,
    CSN BIGINT NOT NULL
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
CREATE TABLE IF NOT EXISTS tbl_servers (
    server_id INT NOT NULL AUTO_INCREMENT PRIMARY KEY,
    server_uuid BINARY(16) NOT NULL,
    server_identificator VARCHAR(1024) NULL,
    server_comment VARCHAR(1024) NULL,
    server_mask VARCHAR(1024) NULL,
    UNIQUE KEY ux_servers_server_uuid (server_uuid)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
-- The current key frame of each log source and status log type; the status
-- plans replace the row of a source through this key.
CREATE TABLE IF NOT EXISTS tbl_log_kf_per_source (
    SourceUuid_id INT NOT NULL,
    logtype INT NOT NULL,
    keyframe_no BIGINT NOT NULL,
    PRIMARY KEY (SourceUuid_id, logtype)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
-- The numbered change log: per change the object ids a batch of logs touched.
CREATE TABLE IF NOT EXISTS tbl_changes (
    change_id BIGINT NOT NULL PRIMARY KEY,
    log_type INT NOT NULL,
    created_at DATETIME NOT NULL,
    objects_count INT NOT NULL,
    objects_blob LONGBLOB NOT NULL
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
-- The transaction counter holds exactly one row from the start.
INSERT INTO tbl_replication_last_transaction_id (last_transaction_id)
    SELECT 0 FROM DUAL WHERE NOT EXISTS (SELECT 1 FROM tbl_replication_last_transaction_id);
