/****** Object:  StoredProcedure [dbo].[usp_etl_client_trigger_target_updated] ******/
CREATE PROCEDURE [dbo].[usp_etl_client_trigger_target_updated]
	@_trigger_group_id int,
	@_task_id int
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	UPDATE dbo.tbl_client_task_plans SET is_trigger_alive = 0
	    WHERE trigger_id = @_trigger_group_id AND is_trigger_alive = 1
	    AND sourceuuid_id IN (SELECT id FROM #tbl_removed_computer_ids)
	MERGE dbo.tbl_client_task_plans WITH (TABLOCK) AS p
	    USING (SELECT DISTINCT id FROM #tbl_added_computer_ids) AS a
	    ON p.sourceuuid_id = a.id AND p.trigger_id = @_trigger_group_id
	    WHEN MATCHED AND p.is_trigger_alive = 0 THEN UPDATE SET p.is_trigger_alive = 1
	    WHEN NOT MATCHED THEN INSERT (sourceuuid_id, task_id, trigger_id, is_trigger_alive)
	        VALUES (a.id, @_task_id, @_trigger_group_id, 1);
	CREATE TABLE #tbl_merged_computer_ids (id int NOT NULL PRIMARY KEY)
	INSERT INTO #tbl_merged_computer_ids (id)
	    SELECT id FROM #tbl_added_computer_ids UNION SELECT id FROM #tbl_removed_computer_ids
	MERGE dbo.tbl_client_task_aggr WITH (TABLOCK) AS g
	    USING #tbl_merged_computer_ids AS m
	    ON g.sourceuuid_id = m.id AND g.task_id = @_task_id
	    WHEN NOT MATCHED THEN INSERT (sourceuuid_id, task_id, is_running, is_successfully_finished,
	        is_finished_with_error, is_planned)
	        VALUES (m.id, @_task_id, 0, 0, 0, 0);
	UPDATE g SET g.is_planned = CASE WHEN x.alive = 1 THEN 1 ELSE 0 END
	    FROM dbo.tbl_client_task_aggr g
	    JOIN (SELECT p.sourceuuid_id, MAX(p.is_trigger_alive) AS alive FROM dbo.tbl_client_task_plans p
	          JOIN #tbl_merged_computer_ids m ON m.id = p.sourceuuid_id
	          WHERE p.task_id = @_task_id GROUP BY p.sourceuuid_id) x ON x.sourceuuid_id = g.sourceuuid_id
	    WHERE g.task_id = @_task_id
END
GO
/****** Object:  StoredProcedure [dbo].[usp_etl_client_trigger_updated] ******/
CREATE PROCEDURE [dbo].[usp_etl_client_trigger_updated]
	@_trigger_group_id int,
	@_task_id int
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	UPDATE dbo.tbl_client_task_plans SET is_trigger_alive = 1
	    WHERE trigger_id = @_trigger_group_id AND sourceuuid_id IN (SELECT id FROM #tbl_etl_computers_ids)
	UPDATE dbo.tbl_client_task_aggr SET is_planned = 1
	    WHERE task_id = @_task_id AND sourceuuid_id IN (SELECT id FROM #tbl_etl_computers_ids)
END
GO
/****** Object:  StoredProcedure [dbo].[usp_etl_client_trigger_finished] ******/
CREATE PROCEDURE [dbo].[usp_etl_client_trigger_finished]
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	IF OBJECT_ID('tempdb.dbo.#tbl_etl_client_trigger_finished') IS NOT NULL
	    DROP TABLE #tbl_etl_client_trigger_finished
	CREATE TABLE #tbl_etl_client_trigger_finished (
	    csn bigint NOT NULL PRIMARY KEY,
	    sourceuuid_id int,
	    triggerid int,
	    taskid int,
	    INDEX IX_sourceuuid_id (sourceuuid_id),
	    INDEX IX_taskid (taskid))
	INSERT INTO #tbl_etl_client_trigger_finished (csn, sourceuuid_id, triggerid, taskid)
	    SELECT CSN, SourceUuid_id, TriggerGroupId_id, TaskId_id FROM dbo.tblf_task_client_trigger_notification_event
	UPDATE p SET p.is_trigger_alive = -1
	    FROM dbo.tbl_client_task_plans p
	    JOIN (SELECT DISTINCT f.sourceuuid_id, f.triggerid FROM #tbl_etl_client_trigger_finished f
	          JOIN dbo.tbl_automation_client_trigger_groups g ON g.trigger_group_id = f.triggerid AND g.task_id = f.taskid) x
	        ON x.sourceuuid_id = p.sourceuuid_id AND x.triggerid = p.trigger_id
	INSERT INTO dbo.tbl_client_task_plans (sourceuuid_id, task_id, trigger_id, is_trigger_alive)
	    SELECT DISTINCT f.sourceuuid_id, f.taskid, f.triggerid, -1 FROM #tbl_etl_client_trigger_finished f
	    JOIN dbo.tbl_automation_client_trigger_groups g ON g.trigger_group_id = f.triggerid AND g.task_id = f.taskid
	    WHERE NOT EXISTS (SELECT 1 FROM dbo.tbl_client_task_plans p
	                      WHERE p.sourceuuid_id = f.sourceuuid_id AND p.trigger_id = f.triggerid)
	UPDATE a SET a.is_planned = CASE WHEN x.alive = 1 THEN 1 ELSE 0 END
	    FROM dbo.tbl_client_task_aggr a
	    JOIN (SELECT p.sourceuuid_id, p.task_id, MAX(p.is_trigger_alive) AS alive FROM dbo.tbl_client_task_plans p
	          JOIN (SELECT DISTINCT sourceuuid_id, taskid FROM #tbl_etl_client_trigger_finished) f
	              ON f.sourceuuid_id = p.sourceuuid_id AND f.taskid = p.task_id
	          GROUP BY p.sourceuuid_id, p.task_id) x ON x.sourceuuid_id = a.sourceuuid_id AND x.task_id = a.task_id
	DELETE n FROM dbo.tblf_task_client_trigger_notification_event n
	    JOIN #tbl_etl_client_trigger_finished f ON f.csn = n.CSN
END
GO
/****** Object:  StoredProcedure [dbo].[usp_etl_csn_parameter_load] ******/
CREATE PROCEDURE [dbo].[usp_etl_csn_parameter_load]
	@_plan_name nvarchar(256),
	@_table_name nvarchar(256)
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	SELECT last_csn FROM dbo.tbl_etl_event_csn WHERE table_name = @_table_name AND plan_name = @_plan_name
END
GO
/****** Object:  StoredProcedure [dbo].[usp_etl_csn_parameter_store] ******/
CREATE PROCEDURE [dbo].[usp_etl_csn_parameter_store]
	@_plan_name nvarchar(256),
	@_table_name nvarchar(256),
	@_value bigint
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	IF (CASE WHEN EXISTS (SELECT last_csn FROM dbo.tbl_etl_event_csn WHERE table_name = @_table_name AND plan_name = @_plan_name) THEN 1 ELSE 0 END) <> 0
	    UPDATE dbo.tbl_etl_event_csn SET last_csn = @_value WHERE table_name = @_table_name AND plan_name = @_plan_name
	ELSE
	    INSERT INTO dbo.tbl_etl_event_csn (plan_name, table_name, last_csn) VALUES (@_plan_name, @_table_name, @_value)
END
GO
/****** Object:  StoredProcedure [dbo].[usp_cleanup_client_task_aggr] ******/
CREATE PROCEDURE [dbo].[usp_cleanup_client_task_aggr]
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	DELETE FROM dbo.tbl_client_task_aggr
	    WHERE NOT EXISTS (SELECT 1 FROM dbo.tbl_automation_client_tasks t WHERE t.task_id = dbo.tbl_client_task_aggr.task_id)
	    OR task_id IN (SELECT t.task_id FROM dbo.tbl_automation_client_tasks t WHERE t.removed = 1)
	DELETE FROM dbo.tbl_client_task_aggr
	    WHERE NOT EXISTS (SELECT 1 FROM dbo.tbl_computers c WHERE c.computer_id = dbo.tbl_client_task_aggr.sourceuuid_id)
	    OR sourceuuid_id IN (SELECT c.computer_id FROM dbo.tbl_computers c WHERE c.removed = 1)
END
GO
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

