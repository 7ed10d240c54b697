-- The start-time trigger of one table and event; schema/CMakeLists.txt writes it out for vt_company,
-- vt_region and vt_terminal, after insert and after an update of StartTime, in place of the line
-- "-- @START_TIME_TRIGGERS@" of vantrell.sql.
CREATE TRIGGER tr_@TABLE@_starttime_@SUFFIX@ AFTER @EVENT@ ON @TABLE@
WHEN typeof(NEW.StartTime) = 'text' AND (NEW.StartTime GLOB '[0-9]:[0-5][0-9]*' OR NEW.StartTime GLOB '[0-9][0-9]:[0-5][0-9]*')
BEGIN
    UPDATE @TABLE@ SET StartTime = '1900-01-01 ' || printf('%02d:%02d:%02d',
            CASE WHEN upper(NEW.StartTime) LIKE '%PM' THEN CAST(substr(NEW.StartTime, 1, instr(NEW.StartTime, ':') - 1) AS INTEGER) % 12 + 12
                 WHEN upper(NEW.StartTime) LIKE '%AM' THEN CAST(substr(NEW.StartTime, 1, instr(NEW.StartTime, ':') - 1) AS INTEGER) % 12
                 ELSE CAST(substr(NEW.StartTime, 1, instr(NEW.StartTime, ':') - 1) AS INTEGER) END,
            CAST(substr(NEW.StartTime, instr(NEW.StartTime, ':') + 1, 2) AS INTEGER),
            CASE WHEN substr(NEW.StartTime, instr(NEW.StartTime, ':') + 3, 1) = ':'
                 THEN CAST(substr(NEW.StartTime, instr(NEW.StartTime, ':') + 4, 2) AS INTEGER) ELSE 0 END)
    WHERE @KEY@ = NEW.@KEY@;
END;
