-- usp_certification_authorities_load
DELIMITER //
CREATE PROCEDURE `usp_certification_authorities_load`(IN _uuid BINARY(16))
    READS SQL DATA
    SQL SECURITY INVOKER
BEGIN
    SELECT authority_id, authority_uuid, authority_subject, authority_comment, valid_from, valid_to, removed,
        pfx_blob, der_blob
        FROM tbl_certification_authorities WHERE authority_uuid = _uuid;
END//
DELIMITER ;
-- usp_certification_authorities_load_all
DELIMITER //
CREATE PROCEDURE `usp_certification_authorities_load_all`()
    READS SQL DATA
    SQL SECURITY INVOKER
BEGIN
    SELECT authority_id, authority_uuid, authority_subject, authority_comment, valid_from, valid_to, removed,
        pfx_blob, der_blob
        FROM tbl_certification_authorities WHERE removed = 0;
END//
DELIMITER ;
-- usp_certification_authorities_store: a stored authority keeps its integer id
DELIMITER //
CREATE PROCEDURE `usp_certification_authorities_store`(IN _id INT, IN _uuid BINARY(16),
    IN _subject VARCHAR(1024) CHARACTER SET utf8mb4,
    IN _comment VARCHAR(1024) CHARACTER SET utf8mb4, IN _valid_from DATETIME, IN _valid_to DATETIME, IN _removed INT,
    IN _pfx_blob BLOB, IN _der_blob BLOB)
    MODIFIES SQL DATA
    SQL SECURITY INVOKER
BEGIN
    IF EXISTS (SELECT 1 FROM tbl_certification_authorities WHERE authority_uuid = _uuid) THEN
        UPDATE tbl_certification_authorities SET authority_subject = _subject, authority_comment = _comment,
            valid_from = _valid_from, valid_to = _valid_to, removed = _removed, pfx_blob = _pfx_blob,
            der_blob = _der_blob
            WHERE authority_uuid = _uuid;
    ELSE
        INSERT INTO tbl_certification_authorities (authority_id, authority_uuid, authority_subject,
            authority_comment, valid_from, valid_to, removed, pfx_blob, der_blob)
            VALUES (_id, _uuid, _subject, _comment, _valid_from, _valid_to, _removed, _pfx_blob, _der_blob);
    END IF;
END//
DELIMITER ;
-- usp_certificates_get_by_serial_number: compares the text form only
DELIMITER //
CREATE PROCEDURE `usp_certificates_get_by_serial_number`(IN _serial_number VARCHAR(1024) CHARACTER SET utf8mb4)
    READS SQL DATA
    SQL SECURITY INVOKER
BEGIN
    SELECT certificate_uuid FROM tbl_certificates
        WHERE certificate_serial_number = _serial_number AND removed = 0;
END//
DELIMITER ;
-- usp_certificates_load
DELIMITER //
CREATE PROCEDURE `usp_certificates_load`(IN _uuid BINARY(16))
    READS SQL DATA
    SQL SECURITY INVOKER
BEGIN
    SELECT certificate_id, certificate_uuid, certificate_comment, certificate_subject, certificate_issuer,
        certificate_issuer_id, certificate_issuer_uuid, certificate_serial_number, certificate_product,
        certificate_host, valid_from, valid_to, removed, certificate_issuer_blob, certificate_serial_number_blob,
        certificate_pfx_blob
        FROM tbl_certificates WHERE certificate_uuid = _uuid;
END//
DELIMITER ;
-- usp_certificates_store: a stored certificate keeps its integer id
DELIMITER //
CREATE PROCEDURE `usp_certificates_store`(IN _id INT, IN _uuid BINARY(16),
    IN _comment VARCHAR(1024) CHARACTER SET utf8mb4,
    IN _subject VARCHAR(1024) CHARACTER SET utf8mb4, IN _issuer VARCHAR(1024) CHARACTER SET utf8mb4,
    IN _issuer_id INT, IN _issuer_uuid BINARY(16),
    IN _serial_number VARCHAR(1024) CHARACTER SET utf8mb4, IN _product VARCHAR(1024) CHARACTER SET utf8mb4,
    IN _host VARCHAR(1024) CHARACTER SET utf8mb4, IN _valid_from DATETIME,
    IN _valid_to DATETIME, IN _removed INT, IN _issuer_blob BLOB, IN _serial_number_blob BLOB,
    IN _pfx_blob BLOB)
    MODIFIES SQL DATA
    SQL SECURITY INVOKER
BEGIN
    IF EXISTS (SELECT 1 FROM tbl_certificates WHERE certificate_uuid = _uuid) THEN
        UPDATE tbl_certificates SET certificate_comment = _comment, certificate_subject = _subject,
            certificate_issuer = _issuer, certificate_issuer_id = _issuer_id,
            certificate_issuer_uuid = _issuer_uuid, certificate_serial_number = _serial_number,
            certificate_product = _product, certificate_host = _host, valid_from = _valid_from,
            valid_to = _valid_to, removed = _removed, certificate_issuer_blob = _issuer_blob,
            certificate_serial_number_blob = _serial_number_blob, certificate_pfx_blob = _pfx_blob
            WHERE certificate_uuid = _uuid;
    ELSE
        INSERT INTO tbl_certificates (certificate_id, certificate_uuid, certificate_comment, certificate_subject,
            certificate_issuer, certificate_issuer_id, certificate_issuer_uuid, certificate_serial_number,
            certificate_product, certificate_host, valid_from, valid_to, removed, certificate_issuer_blob,
            certificate_serial_number_blob, certificate_pfx_blob)
            VALUES (_id, _uuid, _comment, _subject, _issuer, _issuer_id, _issuer_uuid, _serial_number, _product,
            _host, _valid_from, _valid_to, _removed, _issuer_blob, _serial_number_blob, _pfx_blob);
    END IF;
END//
DELIMITER ;
-- usp_certificate_revocation_list_load
DELIMITER //
CREATE PROCEDURE `usp_certificate_revocation_list_load`(IN _uuid BINARY(16))
    READS SQL DATA
    SQL SECURITY INVOKER
BEGIN
    SELECT revocation_id, revocation_uuid, revocation_comment, certificate_subject, certificate_issuer,
        certificate_serial_number, revocation_date, removed, certificate_issuer_blob,
        certificate_serial_number_blob
        FROM tbl_certificate_revocation_list WHERE revocation_uuid = _uuid;
END//
DELIMITER ;
-- usp_certificate_revocation_list_load_all: the entries in force
DELIMITER //
CREATE PROCEDURE `usp_certificate_revocation_list_load_all`()
    READS SQL DATA
    SQL SECURITY INVOKER
BEGIN
    SELECT revocation_id, revocation_uuid, revocation_comment, certificate_subject, certificate_issuer,
        certificate_serial_number, revocation_date, removed, certificate_issuer_blob,
        certificate_serial_number_blob
        FROM tbl_certificate_revocation_list WHERE removed = 0;
END//
DELIMITER ;
-- usp_certificate_revocation_list_store: a stored entry keeps its integer id
DELIMITER //
CREATE PROCEDURE `usp_certificate_revocation_list_store`(IN _id INT, IN _uuid BINARY(16),
    IN _comment VARCHAR(1024) CHARACTER SET utf8mb4, IN _subject VARCHAR(1024) CHARACTER SET utf8mb4,
    IN _issuer VARCHAR(1024) CHARACTER SET utf8mb4,
    IN _serial_number VARCHAR(1024) CHARACTER SET utf8mb4, IN _revocation_date DATETIME, IN _removed INT,
    IN _issuer_blob BLOB,
    IN _serial_number_blob BLOB)
    MODIFIES SQL DATA
    SQL SECURITY INVOKER
BEGIN
    IF EXISTS (SELECT 1 FROM tbl_certificate_revocation_list WHERE revocation_uuid = _uuid) THEN
        UPDATE tbl_certificate_revocation_list SET revocation_comment = _comment, certificate_subject = _subject,
            certificate_issuer = _issuer, certificate_serial_number = _serial_number,
            revocation_date = _revocation_date, removed = _removed, certificate_issuer_blob = _issuer_blob,
            certificate_serial_number_blob = _serial_number_blob
            WHERE revocation_uuid = _uuid;
    ELSE
        INSERT INTO tbl_certificate_revocation_list (revocation_id, revocation_uuid, revocation_comment,
            certificate_subject, certificate_issuer, certificate_serial_number, revocation_date, removed,
            certificate_issuer_blob, certificate_serial_number_blob)
            VALUES (_id, _uuid, _comment, _subject, _issuer, _serial_number, _revocation_date, _removed,
            _issuer_blob, _serial_number_blob);
    END IF;
END//
DELIMITER ;
