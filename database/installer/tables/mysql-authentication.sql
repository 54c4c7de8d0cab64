-- Authentication store: hardware records, fingerprints, devices, collision
-- tokens, credentials, session, access and refresh tokens (MySQL dialect).
CREATE TABLE IF NOT EXISTS tbl_authentication_hardware (
    hardware_id INT NOT NULL AUTO_INCREMENT PRIMARY KEY,
    hardware_uuid BINARY(16) NOT NULL,
    created_at DATETIME NULL,
    search_key_primary BINARY(20) NULL,
    search_key_secondary BINARY(20) NULL,
    reliability INT NOT NULL DEFAULT 0,
    is_malformed INT NOT NULL DEFAULT 0,
    fingerprint_blob MEDIUMBLOB NULL,
    UNIQUE KEY ux_authentication_hardware_uuid (hardware_uuid),
    KEY ix_authentication_hardware_primary (search_key_primary),
    KEY ix_authentication_hardware_secondary (search_key_secondary)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
CREATE TABLE IF NOT EXISTS tbl_authentication_device_fingerprint_hash (
    hash_id INT NOT NULL AUTO_INCREMENT PRIMARY KEY,
    `hash` BINARY(32) NOT NULL,
    hardware_id INT NULL,
    hardware_uuid BINARY(16) NULL,
    last_seen DATETIME NULL,
    UNIQUE KEY ux_authentication_fingerprint_hash (`hash`),
    KEY ix_authentication_fingerprint_hash_hardware (hardware_uuid)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
CREATE TABLE IF NOT EXISTS tbl_authentication_device_fingerprint_salt (
    hardware_uuid BINARY(16) NOT NULL PRIMARY KEY,
    salt BINARY(16) NULL,
    last_seen DATETIME NULL,
    KEY ix_authentication_fingerprint_salt_salt (salt)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
CREATE TABLE IF NOT EXISTS tbl_authentication_device (
    device_id INT NOT NULL AUTO_INCREMENT PRIMARY KEY,
    device_uuid BINARY(16) NOT NULL,
    hardware_uuid BINARY(16) NULL,
    created_at DATETIME NULL,
    is_master INT NOT NULL DEFAULT 0,
    last_login DATETIME NULL,
    is_hardware_malformed INT NOT NULL DEFAULT 0,
    master_settings MEDIUMBLOB NULL,
    master_device_uuid BINARY(16) NULL,
    UNIQUE KEY ux_authentication_device_uuid (device_uuid),
    KEY ix_authentication_device_hardware (hardware_uuid)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
CREATE TABLE IF NOT EXISTS tbl_authentication_collision_token (
    device_uuid BINARY(16) NOT NULL PRIMARY KEY,
    collision_token BINARY(16) NULL
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
CREATE TABLE IF NOT EXISTS tbl_authentication_credential (
    authenticator_id INT NOT NULL AUTO_INCREMENT PRIMARY KEY,
    authenticator_uuid BINARY(16) NOT NULL,
    authenticator_type INT NOT NULL,
    entity_uuid BINARY(16) NOT NULL,
    entity_type INT NOT NULL,
    authenticator_value BLOB NULL,
    UNIQUE KEY ux_authentication_credential_uuid (authenticator_uuid),
    UNIQUE KEY ux_authentication_credential_entity (entity_uuid, entity_type, authenticator_type)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
CREATE TABLE IF NOT EXISTS tbl_authentication_session_token (
    session_token_id INT NOT NULL AUTO_INCREMENT PRIMARY KEY,
    session_token_uuid BINARY(16) NOT NULL,
    token_value BLOB NULL,
    issued_at DATETIME NULL,
    expiration_date DATETIME NULL,
    is_revoked INT NOT NULL DEFAULT 0,
    entity_uuid BINARY(16) NULL,
    entity_type INT NULL,
    UNIQUE KEY ux_authentication_session_token_uuid (session_token_uuid),
    KEY ix_authentication_session_token_entity (entity_uuid, entity_type),
    KEY ix_authentication_session_token_expiration (expiration_date),
    KEY ix_authentication_session_token_value (token_value(64))
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
CREATE TABLE IF NOT EXISTS tbl_access_tokens (
    token_id INT NOT NULL,
    token_uuid BINARY(16) NOT NULL PRIMARY KEY,
    parent_id INT NULL,
    parent_uuid BINARY(16) NULL,
    token_value BLOB NULL,
    audience INT NULL,
    issued_at DATETIME NULL,
    expiration_date DATETIME NULL,
    revoked INT NOT NULL DEFAULT 0,
    removed INT NOT NULL DEFAULT 0,
    KEY ix_access_tokens_value (token_value(64))
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
CREATE TABLE IF NOT EXISTS tbl_access_tokens_register (
    token_id INT NULL,
    token_uuid BINARY(16) NOT NULL PRIMARY KEY,
    entity_uuid BINARY(16) NULL,
    last_connection_time DATETIME NULL
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
-- Console refresh tokens: only the SHA-256 digest of a token is kept. The
-- text columns hold what their bind variables allow (char[32], char[1024]).
CREATE TABLE IF NOT EXISTS tbl_authentication_refresh_token_data (
    user_uuid BINARY(16) NOT NULL,
    session_uuid BINARY(16) NOT NULL,
    token_hash BINARY(32) NOT NULL,
    creation_time DATETIME NOT NULL,
    expiration_time DATETIME NOT NULL,
    locale VARCHAR(31) NULL,
    connected_from VARCHAR(1023) NULL,
    user_agent VARCHAR(1023) NULL,
    two_factor_auth_performed INT NOT NULL DEFAULT 0,
    UNIQUE KEY ux_authentication_refresh_token_hash (token_hash),
    KEY ix_authentication_refresh_token_user_expiration (user_uuid, expiration_time)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
