-- Full-disk-encryption recovery material that managed computers report
-- (MySQL dialect): recovery passwords with their index and recovery data
-- blocks, each with the computer uuid and workstation ID. Rows are only
-- added; the latest row of a (workstation ID, uuid) pair is the one with the
-- highest id. The values are stored exactly as handed in.
CREATE TABLE IF NOT EXISTS tbl_encryption_recovery_passwords (
    id BIGINT NOT NULL AUTO_INCREMENT PRIMARY KEY,
    occurred DATETIME NOT NULL,
    device_uuid BINARY(16) NOT NULL,
    device_identifier VARCHAR(128) NULL,
    password_index VARCHAR(128) NULL,
    password_data LONGBLOB NULL,
    KEY ix_encryption_recovery_passwords_device (device_uuid),
    KEY ix_encryption_recovery_passwords_identifier (device_identifier, device_uuid)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
CREATE TABLE IF NOT EXISTS tbl_encryption_recovery_data (
    id BIGINT NOT NULL AUTO_INCREMENT PRIMARY KEY,
    occurred DATETIME NOT NULL,
    device_uuid BINARY(16) NOT NULL,
    device_identifier VARCHAR(128) NULL,
    recovery_data LONGBLOB NULL,
    KEY ix_encryption_recovery_data_device (device_uuid),
    KEY ix_encryption_recovery_data_identifier (device_identifier, device_uuid)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
