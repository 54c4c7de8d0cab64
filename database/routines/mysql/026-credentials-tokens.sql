-- usp_authentication_credential_store: inserts the credential or replaces the credential value of the entity for that type
DELIMITER //
CREATE PROCEDURE `usp_authentication_credential_store`(IN _authenticator_uuid BINARY(16), IN _authenticator_type INT,
    IN _entity_uuid BINARY(16), IN _entity_type INT, IN _authenticator_value BLOB)
    MODIFIES SQL DATA
    SQL SECURITY INVOKER
BEGIN
    IF EXISTS (SELECT 1 FROM tbl_authentication_credential WHERE authenticator_type = _authenticator_type
               AND entity_uuid = _entity_uuid AND entity_type = _entity_type) THEN
        UPDATE tbl_authentication_credential SET authenticator_value = _authenticator_value
            WHERE authenticator_type = _authenticator_type AND entity_uuid = _entity_uuid
            AND entity_type = _entity_type;
    ELSE
        INSERT INTO tbl_authentication_credential (authenticator_uuid, authenticator_type, entity_uuid, entity_type,
            authenticator_value)
            VALUES (_authenticator_uuid, _authenticator_type, _entity_uuid, _entity_type, _authenticator_value);
    END IF;
END//
DELIMITER ;
-- usp_authentication_credential_update: replaces the credential value of the entity for that type; inserts nothing
DELIMITER //
CREATE PROCEDURE `usp_authentication_credential_update`(IN _authenticator_type INT, IN _entity_uuid BINARY(16),
    IN _entity_type INT, IN _authenticator_value BLOB)
    MODIFIES SQL DATA
    SQL SECURITY INVOKER
BEGIN
    UPDATE tbl_authentication_credential SET authenticator_value = _authenticator_value
        WHERE authenticator_type = _authenticator_type AND entity_uuid = _entity_uuid AND entity_type = _entity_type;
END//
DELIMITER ;
-- usp_authentication_credential_get_by_uuid: one credential
DELIMITER //
CREATE PROCEDURE `usp_authentication_credential_get_by_uuid`(IN _authenticator_uuid BINARY(16))
    READS SQL DATA
    SQL SECURITY INVOKER
BEGIN
    SELECT authenticator_id, authenticator_uuid, authenticator_type, entity_uuid, entity_type, authenticator_value
        FROM tbl_authentication_credential WHERE authenticator_uuid = _authenticator_uuid;
END//
DELIMITER ;
-- usp_authentication_credential_remove_by_uuid: deletes one credential
DELIMITER //
CREATE PROCEDURE `usp_authentication_credential_remove_by_uuid`(IN _authenticator_uuid BINARY(16))
    MODIFIES SQL DATA
    SQL SECURITY INVOKER
BEGIN
    DELETE FROM tbl_authentication_credential WHERE authenticator_uuid = _authenticator_uuid;
END//
DELIMITER ;
-- usp_authentication_credential_get_uuids_by_entity: the credential uuids of an entity uuid, every entity type
DELIMITER //
CREATE PROCEDURE `usp_authentication_credential_get_uuids_by_entity`(IN _entity_uuid BINARY(16))
    READS SQL DATA
    SQL SECURITY INVOKER
BEGIN
    SELECT authenticator_uuid FROM tbl_authentication_credential WHERE entity_uuid = _entity_uuid;
END//
DELIMITER ;
-- usp_authentication_credential_get_authenticators_by_entity: the authenticators of an entity uuid, every entity type
DELIMITER //
CREATE PROCEDURE `usp_authentication_credential_get_authenticators_by_entity`(IN _entity_uuid BINARY(16))
    READS SQL DATA
    SQL SECURITY INVOKER
BEGIN
    SELECT authenticator_uuid, authenticator_type, authenticator_value
        FROM tbl_authentication_credential WHERE entity_uuid = _entity_uuid;
END//
DELIMITER ;
-- usp_authentication_session_token_store: inserts the session token or overwrites all its columns but the ids
DELIMITER //
CREATE PROCEDURE `usp_authentication_session_token_store`(IN _session_token_uuid BINARY(16), IN _token_value BLOB,
    IN _issued_at DATETIME, IN _expiration_date DATETIME, IN _is_revoked INT, IN _entity_uuid BINARY(16),
    IN _entity_type INT)
    MODIFIES SQL DATA
    SQL SECURITY INVOKER
BEGIN
    IF EXISTS (SELECT 1 FROM tbl_authentication_session_token WHERE session_token_uuid = _session_token_uuid) THEN
        UPDATE tbl_authentication_session_token SET token_value = _token_value, issued_at = _issued_at,
            expiration_date = _expiration_date, is_revoked = _is_revoked, entity_uuid = _entity_uuid,
            entity_type = _entity_type
            WHERE session_token_uuid = _session_token_uuid;
    ELSE
        INSERT INTO tbl_authentication_session_token (session_token_uuid, token_value, issued_at, expiration_date,
            is_revoked, entity_uuid, entity_type)
            VALUES (_session_token_uuid, _token_value, _issued_at, _expiration_date, _is_revoked, _entity_uuid,
            _entity_type);
    END IF;
END//
DELIMITER ;
-- usp_authentication_session_token_update: overwrites an existing session token; inserts nothing
DELIMITER //
CREATE PROCEDURE `usp_authentication_session_token_update`(IN _session_token_uuid BINARY(16), IN _token_value BLOB,
    IN _issued_at DATETIME, IN _expiration_date DATETIME, IN _is_revoked INT, IN _entity_uuid BINARY(16),
    IN _entity_type INT)
    MODIFIES SQL DATA
    SQL SECURITY INVOKER
BEGIN
    UPDATE tbl_authentication_session_token SET token_value = _token_value, issued_at = _issued_at,
        expiration_date = _expiration_date, is_revoked = _is_revoked, entity_uuid = _entity_uuid,
        entity_type = _entity_type
        WHERE session_token_uuid = _session_token_uuid;
END//
DELIMITER ;
-- usp_authentication_session_token_get_by_uuid: one session token
DELIMITER //
CREATE PROCEDURE `usp_authentication_session_token_get_by_uuid`(IN _session_token_uuid BINARY(16))
    READS SQL DATA
    SQL SECURITY INVOKER
BEGIN
    SELECT session_token_id, session_token_uuid, issued_at, expiration_date, is_revoked, entity_uuid, entity_type,
        token_value
        FROM tbl_authentication_session_token WHERE session_token_uuid = _session_token_uuid;
END//
DELIMITER ;
-- usp_authentication_session_token_get_by_value: every session token with the value its holder presents
DELIMITER //
CREATE PROCEDURE `usp_authentication_session_token_get_by_value`(IN _session_token_value BLOB)
    READS SQL DATA
    SQL SECURITY INVOKER
BEGIN
    SELECT session_token_id, session_token_uuid, issued_at, expiration_date, is_revoked, entity_uuid, entity_type,
        token_value
        FROM tbl_authentication_session_token WHERE token_value = _session_token_value;
END//
DELIMITER ;
-- usp_authentication_session_token_get_by_entity: every session token of an entity
DELIMITER //
CREATE PROCEDURE `usp_authentication_session_token_get_by_entity`(IN _entity_uuid BINARY(16), IN _entity_type INT)
    READS SQL DATA
    SQL SECURITY INVOKER
BEGIN
    SELECT session_token_id, session_token_uuid, issued_at, expiration_date, is_revoked, entity_uuid, entity_type,
        token_value
        FROM tbl_authentication_session_token WHERE entity_uuid = _entity_uuid AND entity_type = _entity_type;
END//
DELIMITER ;
-- usp_authentication_session_token_get_first_tokens: at most _limit session tokens, in no set order
DELIMITER //
CREATE PROCEDURE `usp_authentication_session_token_get_first_tokens`(IN _limit INT)
    READS SQL DATA
    SQL SECURITY INVOKER
BEGIN
    SELECT session_token_id, session_token_uuid, issued_at, expiration_date, is_revoked, entity_uuid, entity_type,
        token_value
        FROM tbl_authentication_session_token LIMIT _limit;
END//
DELIMITER ;
-- usp_authentication_session_token_remove_by_uuid: deletes one session token
DELIMITER //
CREATE PROCEDURE `usp_authentication_session_token_remove_by_uuid`(IN _session_token_uuid BINARY(16))
    MODIFIES SQL DATA
    SQL SECURITY INVOKER
BEGIN
    DELETE FROM tbl_authentication_session_token WHERE session_token_uuid = _session_token_uuid;
END//
DELIMITER ;
-- usp_authentication_session_token_remove_by_expiration_date: deletes every session token that expired before the time
DELIMITER //
CREATE PROCEDURE `usp_authentication_session_token_remove_by_expiration_date`(IN _expiration_date DATETIME)
    MODIFIES SQL DATA
    SQL SECURITY INVOKER
BEGIN
    DELETE FROM tbl_authentication_session_token WHERE expiration_date < _expiration_date;
END//
DELIMITER ;
-- usp_access_token_store: inserts the access token or replaces only its revoked and removed flags
DELIMITER //
CREATE PROCEDURE `usp_access_token_store`(IN _token_id INT, IN _token_uuid BINARY(16), IN _parent_id INT,
    IN _parent_uuid BINARY(16), IN _token_value BLOB, IN _audience INT, IN _issued_at DATETIME,
    IN _expiration_date DATETIME, IN _revoked INT, IN _removed INT)
    MODIFIES SQL DATA
    SQL SECURITY INVOKER
BEGIN
    IF EXISTS (SELECT 1 FROM tbl_access_tokens WHERE token_uuid = _token_uuid) THEN
        UPDATE tbl_access_tokens SET revoked = _revoked, removed = _removed WHERE token_uuid = _token_uuid;
    ELSE
        INSERT INTO tbl_access_tokens (token_id, token_uuid, parent_id, parent_uuid, token_value, audience, issued_at,
            expiration_date, revoked, removed)
            VALUES (_token_id, _token_uuid, _parent_id, _parent_uuid, _token_value, _audience, _issued_at,
            _expiration_date, _revoked, _removed);
    END IF;
END//
DELIMITER ;
-- usp_access_token_get_by_value: every access token with a value, revoked and removed ones included
DELIMITER //
CREATE PROCEDURE `usp_access_token_get_by_value`(IN _token_value BLOB)
    READS SQL DATA
    SQL SECURITY INVOKER
BEGIN
    SELECT token_id, token_uuid, parent_id, parent_uuid, audience, issued_at, expiration_date, revoked, removed,
        token_value
        FROM tbl_access_tokens WHERE token_value = _token_value;
END//
DELIMITER ;
-- usp_access_token_register_store: records the latest connection made with an access token
DELIMITER //
CREATE PROCEDURE `usp_access_token_register_store`(IN _token_id INT, IN _token_uuid BINARY(16),
    IN _entity_uuid BINARY(16), IN _last_connection_time DATETIME)
    MODIFIES SQL DATA
    SQL SECURITY INVOKER
BEGIN
    IF EXISTS (SELECT 1 FROM tbl_access_tokens_register WHERE token_uuid = _token_uuid) THEN
        UPDATE tbl_access_tokens_register SET entity_uuid = _entity_uuid, last_connection_time = _last_connection_time
            WHERE token_uuid = _token_uuid;
    ELSE
        INSERT INTO tbl_access_tokens_register (token_id, token_uuid, entity_uuid, last_connection_time)
            VALUES (_token_id, _token_uuid, _entity_uuid, _last_connection_time);
    END IF;
END//
DELIMITER ;
