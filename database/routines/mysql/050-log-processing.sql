-- usp_etl_mute_upgrade: copies the muted state of detections into their resolved flags
DELIMITER //
CREATE PROCEDURE `usp_etl_mute_upgrade`()
    MODIFIES SQL DATA
    SQL SECURITY INVOKER
BEGIN
    CREATE TABLE mute_upgrade_top_seq (CSN BIGINT);
    CREATE TABLE mute_upgrade (SourceUuid_id INT, LogId_Product BIGINT, sequence_no BIGINT, Muted TINYINT);
    CREATE TABLE mute_upgrade_product_csn (CSN BIGINT, Muted TINYINT);
    INSERT INTO mute_upgrade_top_seq (CSN)
        SELECT MAX(CSN) FROM tblf_threatsmute_event
            GROUP BY LogId_SourceUuid, LogId_Product, LogId_Sequence_number;
    INSERT INTO mute_upgrade (SourceUuid_id, LogId_Product, sequence_no, Muted)
        SELECT ids.object_id, m.LogId_Product, m.LogId_Sequence_number, m.Muted
            FROM tblf_threatsmute_event m
            JOIN mute_upgrade_top_seq t ON t.CSN = m.CSN
            JOIN tbl_static_object_ids ids ON ids.object_uuid = m.LogId_SourceUuid;
    INSERT INTO mute_upgrade_product_csn (CSN, Muted)
        SELECT d.CSN, u.Muted FROM tblf_threat_event d
            JOIN mute_upgrade u ON u.SourceUuid_id = d.SourceUuid_id AND u.sequence_no = d.sequence_no
            WHERE u.LogId_Product = 25769803781;
    INSERT INTO mute_upgrade_product_csn (CSN, Muted)
        SELECT d.CSN, u.Muted FROM tblf_firewallagregated_event d
            JOIN mute_upgrade u ON u.SourceUuid_id = d.SourceUuid_id AND u.sequence_no = d.sequence_no
            WHERE u.LogId_Product = 25769803782;
    INSERT INTO mute_upgrade_product_csn (CSN, Muted)
        SELECT d.CSN, u.Muted FROM tblf_hipsagregated_event d
            JOIN mute_upgrade u ON u.SourceUuid_id = d.SourceUuid_id AND u.sequence_no = d.sequence_no
            WHERE u.LogId_Product = 25769803792;
    INSERT INTO mute_upgrade_product_csn (CSN, Muted)
        SELECT d.CSN, u.Muted FROM tblf_trondalealert_event d
            JOIN mute_upgrade u ON u.SourceUuid_id = d.SourceUuid_id AND u.sequence_no = d.sequence_no
            WHERE u.LogId_Product = 25769803794;
    INSERT INTO mute_upgrade_product_csn (CSN, Muted)
        SELECT d.CSN, u.Muted FROM tblf_blockedfiles_event d
            JOIN mute_upgrade u ON u.SourceUuid_id = d.SourceUuid_id AND u.sequence_no = d.sequence_no
            WHERE u.LogId_Product = 25769803797;
    INSERT INTO mute_upgrade_product_csn (CSN, Muted)
        SELECT d.CSN, u.Muted FROM tblf_filteredwebsites_event d
            JOIN mute_upgrade u ON u.SourceUuid_id = d.SourceUuid_id AND u.sequence_no = d.sequence_no
            WHERE u.LogId_Product = 25769803798;
    UPDATE tblf_threat_event d JOIN mute_upgrade_product_csn c ON c.CSN = d.CSN SET d.Resolved = c.Muted;
    UPDATE tblf_firewallagregated_event d JOIN mute_upgrade_product_csn c ON c.CSN = d.CSN SET d.Resolved = c.Muted;
    UPDATE tblf_hipsagregated_event d JOIN mute_upgrade_product_csn c ON c.CSN = d.CSN SET d.Resolved = c.Muted;
    UPDATE tblf_trondalealert_event d JOIN mute_upgrade_product_csn c ON c.CSN = d.CSN SET d.Resolved = c.Muted;
    UPDATE tblf_blockedfiles_event d JOIN mute_upgrade_product_csn c ON c.CSN = d.CSN SET d.Resolved = c.Muted;
    UPDATE tblf_filteredwebsites_event d JOIN mute_upgrade_product_csn c ON c.CSN = d.CSN SET d.Resolved = c.Muted;
    UPDATE fact_fe_threat_event f JOIN mute_upgrade_product_csn c ON c.CSN = f.csn
        SET f.count_of_resolved = c.Muted, f.count_of_unresolved = 1 - c.Muted;
    DELETE FROM tblf_threatsmute_event;
    DROP TABLE mute_upgrade_top_seq;
    DROP TABLE mute_upgrade;
    DROP TABLE mute_upgrade_product_csn;
END//
DELIMITER ;

