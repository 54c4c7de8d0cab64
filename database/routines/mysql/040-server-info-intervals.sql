-- usp_load_server_info: the identity of this server
DELIMITER //
CREATE PROCEDURE `usp_load_server_info`()
    READS SQL DATA
    SQL SECURITY INVOKER
BEGIN
    SELECT p.local_uuid, s.server_identificator, s.server_comment, s.server_mask
        FROM tbl_replication_local_peer p
        LEFT JOIN tbl_servers s ON s.server_uuid = p.local_uuid;
END//
DELIMITER ;
-- ufn_create_hour_interval: the local time at which the UTC hour of the time began
DELIMITER //
CREATE FUNCTION `ufn_create_hour_interval`(timeParam DATETIME) RETURNS timestamp
    DETERMINISTIC
    NO SQL
    SQL SECURITY INVOKER
BEGIN
    RETURN FROM_UNIXTIME(UNIX_TIMESTAMP(timeParam) - MOD(UNIX_TIMESTAMP(timeParam), 3600));
END//
DELIMITER ;
-- ufn_create_day_interval: midnight at the start of the day
DELIMITER //
CREATE FUNCTION `ufn_create_day_interval`(timeParam DATETIME) RETURNS timestamp
    DETERMINISTIC
    NO SQL
    SQL SECURITY INVOKER
BEGIN
    RETURN TIMESTAMP(DATE(timeParam));
END//
DELIMITER ;
-- ufn_create_week_interval: the Monday on or before the day, at midnight
DELIMITER //
CREATE FUNCTION `ufn_create_week_interval`(timeParam DATETIME) RETURNS timestamp
    DETERMINISTIC
    NO SQL
    SQL SECURITY INVOKER
BEGIN
    RETURN TIMESTAMP(DATE(timeParam) - INTERVAL WEEKDAY(timeParam) DAY);
END//
DELIMITER ;
-- ufn_create_month_interval: midnight of the first day of the month
DELIMITER //
CREATE FUNCTION `ufn_create_month_interval`(timeParam DATETIME) RETURNS timestamp
    DETERMINISTIC
    NO SQL
    SQL SECURITY INVOKER
BEGIN
    RETURN TIMESTAMP(DATE(timeParam) - INTERVAL (DAYOFMONTH(timeParam) - 1) DAY);
END//
DELIMITER ;
-- ufn_interval_2: class of a time against one period
DELIMITER //
CREATE FUNCTION `ufn_interval_2`(colTime DATETIME, p1_b DATETIME, p1_e DATETIME) RETURNS int(11)
    DETERMINISTIC
    NO SQL
    SQL SECURITY INVOKER
BEGIN
    IF colTime > p1_b AND colTime <= p1_e THEN
        RETURN 0;
    ELSEIF colTime <= p1_b THEN
        RETURN 1;
    ELSEIF colTime IS NULL THEN
        RETURN 2;
    END IF;
    RETURN 3;
END//
DELIMITER ;
-- ufn_interval_4: class of a time against two periods
DELIMITER //
CREATE FUNCTION `ufn_interval_4`(colTime DATETIME, p1_b DATETIME, p1_e DATETIME, p2_b DATETIME,
                                 p2_e DATETIME) RETURNS int(11)
    DETERMINISTIC
    NO SQL
    SQL SECURITY INVOKER
BEGIN
    IF colTime > p1_b AND colTime <= p1_e THEN
        RETURN 0;
    ELSEIF colTime > p2_b AND colTime <= p2_e THEN
        RETURN 1;
    ELSEIF colTime <= p2_b THEN
        RETURN 2;
    ELSEIF colTime IS NULL THEN
        RETURN 3;
    END IF;
    RETURN 4;
END//
DELIMITER ;
-- ufn_interval_6: class of a time against three periods
DELIMITER //
CREATE FUNCTION `ufn_interval_6`(colTime DATETIME, p1_b DATETIME, p1_e DATETIME, p2_b DATETIME,
                                 p2_e DATETIME, p3_b DATETIME, p3_e DATETIME) RETURNS int(11)
    DETERMINISTIC
    NO SQL
    SQL SECURITY INVOKER
BEGIN
    IF colTime > p1_b AND colTime <= p1_e THEN
        RETURN 0;
    ELSEIF colTime > p2_b AND colTime <= p2_e THEN
        RETURN 1;
    ELSEIF colTime > p3_b AND colTime <= p3_e THEN
        RETURN 2;
    ELSEIF colTime <= p3_b THEN
        RETURN 3;
    ELSEIF colTime IS NULL THEN
        RETURN 4;
    END IF;
    RETURN 5;
END//
DELIMITER ;
