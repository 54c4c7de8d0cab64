-- usp_authentication_hardware_store: creates the hardware record or overwrites all its columns but the ids
DELIMITER //
CREATE PROCEDURE `usp_authentication_hardware_store`(IN _hardware_uuid BINARY(16), IN _created_at DATETIME, IN _search_key_primary BINARY(20),
    IN _search_key_secondary BINARY(20), IN _reliability INT, IN _is_malformed INT, IN _fingerprint_blob MEDIUMBLOB)
    MODIFIES SQL DATA
    SQL SECURITY INVOKER
BEGIN
    IF EXISTS (SELECT 1 FROM tbl_authentication_hardware WHERE hardware_uuid = _hardware_uuid) THEN
        UPDATE tbl_authentication_hardware SET created_at = _created_at, search_key_primary = _search_key_primary,
            search_key_secondary = _search_key_secondary, reliability = _reliability, is_malformed = _is_malformed,
            fingerprint_blob = _fingerprint_blob
            WHERE hardware_uuid = _hardware_uuid;
    ELSE
        INSERT INTO tbl_authentication_hardware (hardware_uuid, created_at, search_key_primary, search_key_secondary,
            reliability, is_malformed, fingerprint_blob)
            VALUES (_hardware_uuid, _created_at, _search_key_primary, _search_key_secondary, _reliability,
            _is_malformed, _fingerprint_blob);
    END IF;
END//
DELIMITER ;
-- usp_authentication_hardware_update: overwrites an existing hardware record; inserts nothing
DELIMITER //
CREATE PROCEDURE `usp_authentication_hardware_update`(IN _hardware_uuid BINARY(16), IN _created_at DATETIME, IN _search_key_primary BINARY(20),
    IN _search_key_secondary BINARY(20), IN _reliability INT, IN _is_malformed INT, IN _fingerprint_blob MEDIUMBLOB)
    MODIFIES SQL DATA
    SQL SECURITY INVOKER
BEGIN
    UPDATE tbl_authentication_hardware SET created_at = _created_at, search_key_primary = _search_key_primary,
        search_key_secondary = _search_key_secondary, reliability = _reliability, is_malformed = _is_malformed,
        fingerprint_blob = _fingerprint_blob
        WHERE hardware_uuid = _hardware_uuid;
END//
DELIMITER ;
-- usp_authentication_hardware_load: the hardware record of a uuid, read with the lock of the load type
DELIMITER //
CREATE PROCEDURE `usp_authentication_hardware_load`(IN _hardware_uuid BINARY(16), IN _load_type INT)
    READS SQL DATA
    SQL SECURITY INVOKER
BEGIN
    IF _load_type = 0 THEN
        SELECT hardware_id, hardware_uuid, created_at, search_key_primary, search_key_secondary, reliability, is_malformed, fingerprint_blob
            FROM tbl_authentication_hardware WHERE hardware_uuid = _hardware_uuid;
    ELSEIF _load_type = 1 THEN
        SELECT hardware_id, hardware_uuid, created_at, search_key_primary, search_key_secondary, reliability, is_malformed, fingerprint_blob
            FROM tbl_authentication_hardware WHERE hardware_uuid = _hardware_uuid LOCK IN SHARE MODE;
    ELSEIF _load_type = 2 THEN
        SELECT hardware_id, hardware_uuid, created_at, search_key_primary, search_key_secondary, reliability, is_malformed, fingerprint_blob
            FROM tbl_authentication_hardware WHERE hardware_uuid = _hardware_uuid FOR UPDATE;
    END IF;
END//
DELIMITER ;
-- usp_authentication_hardware_remove: deletes the hardware record of a uuid
DELIMITER //
CREATE PROCEDURE `usp_authentication_hardware_remove`(IN _hardware_uuid BINARY(16))
    MODIFIES SQL DATA
    SQL SECURITY INVOKER
BEGIN
    DELETE FROM tbl_authentication_hardware WHERE hardware_uuid = _hardware_uuid;
END//
DELIMITER ;
-- usp_authentication_hardware_get_by_primary: the hardware records of a primary search key
DELIMITER //
CREATE PROCEDURE `usp_authentication_hardware_get_by_primary`(IN _search_key_primary BINARY(20), IN _load_type INT)
    READS SQL DATA
    SQL SECURITY INVOKER
BEGIN
    IF _load_type = 0 THEN
        SELECT hardware_uuid, fingerprint_blob FROM tbl_authentication_hardware
            WHERE search_key_primary = _search_key_primary;
    ELSEIF _load_type = 1 THEN
        SELECT hardware_uuid, fingerprint_blob FROM tbl_authentication_hardware
            WHERE search_key_primary = _search_key_primary LOCK IN SHARE MODE;
    ELSEIF _load_type = 2 THEN
        SELECT hardware_uuid, fingerprint_blob FROM tbl_authentication_hardware
            WHERE search_key_primary = _search_key_primary FOR UPDATE;
    END IF;
END//
DELIMITER ;
-- usp_authentication_hardware_get_by_primary_top: the hardware records of a primary search key, at most 1000
DELIMITER //
CREATE PROCEDURE `usp_authentication_hardware_get_by_primary_top`(IN _search_key_primary BINARY(20), IN _load_type INT)
    READS SQL DATA
    SQL SECURITY INVOKER
BEGIN
    IF _load_type = 0 THEN
        SELECT hardware_uuid, fingerprint_blob FROM tbl_authentication_hardware
            WHERE search_key_primary = _search_key_primary LIMIT 1000;
    ELSEIF _load_type = 1 THEN
        SELECT hardware_uuid, fingerprint_blob FROM tbl_authentication_hardware
            WHERE search_key_primary = _search_key_primary LIMIT 1000 LOCK IN SHARE MODE;
    ELSEIF _load_type = 2 THEN
        SELECT hardware_uuid, fingerprint_blob FROM tbl_authentication_hardware
            WHERE search_key_primary = _search_key_primary LIMIT 1000 FOR UPDATE;
    END IF;
END//
DELIMITER ;
-- usp_authentication_hardware_get_by_secondary: the hardware records of a secondary search key
DELIMITER //
CREATE PROCEDURE `usp_authentication_hardware_get_by_secondary`(IN _search_key_secondary BINARY(20), IN _load_type INT)
    READS SQL DATA
    SQL SECURITY INVOKER
BEGIN
    IF _load_type = 0 THEN
        SELECT hardware_uuid, fingerprint_blob FROM tbl_authentication_hardware
            WHERE search_key_secondary = _search_key_secondary;
    ELSEIF _load_type = 1 THEN
        SELECT hardware_uuid, fingerprint_blob FROM tbl_authentication_hardware
            WHERE search_key_secondary = _search_key_secondary LOCK IN SHARE MODE;
    ELSEIF _load_type = 2 THEN
        SELECT hardware_uuid, fingerprint_blob FROM tbl_authentication_hardware
            WHERE search_key_secondary = _search_key_secondary FOR UPDATE;
    END IF;
END//
DELIMITER ;
-- usp_authentication_hardware_get_all_uuids: the uuid of every hardware record
DELIMITER //
CREATE PROCEDURE `usp_authentication_hardware_get_all_uuids`()
    READS SQL DATA
    SQL SECURITY INVOKER
BEGIN
    SELECT hardware_uuid FROM tbl_authentication_hardware;
END//
DELIMITER ;
-- usp_authentication_device_fingerprint_hash_store: creates the hash row or moves it to the hardware record passed
DELIMITER //
CREATE PROCEDURE `usp_authentication_device_fingerprint_hash_store`(IN _hash BINARY(32), IN _hardware_id INT, IN _hardware_uuid BINARY(16), IN _last_seen DATETIME)
    MODIFIES SQL DATA
    SQL SECURITY INVOKER
BEGIN
    IF EXISTS (SELECT 1 FROM tbl_authentication_device_fingerprint_hash WHERE `hash` = _hash) THEN
        UPDATE tbl_authentication_device_fingerprint_hash
            SET hardware_id = _hardware_id, hardware_uuid = _hardware_uuid, last_seen = _last_seen
            WHERE `hash` = _hash;
    ELSE
        INSERT INTO tbl_authentication_device_fingerprint_hash (`hash`, hardware_id, hardware_uuid, last_seen)
            VALUES (_hash, _hardware_id, _hardware_uuid, _last_seen);
    END IF;
END//
DELIMITER ;
-- usp_authentication_device_fingerprint_hash_load: the row of a hash, read with the lock of the load type
DELIMITER //
CREATE PROCEDURE `usp_authentication_device_fingerprint_hash_load`(IN _hash BINARY(32), IN _load_type INT)
    READS SQL DATA
    SQL SECURITY INVOKER
BEGIN
    IF _load_type = 0 THEN
        SELECT hash_id, `hash`, hardware_id, hardware_uuid, last_seen
            FROM tbl_authentication_device_fingerprint_hash WHERE `hash` = _hash;
    ELSEIF _load_type = 1 THEN
        SELECT hash_id, `hash`, hardware_id, hardware_uuid, last_seen
            FROM tbl_authentication_device_fingerprint_hash WHERE `hash` = _hash LOCK IN SHARE MODE;
    ELSEIF _load_type = 2 THEN
        SELECT hash_id, `hash`, hardware_id, hardware_uuid, last_seen
            FROM tbl_authentication_device_fingerprint_hash WHERE `hash` = _hash FOR UPDATE;
    END IF;
END//
DELIMITER ;
-- usp_authentication_device_fingerprint_hash_remove: deletes the row of a hash
DELIMITER //
CREATE PROCEDURE `usp_authentication_device_fingerprint_hash_remove`(IN _hash BINARY(32))
    MODIFIES SQL DATA
    SQL SECURITY INVOKER
BEGIN
    DELETE FROM tbl_authentication_device_fingerprint_hash WHERE `hash` = _hash;
END//
DELIMITER ;
-- usp_authentication_device_fingerprint_hash_get_by_hardware: every hash row of a hardware record
DELIMITER //
CREATE PROCEDURE `usp_authentication_device_fingerprint_hash_get_by_hardware`(IN _hardware_uuid BINARY(16))
    READS SQL DATA
    SQL SECURITY INVOKER
BEGIN
    SELECT hash_id, `hash`, hardware_id, hardware_uuid, last_seen
        FROM tbl_authentication_device_fingerprint_hash WHERE hardware_uuid = _hardware_uuid;
END//
DELIMITER ;
-- usp_authentication_device_fingerprint_salt_store: creates the salt row of a hardware record or replaces its salt
DELIMITER //
CREATE PROCEDURE `usp_authentication_device_fingerprint_salt_store`(IN _hardware_uuid BINARY(16), IN _salt BINARY(16), IN _last_seen DATETIME)
    MODIFIES SQL DATA
    SQL SECURITY INVOKER
BEGIN
    IF EXISTS (SELECT 1 FROM tbl_authentication_device_fingerprint_salt WHERE hardware_uuid = _hardware_uuid) THEN
        UPDATE tbl_authentication_device_fingerprint_salt SET salt = _salt, last_seen = _last_seen
            WHERE hardware_uuid = _hardware_uuid;
    ELSE
        INSERT INTO tbl_authentication_device_fingerprint_salt (hardware_uuid, salt, last_seen)
            VALUES (_hardware_uuid, _salt, _last_seen);
    END IF;
END//
DELIMITER ;
-- usp_authentication_device_fingerprint_salt_load_by_hardware: the salt row of a hardware record
DELIMITER //
CREATE PROCEDURE `usp_authentication_device_fingerprint_salt_load_by_hardware`(IN _hardware_uuid BINARY(16))
    READS SQL DATA
    SQL SECURITY INVOKER
BEGIN
    SELECT hardware_uuid, salt, last_seen FROM tbl_authentication_device_fingerprint_salt
        WHERE hardware_uuid = _hardware_uuid;
END//
DELIMITER ;
-- usp_authentication_device_fingerprint_salt_load_by_salt: every salt row holding a salt value
DELIMITER //
CREATE PROCEDURE `usp_authentication_device_fingerprint_salt_load_by_salt`(IN _salt BINARY(16), IN _load_type INT)
    READS SQL DATA
    SQL SECURITY INVOKER
BEGIN
    IF _load_type = 0 THEN
        SELECT hardware_uuid, salt, last_seen FROM tbl_authentication_device_fingerprint_salt
            WHERE salt = _salt;
    ELSEIF _load_type = 1 THEN
        SELECT hardware_uuid, salt, last_seen FROM tbl_authentication_device_fingerprint_salt
            WHERE salt = _salt LOCK IN SHARE MODE;
    ELSEIF _load_type = 2 THEN
        SELECT hardware_uuid, salt, last_seen FROM tbl_authentication_device_fingerprint_salt
            WHERE salt = _salt FOR UPDATE;
    END IF;
END//
DELIMITER ;
-- usp_authentication_device_fingerprint_salt_remove_by_hardware: deletes the salt row of a hardware record
DELIMITER //
CREATE PROCEDURE `usp_authentication_device_fingerprint_salt_remove_by_hardware`(IN _hardware_uuid BINARY(16))
    MODIFIES SQL DATA
    SQL SECURITY INVOKER
BEGIN
    DELETE FROM tbl_authentication_device_fingerprint_salt WHERE hardware_uuid = _hardware_uuid;
END//
DELIMITER ;
-- usp_authentication_device_fingerprint_salt_remove_by_salt: deletes every salt row holding a salt value
DELIMITER //
CREATE PROCEDURE `usp_authentication_device_fingerprint_salt_remove_by_salt`(IN _salt BINARY(16))
    MODIFIES SQL DATA
    SQL SECURITY INVOKER
BEGIN
    DELETE FROM tbl_authentication_device_fingerprint_salt WHERE salt = _salt;
END//
DELIMITER ;
-- usp_authentication_update_predefined_log_types: writes the keyframe row of the cloning-ticket log at keyframe 1
-- for the server; without a server row there is no source to key it by, so nothing is written.
DELIMITER //
CREATE PROCEDURE `usp_authentication_update_predefined_log_types`()
    MODIFIES SQL DATA
    SQL SECURITY INVOKER
BEGIN
    REPLACE INTO tbl_log_kf_per_source (keyframe_no, SourceUuid_id, logtype)
        SELECT 1, server_id, 220 FROM tbl_servers ORDER BY server_id LIMIT 1;
END//
DELIMITER ;
