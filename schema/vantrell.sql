-- The Vantrell database for the embedded provider (SQLite).
-- Text compares without case, as the server's collation does; date-times are stored as
-- 'YYYY-MM-DD HH:MM:SS' text; flags as 0/1; keys are filled by the database.

CREATE TABLE vt_company (
    CompanyId            INTEGER PRIMARY KEY AUTOINCREMENT,
    CompanyCode          varchar(10)  COLLATE NOCASE NOT NULL,
    CompanyName          varchar(40)  COLLATE NOCASE,
    Address1             varchar(40)  COLLATE NOCASE,
    Address2             varchar(40)  COLLATE NOCASE,
    Address3             varchar(40)  COLLATE NOCASE,
    Phone                varchar(22)  COLLATE NOCASE,
    DefaultJurisdiction  varchar(20)  COLLATE NOCASE,
    DefaultSpeedLimitId  integer,
    StartTime            datetime,
    Manager              varchar(40)  COLLATE NOCASE,
    EasternTimeZoneDelta integer,
    DotNumber            varchar(20)  COLLATE NOCASE
);
CREATE UNIQUE INDEX ix_company_code ON vt_company (CompanyCode);

CREATE TABLE vt_region (
    RegionId             INTEGER PRIMARY KEY AUTOINCREMENT,
    CompanyId            integer NOT NULL,
    RegionName           varchar(40)  COLLATE NOCASE,
    Address1             varchar(40)  COLLATE NOCASE,
    Address2             varchar(40)  COLLATE NOCASE,
    Address3             varchar(40)  COLLATE NOCASE,
    Phone                varchar(22)  COLLATE NOCASE,
    DefaultJurisdiction  varchar(20)  COLLATE NOCASE,
    DefaultSpeedLimitId  integer,
    StartTime            datetime,
    Manager              varchar(40)  COLLATE NOCASE,
    EasternTimezoneDelta integer
);
CREATE INDEX ix_region_company ON vt_region (CompanyId);

CREATE TABLE vt_terminal (
    TerminalId           INTEGER PRIMARY KEY AUTOINCREMENT,
    RegionId             integer NOT NULL,
    TerminalName         varchar(40)  COLLATE NOCASE,
    Address1             varchar(40)  COLLATE NOCASE,
    Address2             varchar(40)  COLLATE NOCASE,
    Address3             varchar(40)  COLLATE NOCASE,
    Phone                varchar(22)  COLLATE NOCASE,
    DefaultJurisdiction  varchar(20)  COLLATE NOCASE,
    DefaultSpeedLimitId  integer,
    StartTime            datetime,
    Manager              varchar(40)  COLLATE NOCASE,
    EasternTimezoneDelta integer,
    DistrictId           integer
);
CREATE INDEX ix_terminal_region ON vt_terminal (RegionId);

CREATE TABLE vt_District (
    DistrictId           INTEGER PRIMARY KEY AUTOINCREMENT,
    CompanyId            integer NOT NULL,
    RegionId             integer,
    DistrictCode         varchar(40)  COLLATE NOCASE
);
CREATE INDEX ix_district_company ON vt_District (CompanyId);

CREATE TABLE vt_driver (
    DriverId             INTEGER PRIMARY KEY AUTOINCREMENT,
    CompanyId            integer NOT NULL,
    TerminalParadoxId    integer,
    InUse                varchar(40)  COLLATE NOCASE,
    LName                varchar(100) COLLATE NOCASE,
    FName                varchar(100) COLLATE NOCASE,
    Initial              varchar(20)  COLLATE NOCASE,
    FullName             varchar(250) COLLATE NOCASE,
    Soundex              varchar(20)  COLLATE NOCASE,
    IdNumber             varchar(20)  COLLATE NOCASE,
    AltIdNumber          varchar(20)  COLLATE NOCASE,
    Address              varchar(100) COLLATE NOCASE,
    City                 varchar(100) COLLATE NOCASE,
    State                varchar(20)  COLLATE NOCASE,
    PostalCode           varchar(20)  COLLATE NOCASE,
    SSN                  varchar(20)  COLLATE NOCASE,
    Phone                varchar(22)  COLLATE NOCASE,
    AltPhone             varchar(22)  COLLATE NOCASE,
    FuelCard             varchar(25)  COLLATE NOCASE,
    AltFuelCard          varchar(25)  COLLATE NOCASE,
    HireDate             datetime,
    TermDate             datetime,
    BirthDate            datetime,
    DLStateNum           varchar(20)  COLLATE NOCASE,
    DLExp                datetime,
    DLNotes              varchar(20)  COLLATE NOCASE,
    DriverLicenseState   varchar(2)   COLLATE NOCASE,
    DriverLicenseNumber  varchar(40)  COLLATE NOCASE,
    GroupCode            varchar(20)  COLLATE NOCASE,
    Manager              varchar(20)  COLLATE NOCASE,
    RespondTo            varchar(20)  COLLATE NOCASE,
    DriverType           varchar(20)  COLLATE NOCASE,
    DrivingType          varchar(10)  COLLATE NOCASE,
    Email                varchar(128) COLLATE NOCASE,
    EmerContact          varchar(100) COLLATE NOCASE,
    EmerPhone            varchar(100) COLLATE NOCASE,
    Type                 varchar(20)  COLLATE NOCASE,
    DriverPassword       varchar(20)  COLLATE NOCASE,
    TruckEdited          bit,
    NeedsAudit           bit,
    ExcludeFromGpsAudit  bit,
    Notes                text         COLLATE NOCASE,
    Exp1 datetime, Exp2 datetime, Exp3 datetime, Exp4 datetime, Exp5 datetime,
    Exp6 datetime, Exp7 datetime, Exp8 datetime, Exp9 datetime, Exp10 datetime,
    Exp11 datetime, Exp12 datetime, Exp13 datetime, Exp14 datetime, Exp15 datetime,
    Exp16 datetime, Exp17 datetime, Exp18 datetime, Exp19 datetime, Exp20 datetime
);
-- The driver walk steps with "where CompanyId = n [and <sort column> > v] order by <sort column>":
-- one index per sort order, led by the company.
CREATE INDEX ix_driver_company_id ON vt_driver (CompanyId, DriverId);
CREATE INDEX ix_driver_company_idnumber ON vt_driver (CompanyId, IdNumber, DriverId);
CREATE INDEX ix_driver_company_fullname ON vt_driver (CompanyId, FullName, DriverId);
CREATE INDEX ix_driver_company_ssn ON vt_driver (CompanyId, SSN, DriverId);
CREATE INDEX ix_driver_company_altid ON vt_driver (CompanyId, AltIdNumber, DriverId);
CREATE INDEX ix_driver_company_soundex ON vt_driver (CompanyId, Soundex, DriverId);

CREATE TABLE vt_driver_xlate (
    CompanyId            integer NOT NULL,
    DriverId             integer NOT NULL,
    PdoxDriverCode       integer NOT NULL,
    PRIMARY KEY (CompanyId, DriverId)
);
CREATE UNIQUE INDEX ix_driver_xlate_code ON vt_driver_xlate (CompanyId, PdoxDriverCode);

-- Rows that hang on a driver; deleting all of a company's drivers clears them.
CREATE TABLE vt_checkpt (CheckptId INTEGER PRIMARY KEY AUTOINCREMENT, DriverId integer NOT NULL, CheckptTime datetime, Description varchar(100) COLLATE NOCASE);
CREATE TABLE vt_violation (ViolationId INTEGER PRIMARY KEY AUTOINCREMENT, DriverId integer NOT NULL, ViolationDate datetime, ViolationClass varchar(2) COLLATE NOCASE, SubClassCode varchar(20) COLLATE NOCASE);
CREATE TABLE vt_driverlog (DriverLogId INTEGER PRIMARY KEY AUTOINCREMENT, DriverId integer NOT NULL, LogDate datetime, Status varchar(4) COLLATE NOCASE);
CREATE TABLE vt_drivermonth (DriverMonthId INTEGER PRIMARY KEY AUTOINCREMENT, DriverId integer NOT NULL, MonthDate datetime, Hours float);
CREATE TABLE vt_jurisdiction_event (JurisdictionEventId INTEGER PRIMARY KEY AUTOINCREMENT, DriverId integer NOT NULL, EventTime datetime, Jurisdiction varchar(20) COLLATE NOCASE);
CREATE TABLE vt_location_event (LocationEventId INTEGER PRIMARY KEY AUTOINCREMENT, DriverId integer NOT NULL, EventTime datetime, Location varchar(100) COLLATE NOCASE);
CREATE TABLE vt_truck_event (TruckEventId INTEGER PRIMARY KEY AUTOINCREMENT, DriverId integer NOT NULL, EventTime datetime, TruckNumber varchar(20) COLLATE NOCASE);
CREATE TABLE vt_driver_expirations (DriverExpirationId INTEGER PRIMARY KEY AUTOINCREMENT, DriverId integer NOT NULL, ExpireNumber integer, ExpireDate datetime);
CREATE INDEX ix_checkpt_driver ON vt_checkpt (DriverId);
CREATE INDEX ix_violation_driver ON vt_violation (DriverId);
CREATE INDEX ix_driverlog_driver ON vt_driverlog (DriverId);
CREATE INDEX ix_drivermonth_driver ON vt_drivermonth (DriverId);
CREATE INDEX ix_jurisdiction_event_driver ON vt_jurisdiction_event (DriverId);
CREATE INDEX ix_location_event_driver ON vt_location_event (DriverId);
CREATE INDEX ix_truck_event_driver ON vt_truck_event (DriverId);
CREATE INDEX ix_driver_expirations_driver ON vt_driver_expirations (DriverId);

CREATE TABLE vt_properties (
    PropertyId           INTEGER PRIMARY KEY AUTOINCREMENT,
    PropertyScope        varchar(15)   COLLATE NOCASE,
    PropertySection      varchar(100)  COLLATE NOCASE,
    PropertyName         varchar(100)  COLLATE NOCASE,
    PropertyValue        varchar(1000) COLLATE NOCASE,
    UserCode             varchar(12)   COLLATE NOCASE,
    CompanyId            integer
);
CREATE INDEX ix_properties_lookup ON vt_properties (PropertyScope, PropertySection, PropertyName);

CREATE TABLE vt_initial_properties (
    PropertyScope        varchar(15)   COLLATE NOCASE,
    PropertySection      varchar(100)  COLLATE NOCASE,
    PropertyName         varchar(100)  COLLATE NOCASE,
    PropertyValue        varchar(1000) COLLATE NOCASE,
    UserCode             varchar(12)   COLLATE NOCASE
);

CREATE TABLE vt_speedlimit (
    SpeedLimitId         INTEGER PRIMARY KEY AUTOINCREMENT,
    CompanyId            integer NOT NULL,
    Description          varchar(255) COLLATE NOCASE,
    Posted               float,
    Allowed              float,
    IsCustom             varchar(20)  COLLATE NOCASE,
    Color                varchar(25)  COLLATE NOCASE
);
CREATE INDEX ix_speedlimit_company ON vt_speedlimit (CompanyId);

CREATE TABLE vt_initialspeedlimits (
    Description          varchar(255) COLLATE NOCASE,
    Posted               float,
    Allowed              float,
    IsCustom             varchar(20)  COLLATE NOCASE,
    Color                varchar(25)  COLLATE NOCASE,
    Units                varchar(3)   COLLATE NOCASE
);

CREATE TABLE vt_checkpoint_rule (
    CheckpointRuleId     INTEGER PRIMARY KEY AUTOINCREMENT,
    CompanyId            integer NOT NULL,
    CpType               varchar(20)  COLLATE NOCASE,
    Enabled              integer,
    Description          varchar(100) COLLATE NOCASE,
    ViolSubClass         varchar(1)   COLLATE NOCASE,
    TimeRequired         integer,
    MustBeContinuous     bit,
    AllowedStatuses      varchar(4)   COLLATE NOCASE,
    WindowPrior          integer,
    WindowAfter          integer,
    AutoFalsify          integer,
    EasternTimeZoneDelta integer
);
CREATE INDEX ix_checkpoint_rule_company ON vt_checkpoint_rule (CompanyId);

CREATE TABLE vt_initial_checkpoint_rule (
    CpType               varchar(20)  COLLATE NOCASE,
    Enabled              integer,
    Description          varchar(100) COLLATE NOCASE,
    ViolSubClass         varchar(1)   COLLATE NOCASE,
    TimeRequired         integer,
    MustBeContinuous     bit,
    AllowedStatuses      varchar(4)   COLLATE NOCASE,
    WindowPrior          integer,
    WindowAfter          integer,
    AutoFalsify          integer,
    EasternTimeZoneDelta integer
);

CREATE TABLE vt_violation_class (
    ViolationClassId     INTEGER PRIMARY KEY AUTOINCREMENT,
    CompanyId            integer NOT NULL,
    Code                 varchar(20)  COLLATE NOCASE,
    Description          varchar(100) COLLATE NOCASE,
    ViolationType        varchar(20)  COLLATE NOCASE,
    AuditRule            varchar(20)  COLLATE NOCASE
);
CREATE INDEX ix_violation_class_company ON vt_violation_class (CompanyId);

CREATE TABLE vt_initial_violation_class (
    Code                 varchar(20)  COLLATE NOCASE,
    Description          varchar(100) COLLATE NOCASE,
    ViolationType        varchar(20)  COLLATE NOCASE,
    AuditRule            varchar(20)  COLLATE NOCASE
);

CREATE TABLE vt_violation_sub_class (
    ViolationSubClassId  INTEGER PRIMARY KEY AUTOINCREMENT,
    CompanyId            integer NOT NULL,
    ViolationClassCode   varchar(20)  COLLATE NOCASE,
    SubClassCode         varchar(20)  COLLATE NOCASE,
    Comment              varchar(100) COLLATE NOCASE,
    SeverityLevel        integer,
    Points               integer
);
CREATE INDEX ix_violation_sub_class_company ON vt_violation_sub_class (CompanyId);

CREATE TABLE vt_initial_violation_sub_class (
    ViolationClassCode   varchar(20)  COLLATE NOCASE,
    SubClassCode         varchar(20)  COLLATE NOCASE,
    Comment              varchar(100) COLLATE NOCASE,
    SeverityLevel        integer,
    Points               integer
);

CREATE TABLE vt_violation_severity (
    ViolationSeverityId  INTEGER PRIMARY KEY AUTOINCREMENT,
    CompanyId            integer NOT NULL,
    ViolationClass       varchar(2)   COLLATE NOCASE,
    Sequence             integer,
    [Rule]               varchar(15)  COLLATE NOCASE,
    HoursOverLimit       varchar(15)  COLLATE NOCASE,
    HoursInViolation     varchar(15)  COLLATE NOCASE,
    MapToSubClass        varchar(2)   COLLATE NOCASE
);
CREATE INDEX ix_violation_severity_company ON vt_violation_severity (CompanyId, ViolationClass, Sequence);

CREATE TABLE vt_initial_violation_severity (
    ViolationClass       varchar(2)   COLLATE NOCASE,
    Sequence             integer,
    [Rule]               varchar(15)  COLLATE NOCASE,
    HoursOverLimit       varchar(15)  COLLATE NOCASE,
    HoursInViolation     varchar(15)  COLLATE NOCASE,
    MapToSubClass        varchar(2)   COLLATE NOCASE
);

-- Start times arrive as the time of day alone ('8:00:00 AM', '13:05:09'); the server keeps such a
-- value as that time on 1900-01-01. The triggers give SQLite the same canonical form.
-- @START_TIME_TRIGGERS@
