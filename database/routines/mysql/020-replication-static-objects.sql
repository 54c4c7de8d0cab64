-- usp_replication_last_transaction_id_generate_next: raises the counter and returns the new value
DELIMITER //
CREATE PROCEDURE `usp_replication_last_transaction_id_generate_next`(OUT _new_transaction_id BIGINT)
    MODIFIES SQL DATA
    SQL SECURITY INVOKER
BEGIN
    UPDATE tbl_replication_last_transaction_id
        SET last_transaction_id = (@next_local_transaction_id := last_transaction_id + 1);
    SET _new_transaction_id = @next_local_transaction_id;
END//
DELIMITER ;
-- usp_replication_last_transaction_id_get
DELIMITER //
CREATE PROCEDURE `usp_replication_last_transaction_id_get`()
    READS SQL DATA
    SQL SECURITY INVOKER
BEGIN
    SELECT last_transaction_id FROM tbl_replication_last_transaction_id;
END//
DELIMITER ;
-- usp_replication_last_transaction_id_set: overwrites the counter, inserts nothing
DELIMITER //
CREATE PROCEDURE `usp_replication_last_transaction_id_set`(IN _transaction_id BIGINT)
    MODIFIES SQL DATA
    SQL SECURITY INVOKER
BEGIN
    UPDATE tbl_replication_last_transaction_id SET last_transaction_id = _transaction_id;
END//
DELIMITER ;
-- usp_replication_local_peer_uuid_get
DELIMITER //
CREATE PROCEDURE `usp_replication_local_peer_uuid_get`()
    READS SQL DATA
    SQL SECURITY INVOKER
BEGIN
    SELECT local_uuid FROM tbl_replication_local_peer;
END//
DELIMITER ;
-- usp_replication_local_peer_uuid_set: single-row store
DELIMITER //
CREATE PROCEDURE `usp_replication_local_peer_uuid_set`(IN _local_peer_uuid BINARY(16))
    MODIFIES SQL DATA
    SQL SECURITY INVOKER
BEGIN
    IF EXISTS (SELECT 1 FROM tbl_replication_local_peer) THEN
        UPDATE tbl_replication_local_peer SET local_uuid = _local_peer_uuid;
    ELSE
        INSERT INTO tbl_replication_local_peer (local_uuid) VALUES (_local_peer_uuid);
    END IF;
END//
DELIMITER ;
-- usp_replication_realm_uuid_get
DELIMITER //
CREATE PROCEDURE `usp_replication_realm_uuid_get`()
    READS SQL DATA
    SQL SECURITY INVOKER
BEGIN
    SELECT realm_uuid FROM tbl_replication_realm_uuid LIMIT 1;
END//
DELIMITER ;
-- usp_replication_realm_uuid_set: single-row store
DELIMITER //
CREATE PROCEDURE `usp_replication_realm_uuid_set`(IN _realm_uuid CHAR(36) CHARACTER SET utf8mb4)
    MODIFIES SQL DATA
    SQL SECURITY INVOKER
BEGIN
    IF EXISTS (SELECT 1 FROM tbl_replication_realm_uuid) THEN
        UPDATE tbl_replication_realm_uuid SET realm_uuid = _realm_uuid;
    ELSE
        INSERT INTO tbl_replication_realm_uuid (realm_uuid) VALUES (_realm_uuid);
    END IF;
END//
DELIMITER ;
-- usp_replication_log_filter_clear: removes the filter rows of every realm
DELIMITER //
CREATE PROCEDURE `usp_replication_log_filter_clear`()
    MODIFIES SQL DATA
    SQL SECURITY INVOKER
BEGIN
    DELETE FROM tbl_replication_log_filter;
END//
DELIMITER ;
-- usp_replication_log_filter_get
DELIMITER //
CREATE PROCEDURE `usp_replication_log_filter_get`(IN _realm_uuid BINARY(16))
    READS SQL DATA
    SQL SECURITY INVOKER
BEGIN
    SELECT log_type, log_severity, log_is_important FROM tbl_replication_log_filter
        WHERE realm_uuid = _realm_uuid;
END//
DELIMITER ;
-- usp_replication_log_filter_set: keyed store of one filter row
DELIMITER //
CREATE PROCEDURE `usp_replication_log_filter_set`(IN _realm_uuid BINARY(16), IN _log_type INT, IN _log_severity INT,
                                                  IN _log_is_important INT)
    MODIFIES SQL DATA
    SQL SECURITY INVOKER
BEGIN
    IF EXISTS (SELECT 1 FROM tbl_replication_log_filter
               WHERE realm_uuid = _realm_uuid AND log_type = _log_type AND log_severity = _log_severity) THEN
        UPDATE tbl_replication_log_filter SET log_is_important = _log_is_important
            WHERE realm_uuid = _realm_uuid AND log_type = _log_type AND log_severity = _log_severity;
    ELSE
        INSERT INTO tbl_replication_log_filter (realm_uuid, log_type, log_severity, log_is_important)
            VALUES (_realm_uuid, _log_type, _log_severity, _log_is_important);
    END IF;
END//
DELIMITER ;
-- usp_static_object_changes_register: one change of an object under a new transaction id
DELIMITER //
CREATE PROCEDURE `usp_static_object_changes_register`(IN _object_uuid BINARY(16), IN _object_type INT,
                                                      IN _user_uuid BINARY(16), IN _transaction_timestamp DATETIME,
                                                      IN _operation INT)
    MODIFIES SQL DATA
    SQL SECURITY INVOKER
BEGIN
    DECLARE _local_uuid BINARY(16) DEFAULT NULL;
    DECLARE _transaction_id BIGINT;
    SELECT local_uuid INTO _local_uuid FROM tbl_replication_local_peer;
    CALL usp_replication_last_transaction_id_generate_next(_transaction_id);
    IF EXISTS (SELECT 1 FROM tbl_static_object_changes WHERE object_uuid = _object_uuid) THEN
        UPDATE tbl_static_object_changes
            SET transaction_id = _transaction_id,
                object_version = object_version + 1,
                user_uuid = _user_uuid,
                issuer_uuid = _local_uuid,
                issuer_transaction_id = _transaction_id,
                transaction_timestamp = _transaction_timestamp,
                object_type = _object_type,
                operation = _operation
            WHERE object_uuid = _object_uuid;
    ELSE
        INSERT INTO tbl_static_object_changes (transaction_id, object_uuid, user_uuid, object_version, issuer_uuid,
                                               issuer_transaction_id, created_transaction_id,
                                               transaction_timestamp, created_timestamp, object_type, operation)
            VALUES (_transaction_id, _object_uuid, _user_uuid, 1, _local_uuid, _transaction_id, _transaction_id,
                    _transaction_timestamp, _transaction_timestamp, _object_type, _operation);
    END IF;
END//
DELIMITER ;
-- usp_static_object_changes_get_by_uuid
DELIMITER //
CREATE PROCEDURE `usp_static_object_changes_get_by_uuid`(IN _object_uuid BINARY(16))
    READS SQL DATA
    SQL SECURITY INVOKER
BEGIN
    SELECT object_uuid, transaction_id, object_version, user_uuid, issuer_uuid, issuer_transaction_id,
           created_transaction_id, transaction_timestamp, created_timestamp, object_type, operation
        FROM tbl_static_object_changes WHERE object_uuid = _object_uuid;
END//
DELIMITER ;
-- usp_static_object_changes_get_guard_by_uuid
DELIMITER //
CREATE PROCEDURE `usp_static_object_changes_get_guard_by_uuid`(IN _object_uuid BINARY(16))
    READS SQL DATA
    SQL SECURITY INVOKER
BEGIN
    SELECT transaction_id, object_version FROM tbl_static_object_changes WHERE object_uuid = _object_uuid;
END//
DELIMITER ;
-- usp_static_object_changes_get_all_greater
DELIMITER //
CREATE PROCEDURE `usp_static_object_changes_get_all_greater`(IN _transaction_id BIGINT)
    READS SQL DATA
    SQL SECURITY INVOKER
BEGIN
    SELECT object_uuid, transaction_id, object_version, user_uuid, issuer_uuid, issuer_transaction_id,
           created_transaction_id, transaction_timestamp, created_timestamp, object_type, operation
        FROM tbl_static_object_changes WHERE transaction_id > _transaction_id;
END//
DELIMITER ;
-- usp_static_object_changes_get_all_by_type
DELIMITER //
CREATE PROCEDURE `usp_static_object_changes_get_all_by_type`(IN _object_type INT)
    READS SQL DATA
    SQL SECURITY INVOKER
BEGIN
    SELECT object_uuid, transaction_id, object_version FROM tbl_static_object_changes
        WHERE object_type = _object_type;
END//
DELIMITER ;
-- usp_static_object_type_get
DELIMITER //
CREATE PROCEDURE `usp_static_object_type_get`(IN _object_uuid BINARY(16))
    READS SQL DATA
    SQL SECURITY INVOKER
BEGIN
    SELECT object_type, operation FROM tbl_static_object_changes WHERE object_uuid = _object_uuid;
END//
DELIMITER ;
-- usp_static_object_id_generate: gives the uuid an integer id unless it has one
DELIMITER //
CREATE PROCEDURE `usp_static_object_id_generate`(IN _object_uuid BINARY(16))
    MODIFIES SQL DATA
    SQL SECURITY INVOKER
    COMMENT 'This procedure is used by the setup'
BEGIN
    IF NOT EXISTS (SELECT 1 FROM tbl_static_object_ids WHERE object_uuid = _object_uuid) THEN
        IF NOT EXISTS (SELECT 1 FROM tbl_static_object_ids WHERE object_uuid = _object_uuid FOR UPDATE) THEN
            INSERT INTO tbl_static_object_ids (object_uuid) VALUES (_object_uuid);
        END IF;
    END IF;
END//
DELIMITER ;
-- usp_static_object_ids_get: the id of the uuid, made when it has none
DELIMITER //
CREATE PROCEDURE `usp_static_object_ids_get`(IN _object_uuid BINARY(16))
    MODIFIES SQL DATA
    SQL SECURITY INVOKER
BEGIN
    CALL usp_static_object_id_generate(_object_uuid);
    SELECT object_id FROM tbl_static_object_ids WHERE object_uuid = _object_uuid;
END//
DELIMITER ;
-- usp_static_object_ids_get_many: ids of every uuid of the temporary table ObjectCreationTemporary
DELIMITER //
CREATE PROCEDURE `usp_static_object_ids_get_many`()
    MODIFIES SQL DATA
    SQL SECURITY INVOKER
BEGIN
    DECLARE _done INT DEFAULT 0;
    DECLARE _uuid BINARY(16);
    DECLARE _uuids CURSOR FOR SELECT object_uuid FROM ObjectCreationTemporary;
    DECLARE CONTINUE HANDLER FOR NOT FOUND SET _done = 1;
    OPEN _uuids;
    read_loop: LOOP
        FETCH _uuids INTO _uuid;
        IF _done = 1 THEN
            LEAVE read_loop;
        END IF;
        CALL usp_static_object_id_generate(_uuid);
    END LOOP;
    CLOSE _uuids;
    SELECT ids.object_uuid, ids.object_id FROM tbl_static_object_ids ids
        WHERE ids.object_uuid IN (SELECT object_uuid FROM ObjectCreationTemporary);
END//
DELIMITER ;
-- usp_configuration_get_config_data
DELIMITER //
CREATE PROCEDURE `usp_configuration_get_config_data`()
    LANGUAGE SQL
    NOT DETERMINISTIC
    CONTAINS SQL
    SQL SECURITY INVOKER
    COMMENT ''
BEGIN
    SELECT config_data FROM tbl_configuration;
END//
DELIMITER ;
-- usp_configuration_set_config_data: single-row store
DELIMITER //
CREATE PROCEDURE `usp_configuration_set_config_data`(IN _config_data MEDIUMBLOB)
    LANGUAGE SQL
    NOT DETERMINISTIC
    CONTAINS SQL
    SQL SECURITY INVOKER
    COMMENT ''
BEGIN
    IF EXISTS (SELECT 1 FROM tbl_configuration) THEN
        UPDATE tbl_configuration SET config_data = _config_data;
    ELSE
        INSERT INTO tbl_configuration (config_data) VALUES (_config_data);
    END IF;
END//
DELIMITER ;
-- usp_wakeup_get: the wake-up counter of a uuid, at most one row
DELIMITER //
CREATE PROCEDURE `usp_wakeup_get`(IN uuid_ BINARY(16))
    SQL SECURITY INVOKER
BEGIN
    SELECT `counter` FROM tbl_wakeup WHERE `uuid` = uuid_ LIMIT 1;
END//
DELIMITER ;
-- usp_wakeup_set: keyed store of the wake-up counter of a uuid
DELIMITER //
CREATE PROCEDURE `usp_wakeup_set`(IN uuid_ BINARY(16), IN counter_ BIGINT)
    SQL SECURITY INVOKER
BEGIN
    IF EXISTS (SELECT 1 FROM tbl_wakeup WHERE `uuid` = uuid_) THEN
        UPDATE tbl_wakeup SET `counter` = counter_ WHERE `uuid` = uuid_;
    ELSE
        INSERT INTO tbl_wakeup (`uuid`, `counter`) VALUES (uuid_, counter_);
    END IF;
END//
DELIMITER ;
-- usp_logs_getkeyframe
DELIMITER //
CREATE PROCEDURE `usp_logs_getkeyframe`(IN ltype INT)
    SQL SECURITY INVOKER
BEGIN
    SELECT keyframe FROM tbl_log_keyframes WHERE logtype = ltype;
END//
DELIMITER ;
-- usp_log_snapshot_maxcsn_get_all
DELIMITER //
CREATE PROCEDURE `usp_log_snapshot_maxcsn_get_all`()
    MODIFIES SQL DATA
    SQL SECURITY INVOKER
BEGIN
    SELECT LogType, CSN FROM tbl_log_snapshot_maxcsn ORDER BY LogType ASC;
END//
DELIMITER ;
