CREATE PROCEDURE [dbo].[usp_etl_mute_upgrade]
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	CREATE TABLE #mute_upgrade_top_seq (CSN bigint)
	CREATE TABLE #mute_upgrade (SourceUuid_id int, LogId_Product bigint, sequence_no bigint, Muted tinyint)
	CREATE TABLE #mute_upgrade_product_csn (CSN bigint, Muted tinyint)
	INSERT INTO #mute_upgrade_top_seq (CSN)
		SELECT MAX(CSN) FROM dbo.tblf_threatsmute_event
		GROUP BY LogId_SourceUuid, LogId_Product, LogId_Sequence_number
	INSERT INTO #mute_upgrade (SourceUuid_id, LogId_Product, sequence_no, Muted)
		SELECT ids.object_id, m.LogId_Product, m.LogId_Sequence_number, m.Muted
		FROM dbo.tblf_threatsmute_event m
		JOIN #mute_upgrade_top_seq t ON t.CSN = m.CSN
		JOIN dbo.tbl_static_object_ids ids ON ids.object_uuid = m.LogId_SourceUuid
	INSERT INTO #mute_upgrade_product_csn (CSN, Muted)
		SELECT d.CSN, u.Muted FROM dbo.tblf_threat_event d
		JOIN #mute_upgrade u ON u.SourceUuid_id = d.SourceUuid_id AND u.sequence_no = d.sequence_no
		WHERE u.LogId_Product = 0x0000000600000005
	INSERT INTO #mute_upgrade_product_csn (CSN, Muted)
		SELECT d.CSN, u.Muted FROM dbo.tblf_firewallagregated_event d
		JOIN #mute_upgrade u ON u.SourceUuid_id = d.SourceUuid_id AND u.sequence_no = d.sequence_no
		WHERE u.LogId_Product = 0x0000000600000006
	INSERT INTO #mute_upgrade_product_csn (CSN, Muted)
		SELECT d.CSN, u.Muted FROM dbo.tblf_hipsagregated_event d
		JOIN #mute_upgrade u ON u.SourceUuid_id = d.SourceUuid_id AND u.sequence_no = d.sequence_no
		WHERE u.LogId_Product = 0x0000000600000010
	INSERT INTO #mute_upgrade_product_csn (CSN, Muted)
		SELECT d.CSN, u.Muted FROM dbo.tblf_trondalealert_event d
		JOIN #mute_upgrade u ON u.SourceUuid_id = d.SourceUuid_id AND u.sequence_no = d.sequence_no
		WHERE u.LogId_Product = 0x0000000600000012
	INSERT INTO #mute_upgrade_product_csn (CSN, Muted)
		SELECT d.CSN, u.Muted FROM dbo.tblf_blockedfiles_event d
		JOIN #mute_upgrade u ON u.SourceUuid_id = d.SourceUuid_id AND u.sequence_no = d.sequence_no
		WHERE u.LogId_Product = 0x0000000600000015
	INSERT INTO #mute_upgrade_product_csn (CSN, Muted)
		SELECT d.CSN, u.Muted FROM dbo.tblf_filteredwebsites_event d
		JOIN #mute_upgrade u ON u.SourceUuid_id = d.SourceUuid_id AND u.sequence_no = d.sequence_no
		WHERE u.LogId_Product = 0x0000000600000016
	UPDATE d SET d.Resolved = c.Muted FROM dbo.tblf_threat_event d JOIN #mute_upgrade_product_csn c ON c.CSN = d.CSN
	UPDATE d SET d.Resolved = c.Muted FROM dbo.tblf_firewallagregated_event d JOIN #mute_upgrade_product_csn c ON c.CSN = d.CSN
	UPDATE d SET d.Resolved = c.Muted FROM dbo.tblf_hipsagregated_event d JOIN #mute_upgrade_product_csn c ON c.CSN = d.CSN
	UPDATE d SET d.Resolved = c.Muted FROM dbo.tblf_trondalealert_event d JOIN #mute_upgrade_product_csn c ON c.CSN = d.CSN
	UPDATE d SET d.Resolved = c.Muted FROM dbo.tblf_blockedfiles_event d JOIN #mute_upgrade_product_csn c ON c.CSN = d.CSN
	UPDATE d SET d.Resolved = c.Muted FROM dbo.tblf_filteredwebsites_event d JOIN #mute_upgrade_product_csn c ON c.CSN = d.CSN
	UPDATE f SET f.count_of_resolved = c.Muted, f.count_of_unresolved = 1 - c.Muted
		FROM dbo.fact_fe_threat_event f JOIN #mute_upgrade_product_csn c ON c.CSN = f.csn
	DROP TABLE #mute_upgrade_top_seq
	DROP TABLE #mute_upgrade
	DROP TABLE #mute_upgrade_product_csn
END
GO

