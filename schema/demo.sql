-- Demo data: the templates that seed a new company, and two companies with regions, terminals and
-- drivers (active and terminated).

INSERT INTO vt_initialspeedlimits (Description, Posted, Allowed, IsCustom, Color, Units) VALUES
    ('Interstate', 70, 75, 'F', 'clBlack', 'MPH'),
    ('Highway', 65, 70, 'F', 'clBlack', 'MPH'),
    ('Urban', 55, 60, 'F', 'clBlack', 'MPH'),
    ('Autoroute', 110, 100, 'F', 'clBlack', 'KPH'),
    ('Route', 90, 90, 'F', 'clBlack', 'KPH');

INSERT INTO vt_initial_properties (PropertyScope, PropertySection, PropertyName, PropertyValue, UserCode) VALUES
    ('Company', 'Settings', 'DistanceUnit', 'M', ''),
    ('Company', 'Settings', 'DistrictsEnabled', 'False', '');

INSERT INTO vt_initial_violation_class (Code, Description, ViolationType, AuditRule) VALUES
    ('11', 'Driving over 11 hours', 'HOS', 'US 70:8'),
    ('14', 'Driving after 14 hours on duty', 'HOS', 'US 70:8'),
    ('70', 'Over 70 hours in 8 days', 'HOS', 'US 70:8');

INSERT INTO vt_initial_violation_sub_class (ViolationClassCode, SubClassCode, Comment, SeverityLevel, Points) VALUES
    ('11', '1', 'Up to one hour over', 2, 5),
    ('11', '2', 'More than one hour over', 4, 10),
    ('14', '1', 'After the on-duty window', 3, 8);

INSERT INTO vt_initial_checkpoint_rule (CpType, Enabled, Description, ViolSubClass, TimeRequired, MustBeContinuous,
                                        AllowedStatuses, WindowPrior, WindowAfter, AutoFalsify, EasternTimeZoneDelta) VALUES
    ('FUEL', 1, 'Fuel purchase inside a duty period', '1', 15, 0, 'ON', 60, 60, 0, 0),
    ('TOLL', 1, 'Toll receipt while driving', '1', 0, 0, 'D', 30, 30, 0, 0);

INSERT INTO vt_initial_violation_severity (ViolationClass, Sequence, [Rule], HoursOverLimit, HoursInViolation, MapToSubClass) VALUES
    ('11', 1, '11 hour', '0.25', '0.25', '1'),
    ('11', 2, '11 hour', '1.00', '1.00', '2');

-- ACME: two regions, three terminals, six drivers.
INSERT INTO vt_company (CompanyId, CompanyCode, CompanyName, Address1, Address2, Address3, Phone, DefaultJurisdiction,
                        DefaultSpeedLimitId, StartTime, Manager, EasternTimeZoneDelta) VALUES
    (1, 'ACME', 'Acme Freight Lines', '100 Depot Road', 'Springfield', 'IL 62701', '555-0100', 'US 70:8',
     1, '1900-01-01 08:00:00', 'JS', 1);
INSERT INTO vt_speedlimit (SpeedLimitId, CompanyId, Description, Posted, Allowed, IsCustom, Color) VALUES
    (1, 1, 'Interstate', 70, 75, 'F', 'clBlack'),
    (2, 1, 'Highway', 65, 70, 'F', 'clBlack'),
    (3, 1, 'Yard', 15, 10, 'T', 'clRed');
INSERT INTO vt_properties (PropertyScope, PropertySection, PropertyName, PropertyValue, UserCode, CompanyId) VALUES
    ('Company', 'Settings', 'DistanceUnit', 'M', '', 1),
    ('Global', 'Database', 'Version', '5.0', '', 0);
INSERT INTO vt_region (RegionId, CompanyId, RegionName, Phone, DefaultJurisdiction, DefaultSpeedLimitId, StartTime,
                       Manager, EasternTimezoneDelta) VALUES
    (1, 1, 'North', '555-0110', 'US 70:8', 2, NULL, 'NM', 1),
    (2, 1, 'South', '555-0120', NULL, NULL, '1900-01-01 06:30:00', NULL, NULL);
INSERT INTO vt_District (DistrictId, CompanyId, RegionId, DistrictCode) VALUES (1, 1, 1, 'N-EAST');
INSERT INTO vt_terminal (TerminalId, RegionId, TerminalName, Phone, DefaultJurisdiction, Manager, DistrictId) VALUES
    (1, 1, 'Chicago', '555-0111', NULL, 'CM', 1),
    (2, 1, 'Milwaukee', '555-0112', NULL, NULL, 0),
    (3, 2, 'Memphis', '555-0121', 'US 60:7', NULL, 0);
INSERT INTO vt_driver (DriverId, CompanyId, TerminalParadoxId, LName, FName, Initial, FullName, Soundex, IdNumber,
                       AltIdNumber, SSN, HireDate, TermDate, DriverType, DrivingType, GroupCode, Manager, Email,
                       NeedsAudit, TruckEdited, ExcludeFromGpsAudit) VALUES
    (1, 1, 1, 'Smith', 'John', 'A', 'Smith, John A', 'S530', '1001', 'A1001', '111-22-3333', '2015-03-01 00:00:00', NULL, 'F', 'OTR', 'G1', 'JS', 'john.smith@example.com', 0, 0, 0),
    (2, 1, 1, 'Garcia', 'Maria', '', 'Garcia, Maria', 'G620', '1002', 'A1002', '111-22-4444', '2016-07-15 00:00:00', NULL, 'F', 'OTR', 'G1', NULL, NULL, 1, 0, 0),
    (3, 1, 2, 'O''Brien', 'Sean', 'P', 'O''Brien, Sean P', 'O165', '1003', NULL, NULL, '2012-01-09 00:00:00', '2019-05-31 00:00:00', 'P', 'L', 'G2', NULL, NULL, 0, 0, 0),
    (4, 1, 3, 'Nguyen', 'Linh', '', 'Nguyen, Linh', 'N250', '1004', NULL, NULL, '2020-11-02 00:00:00', NULL, 'I', 'R', 'G2', 'MM', NULL, 0, 0, 0),
    (5, 1, 3, 'Okafor', 'Chidi', '', 'Okafor, Chidi', 'O216', '1005', NULL, NULL, '2018-04-20 00:00:00', '2021-02-28 00:00:00', 'F', 'OTR', 'G1', NULL, NULL, 0, 0, 0),
    (6, 1, 2, 'Kowalski', 'Anna', 'M', 'Kowalski, Anna M', 'K242', '1006', NULL, NULL, '2022-06-01 00:00:00', NULL, 'F', 'OTR', 'G1', NULL, NULL, 0, 0, 0);
INSERT INTO vt_driver_xlate (CompanyId, DriverId, PdoxDriverCode) VALUES (1, 1, 501), (1, 2, 502);

-- BETA: kilometres per hour, one region, one terminal, two drivers.
INSERT INTO vt_company (CompanyId, CompanyCode, CompanyName, Address1, Phone, DefaultJurisdiction, DefaultSpeedLimitId,
                        StartTime, Manager, EasternTimeZoneDelta) VALUES
    (2, 'BETA', 'Beta Transport', '5 Quai Ouest', '555-0200', 'CAN 70:7', 4, '1900-01-01 07:00:00', 'PL', 0);
INSERT INTO vt_speedlimit (SpeedLimitId, CompanyId, Description, Posted, Allowed, IsCustom, Color) VALUES
    (4, 2, 'Autoroute', 110, 100, 'F', 'clBlack'),
    (5, 2, 'Route', 90, 90, 'F', 'clBlack');
INSERT INTO vt_properties (PropertyScope, PropertySection, PropertyName, PropertyValue, UserCode, CompanyId) VALUES
    ('Company', 'Settings', 'DistanceUnit', 'K', '', 2);
INSERT INTO vt_region (RegionId, CompanyId, RegionName, Phone) VALUES (3, 2, 'Quebec', '555-0210');
INSERT INTO vt_terminal (TerminalId, RegionId, TerminalName, Phone, DistrictId) VALUES (4, 3, 'Montreal', '555-0211', 0);
INSERT INTO vt_driver (DriverId, CompanyId, TerminalParadoxId, LName, FName, Initial, FullName, Soundex, IdNumber,
                       HireDate, TermDate, DriverType, DrivingType, NeedsAudit, TruckEdited, ExcludeFromGpsAudit) VALUES
    (7, 2, 4, 'Tremblay', 'Luc', '', 'Tremblay, Luc', 'T651', '2001', '2019-09-09 00:00:00', NULL, 'F', 'OTR', 0, 0, 0),
    (8, 2, 4, 'Roy', 'Chloe', '', 'Roy, Chloe', 'R000', '2002', '2017-02-13 00:00:00', '2023-01-15 00:00:00', 'F', 'OTR', 0, 0, 0);
