-- vw_computers_count: the placeholder source of report computer counts
CREATE ALGORITHM=UNDEFINED SQL SECURITY INVOKER VIEW `vw_computers_count` AS
    SELECT -1 AS computer_count, CAST(25769803786 AS UNSIGNED) AS status;
-- vw_activethreats_aggr: per computer, the worst severity and number of its active detections
CREATE ALGORITHM=UNDEFINED SQL SECURITY INVOKER VIEW `vw_activethreats_aggr` AS
    SELECT SourceUuid AS source_uuid, MAX(Severity) AS max_severity, COUNT(*) AS count_source_uuid
    FROM tblf_activethreats_status
    WHERE is_history = 0 AND DeltaAction = 1
    GROUP BY SourceUuid;
-- vw_security_product_functionality: the computers that run one of the security product types
CREATE ALGORITHM=UNDEFINED SQL SECURITY INVOKER VIEW `vw_security_product_functionality` AS
    SELECT DISTINCT SourceUuid_id AS sourceuuid_id
    FROM tblf_functionality_products_status
    WHERE is_history = 0 AND DeltaAction = 1
        AND Product IN (25769803779, 508906757892867323, 508906757892868066);
-- vw_pomrel_updated: the update status of every computer; not updated outweighs unknown, unknown outweighs updated
CREATE ALGORITHM=UNDEFINED SQL SECURITY INVOKER VIEW `vw_pomrel_updated` AS
    SELECT c.computer_uuid AS sourceuuid,
        CAST(MAX(CASE
            WHEN f.sourceuuid_id IS NULL THEN 25769803787
            WHEN p.Problem = 4294967475 THEN 25769803787
            WHEN p.Problem IN (301989909, 301989910, 301989911, 301989912, 301989952, 301989953, 301989954,
                               301990330, 301990331) THEN 25769803788
            ELSE 25769803786 END) AS UNSIGNED) AS status
    FROM tbl_computers c
    LEFT JOIN vw_security_product_functionality f ON f.sourceuuid_id = c.computer_id
    LEFT JOIN tblf_functionality_problemsdetails_status p
        ON p.SourceUuid_id = f.sourceuuid_id AND p.is_history = 0 AND p.DeltaAction = 1
    GROUP BY c.computer_uuid;
-- vw_functionality_problemsdetails_worst_severity: per computer, the current problem of greatest severity, problem and status
CREATE ALGORITHM=UNDEFINED SQL SECURITY INVOKER VIEW `vw_functionality_problemsdetails_worst_severity` AS
    SELECT DISTINCT p.SourceUuid AS sourceuuid, p.Severity AS severity, p.Problem AS problem, p.Status AS status
    FROM tblf_functionality_problemsdetails_status p
    WHERE p.is_history = 0 AND p.DeltaAction = 1
        AND NOT EXISTS (SELECT 1 FROM tblf_functionality_problemsdetails_status q
                        WHERE q.SourceUuid_id = p.SourceUuid_id AND q.is_history = 0 AND q.DeltaAction = 1
                        AND (q.Severity > p.Severity
                             OR (q.Severity = p.Severity AND q.Problem > p.Problem)
                             OR (q.Severity = p.Severity AND q.Problem = p.Problem AND q.Status > p.Status)));
-- vw_hwinventory_overview_cpu: per computer, its current processors
CREATE ALGORITHM=UNDEFINED SQL SECURITY INVOKER VIEW `vw_hwinventory_overview_cpu` AS
    SELECT SourceUuid_id, MIN(ArchitectureType) AS architecture_type, SUM(NumberOfCores) AS number_of_cores,
        SUM(NumberOfLogicalCores) AS number_of_logical_cores, MIN(Manufacturer) AS manufacturer,
        MIN(Description) AS description
    FROM tblf_hwinventory_processor_status
    WHERE is_history = 0 AND DeltaAction = 1
    GROUP BY SourceUuid_id;
-- vw_hwinventory_overview_ram: per computer, the capacity of its current memory modules
CREATE ALGORITHM=UNDEFINED SQL SECURITY INVOKER VIEW `vw_hwinventory_overview_ram` AS
    SELECT SourceUuid_id, SUM(Capacity) AS ram_capacity
    FROM tblf_hwinventory_ram_status
    WHERE is_history = 0 AND DeltaAction = 1
    GROUP BY SourceUuid_id;
-- vw_hwinventory_overview_mass: per computer, the capacity of its current mass-storage devices
CREATE ALGORITHM=UNDEFINED SQL SECURITY INVOKER VIEW `vw_hwinventory_overview_mass` AS
    SELECT SourceUuid_id, SUM(Capacity) AS mass_capacity
    FROM tblf_hwinventory_massstorage_status
    WHERE is_history = 0 AND DeltaAction = 1
    GROUP BY SourceUuid_id;
-- vw_hwinventory_overview: the hardware totals of every computer of the computers aggregate
CREATE ALGORITHM=UNDEFINED SQL SECURITY INVOKER VIEW `vw_hwinventory_overview` AS
    SELECT a.computer_id, a.computer_uuid,
        cpu.architecture_type AS cpu_architecture_type,
        CAST(cpu.number_of_cores AS SIGNED) AS cpu_number_of_cores,
        CAST(cpu.number_of_logical_cores AS SIGNED) AS cpu_number_of_logical_cores,
        cpu.manufacturer AS cpu_manufacturer, cpu.description AS cpu_description,
        CAST(ram.ram_capacity AS SIGNED) AS ram_capacity,
        CAST(mass.mass_capacity AS SIGNED) AS mass_capacity
    FROM tbl_computers_aggr a
    LEFT JOIN vw_hwinventory_overview_cpu cpu ON cpu.SourceUuid_id = a.computer_id
    LEFT JOIN vw_hwinventory_overview_ram ram ON ram.SourceUuid_id = a.computer_id
    LEFT JOIN vw_hwinventory_overview_mass mass ON mass.SourceUuid_id = a.computer_id;
-- vw_loggedusers_list_overview: per computer, the number of its logged-in users and the smallest name
CREATE ALGORITHM=UNDEFINED SQL SECURITY INVOKER VIEW `vw_loggedusers_list_overview` AS
    SELECT SourceUuid_id AS sourceuuid_id, SourceUuid AS sourceuuid, COUNT(*) AS _count, MIN(Name) AS any_name
    FROM tblf_loggedusers_list_status
    WHERE is_history = 0 AND DeltaAction = 1
    GROUP BY SourceUuid_id, SourceUuid;
-- vw_identifiers_list_status: per computer, the greatest value of each identifier type
CREATE ALGORITHM=UNDEFINED SQL SECURITY INVOKER VIEW `vw_identifiers_list_status` AS
    SELECT SourceUuid AS sourceuuid, SourceUuid_id AS sourceuuid_id,
        MAX(CASE WHEN Type = 508906757892866564 THEN Value END) AS serial_number,
        MAX(CASE WHEN Type = 508906757892866565 THEN Value END) AS computer_name,
        MAX(CASE WHEN Type = 508906757892867407 THEN Value END) AS computer_workgroup,
        MAX(CASE WHEN Type = 508906757892866566 THEN Value END) AS fqdn,
        MAX(CASE WHEN Type = 508906757892867485 THEN Value END) AS imei
    FROM tblf_identifiers_list_status
    WHERE is_history = 0 AND DeltaAction = 1
    GROUP BY SourceUuid, SourceUuid_id;
