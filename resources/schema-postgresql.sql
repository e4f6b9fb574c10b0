-- Tarvex shared store on PostgreSQL: the same tables as the embedded store, with the
-- server's types (DOUBLE PRECISION for date-times, an identity column for the page ids), and
-- the deletes that take the parts with their owner as trigger functions.
--
-- Run in one transaction on an empty database. Format rule for the loader: a statement ends
-- with ';' at the end of a line; a function body between "$$" lines may hold such lines.
-- Types follow the bound values: INTEGER for integers, bytes and yes/no values, TEXT for texts,
-- DOUBLE PRECISION for date-times (days since 30 December 1899).
-- Tables written without a column list (the popups, the recipients, MsgGrid) keep exactly
-- these columns in this order.

CREATE TABLE Filter (
    FilterId INTEGER NOT NULL PRIMARY KEY,
    FilterName TEXT NOT NULL DEFAULT '',
    FilterType INTEGER NOT NULL DEFAULT 1,
    Enabled INTEGER NOT NULL DEFAULT 0,
    Channels INTEGER NOT NULL DEFAULT 15,
    Page INTEGER NOT NULL DEFAULT 0,
    Email INTEGER NOT NULL DEFAULT 0,
    SMS INTEGER NOT NULL DEFAULT 0,
    FilterColor INTEGER NOT NULL DEFAULT 0,
    TextColor INTEGER NOT NULL DEFAULT 0,
    Occurrence INTEGER NOT NULL DEFAULT 0,
    AlertSoundOn INTEGER NOT NULL DEFAULT 0,
    SoundFile TEXT NOT NULL DEFAULT ''
);

CREATE TABLE CapcodeFilter (
    FilterId INTEGER NOT NULL PRIMARY KEY,
    RangeType INTEGER NOT NULL DEFAULT 0,
    RangeFrom INTEGER NOT NULL DEFAULT 0,
    RangeTo INTEGER NOT NULL DEFAULT 0,
    PocsagLevels INTEGER NOT NULL DEFAULT 0
);

CREATE TABLE TextFilter (
    FilterId INTEGER NOT NULL PRIMARY KEY,
    SearchType INTEGER NOT NULL DEFAULT 0,
    CaseSensitive INTEGER NOT NULL DEFAULT 0,
    PartialMatch INTEGER NOT NULL DEFAULT 0,
    SearchText TEXT NOT NULL DEFAULT ''
);

CREATE TABLE ComboFilter (
    FilterId INTEGER NOT NULL PRIMARY KEY,
    LogicOperation INTEGER NOT NULL DEFAULT 0,
    RangeType INTEGER NOT NULL DEFAULT 0,
    RangeFrom INTEGER NOT NULL DEFAULT 0,
    RangeTo INTEGER NOT NULL DEFAULT 0,
    PocsagLevels INTEGER NOT NULL DEFAULT 0,
    SearchType INTEGER NOT NULL DEFAULT 0,
    CaseSensitive INTEGER NOT NULL DEFAULT 0,
    PartialMatch INTEGER NOT NULL DEFAULT 0,
    SearchText TEXT NOT NULL DEFAULT ''
);

CREATE TABLE FilterMsgEdit (
    FilterId INTEGER NOT NULL PRIMARY KEY,
    ParseEnabled INTEGER NOT NULL DEFAULT 0,
    ModifyEnabled INTEGER NOT NULL DEFAULT 0,
    DeleteEnabled INTEGER NOT NULL DEFAULT 0,
    UseCase INTEGER NOT NULL DEFAULT 0,
    ParseChar INTEGER NOT NULL DEFAULT 44,
    UseParts TEXT NOT NULL DEFAULT '',
    ReplaceWhat TEXT NOT NULL DEFAULT '',
    ReplaceWith TEXT NOT NULL DEFAULT '',
    ConcatStr TEXT NOT NULL DEFAULT '',
    DeleteNoOfChar INTEGER NOT NULL DEFAULT 0,
    DeletePos INTEGER NOT NULL DEFAULT 0
);

CREATE TABLE VelOccurrence (
    OwnerId INTEGER NOT NULL PRIMARY KEY,
    OccurrenceInterval INTEGER NOT NULL DEFAULT 0,
    OccurrenceCount INTEGER NOT NULL DEFAULT 0,
    EmailEnabled INTEGER NOT NULL DEFAULT 0,
    PageEnabled INTEGER NOT NULL DEFAULT 0,
    SmsEnabled INTEGER NOT NULL DEFAULT 0,
    PopupEnabled INTEGER NOT NULL DEFAULT 0,
    UseUniqueMsg INTEGER NOT NULL DEFAULT 1,
    FormatStr TEXT NOT NULL DEFAULT '',
    EmailSubject TEXT NOT NULL DEFAULT ''
);

CREATE TABLE FilterPopAlert (
    PopId INTEGER NOT NULL PRIMARY KEY,
    Enabled INTEGER NOT NULL DEFAULT 0,
    Title TEXT NOT NULL DEFAULT '',
    Width INTEGER NOT NULL DEFAULT 245,
    Height INTEGER NOT NULL DEFAULT 161,
    Colour INTEGER NOT NULL DEFAULT 16777088,
    FontColour INTEGER NOT NULL DEFAULT 255,
    FontName TEXT NOT NULL DEFAULT 'Arial',
    FontSize INTEGER NOT NULL DEFAULT 10,
    FontStyle INTEGER NOT NULL DEFAULT 0,
    DoFlash INTEGER NOT NULL DEFAULT 1,
    FlashInterval INTEGER NOT NULL DEFAULT 150,
    Timeout INTEGER NOT NULL DEFAULT 0,
    FormatStr TEXT NOT NULL DEFAULT '',
    UsageFlag INTEGER NOT NULL DEFAULT 1
);

CREATE TABLE AlarmPopAlert (
    PopId INTEGER NOT NULL PRIMARY KEY,
    Enabled INTEGER NOT NULL DEFAULT 0,
    Title TEXT NOT NULL DEFAULT '',
    Width INTEGER NOT NULL DEFAULT 245,
    Height INTEGER NOT NULL DEFAULT 161,
    Colour INTEGER NOT NULL DEFAULT 16777088,
    FontColour INTEGER NOT NULL DEFAULT 255,
    FontName TEXT NOT NULL DEFAULT 'Arial',
    FontSize INTEGER NOT NULL DEFAULT 10,
    FontStyle INTEGER NOT NULL DEFAULT 0,
    DoFlash INTEGER NOT NULL DEFAULT 1,
    FlashInterval INTEGER NOT NULL DEFAULT 150,
    Timeout INTEGER NOT NULL DEFAULT 0,
    FormatStr TEXT NOT NULL DEFAULT '',
    UsageFlag INTEGER NOT NULL DEFAULT 1
);

CREATE TABLE EmailFilter (
    OwnerId INTEGER NOT NULL,
    VelEmail TEXT NOT NULL,
    FormatStr TEXT NOT NULL DEFAULT '',
    Subject TEXT NOT NULL DEFAULT '',
    UsageFlag INTEGER NOT NULL DEFAULT 1,
    PRIMARY KEY (OwnerId, VelEmail)
);

CREATE TABLE EmailAlarm (
    OwnerId INTEGER NOT NULL,
    VelEmail TEXT NOT NULL,
    FormatStr TEXT NOT NULL DEFAULT '',
    Subject TEXT NOT NULL DEFAULT '',
    UsageFlag INTEGER NOT NULL DEFAULT 1,
    PRIMARY KEY (OwnerId, VelEmail)
);

CREATE TABLE EmailReport (
    OwnerId INTEGER NOT NULL,
    VelEmail TEXT NOT NULL,
    FormatStr TEXT NOT NULL DEFAULT '',
    Subject TEXT NOT NULL DEFAULT '',
    UsageFlag INTEGER NOT NULL DEFAULT 1,
    PRIMARY KEY (OwnerId, VelEmail)
);

CREATE TABLE PageFilter (
    OwnerId INTEGER NOT NULL,
    Capcode TEXT NOT NULL,
    FormatStr TEXT NOT NULL DEFAULT '',
    UsageFlag INTEGER NOT NULL DEFAULT 1,
    PRIMARY KEY (OwnerId, Capcode)
);

CREATE TABLE PageAlarm (
    OwnerId INTEGER NOT NULL,
    Capcode TEXT NOT NULL,
    FormatStr TEXT NOT NULL DEFAULT '',
    UsageFlag INTEGER NOT NULL DEFAULT 1,
    PRIMARY KEY (OwnerId, Capcode)
);

CREATE TABLE MobileFilter (
    OwnerId INTEGER NOT NULL,
    PhoneNo TEXT NOT NULL,
    FormatStr TEXT NOT NULL DEFAULT '',
    UsageFlag INTEGER NOT NULL DEFAULT 1,
    PRIMARY KEY (OwnerId, PhoneNo)
);

CREATE TABLE MobileAlarm (
    OwnerId INTEGER NOT NULL,
    PhoneNo TEXT NOT NULL,
    FormatStr TEXT NOT NULL DEFAULT '',
    UsageFlag INTEGER NOT NULL DEFAULT 1,
    PRIMARY KEY (OwnerId, PhoneNo)
);

CREATE TABLE VelChannel (
    ChannelNo INTEGER NOT NULL PRIMARY KEY,
    ChannelName TEXT NOT NULL DEFAULT '',
    Frequency INTEGER NOT NULL DEFAULT 0,
    Standard TEXT NOT NULL DEFAULT 'Pocsag',
    IsOn INTEGER NOT NULL DEFAULT 0,
    CapFilterOn INTEGER NOT NULL DEFAULT 0,
    TextFilterOn INTEGER NOT NULL DEFAULT 0,
    ComboFilterOn INTEGER NOT NULL DEFAULT 0,
    ShowFilteredOnly INTEGER NOT NULL DEFAULT 0,
    AlarmOn INTEGER NOT NULL DEFAULT 0
);

CREATE TABLE VelAlarm (
    AlarmId INTEGER NOT NULL PRIMARY KEY,
    ChannelNo INTEGER NOT NULL DEFAULT 1,
    AlarmCapcode INTEGER NOT NULL DEFAULT 0,
    AlarmInterval INTEGER NOT NULL DEFAULT 20,
    IsCustom INTEGER NOT NULL DEFAULT 1,
    Page INTEGER NOT NULL DEFAULT 0,
    Email INTEGER NOT NULL DEFAULT 0,
    Mobile INTEGER NOT NULL DEFAULT 0,
    SoundFrequency INTEGER NOT NULL DEFAULT 3660,
    SoundDuration INTEGER NOT NULL DEFAULT 80,
    RepeatInterval INTEGER NOT NULL DEFAULT 200,
    WawFile TEXT NOT NULL DEFAULT '',
    AlarmEnabled INTEGER NOT NULL DEFAULT 0,
    UseMsgText INTEGER NOT NULL DEFAULT 0,
    SearchType INTEGER NOT NULL DEFAULT 0,
    SearchText TEXT NOT NULL DEFAULT '',
    PartialMatch INTEGER NOT NULL DEFAULT 0,
    AlarmName TEXT NOT NULL DEFAULT ''
);
CREATE INDEX VelAlarmChannel ON VelAlarm (ChannelNo);

CREATE TABLE AlarmDisplay (
    ChannelNo INTEGER NOT NULL PRIMARY KEY,
    RepeatInterval INTEGER NOT NULL DEFAULT 200,
    ImageOn TEXT NOT NULL DEFAULT '',
    ImageOff TEXT NOT NULL DEFAULT ''
);

CREATE TABLE Member (
    LoginId TEXT NOT NULL PRIMARY KEY,
    Passwd TEXT NOT NULL DEFAULT '',
    Permission INTEGER NOT NULL DEFAULT 0,
    PagerId INTEGER NOT NULL DEFAULT 0,
    Email TEXT NOT NULL DEFAULT ''
);

CREATE TABLE VelReport (
    ReportId INTEGER NOT NULL PRIMARY KEY,
    ReportName TEXT NOT NULL DEFAULT '',
    MsgByDate INTEGER NOT NULL DEFAULT 0,
    MsgDateFrom DOUBLE PRECISION NOT NULL DEFAULT 0,
    MsgDateTo DOUBLE PRECISION NOT NULL DEFAULT 0,
    Channels INTEGER NOT NULL DEFAULT 0,
    FilterType INTEGER NOT NULL DEFAULT 0,
    RangeType INTEGER NOT NULL DEFAULT 0,
    RangeFrom INTEGER NOT NULL DEFAULT 0,
    RangeTo INTEGER NOT NULL DEFAULT 0,
    PocsagLevels INTEGER NOT NULL DEFAULT 0,
    SearchType INTEGER NOT NULL DEFAULT 0,
    CaseSensitive INTEGER NOT NULL DEFAULT 0,
    PartialMatch INTEGER NOT NULL DEFAULT 0,
    SearchText TEXT NOT NULL DEFAULT '',
    LogicOperation INTEGER NOT NULL DEFAULT 0,
    AutoEnabled INTEGER NOT NULL DEFAULT 0,
    AutoReportType INTEGER NOT NULL DEFAULT 0,
    AutoInterval INTEGER NOT NULL DEFAULT 0,
    AutocreateTime DOUBLE PRECISION NOT NULL DEFAULT 0,
    ReportColour INTEGER NOT NULL DEFAULT 0,
    FontColour INTEGER NOT NULL DEFAULT 0,
    IsSorted INTEGER NOT NULL DEFAULT 0,
    SortedAsc INTEGER NOT NULL DEFAULT 0,
    SortedOnField INTEGER NOT NULL DEFAULT 0
);

CREATE TABLE GridField (
    FieldId INTEGER NOT NULL PRIMARY KEY,
    FieldTitle TEXT NOT NULL DEFAULT '',
    FieldWidth INTEGER NOT NULL DEFAULT 0,
    FieldPosition INTEGER NOT NULL DEFAULT 0,
    FieldVisible INTEGER NOT NULL DEFAULT 0,
    MsgDisplayTag INTEGER NOT NULL DEFAULT 0,
    OwnerGrid TEXT NOT NULL DEFAULT ''
);
CREATE INDEX GridFieldOwner ON GridField (OwnerGrid);

CREATE TABLE MsgGrid (
    GridName TEXT NOT NULL PRIMARY KEY,
    FontName TEXT NOT NULL DEFAULT '',
    FontSize INTEGER NOT NULL DEFAULT 0,
    DefColour INTEGER NOT NULL DEFAULT 0,
    DefFontColour INTEGER NOT NULL DEFAULT 0,
    UseGridColour INTEGER NOT NULL DEFAULT 0,
    WordWrap INTEGER NOT NULL DEFAULT 0,
    VerticalMargin INTEGER NOT NULL DEFAULT 0
);

CREATE TABLE VelMessages (
    Id INTEGER GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY,
    ChannelNo INTEGER NOT NULL DEFAULT 0,
    Capcode INTEGER NOT NULL DEFAULT 0,
    VelLevel INTEGER NOT NULL DEFAULT 0,
    BaudRate INTEGER NOT NULL DEFAULT 0,
    Protocol TEXT NOT NULL DEFAULT '',
    CapcodeId TEXT NOT NULL DEFAULT '',
    TimeReceived DOUBLE PRECISION NOT NULL DEFAULT 0,
    MsgText TEXT NOT NULL DEFAULT '',
    Repeats INTEGER NOT NULL DEFAULT 1,
    HeardOn INTEGER NOT NULL DEFAULT 0,
    Station TEXT NOT NULL DEFAULT ''
);
CREATE INDEX VelMessagesTime ON VelMessages (TimeReceived);

-- The search reads the page texts folded as the query words are: lower case, accents removed
-- (the unaccent dictionary named, so that the function is fixed and can be indexed), "ß" as
-- "ss", punctuation as spaces so that words split where the search splits them.
CREATE EXTENSION IF NOT EXISTS unaccent;
CREATE OR REPLACE FUNCTION TarvexSearchText(value TEXT) RETURNS TEXT LANGUAGE sql
    IMMUTABLE STRICT PARALLEL SAFE AS $$
SELECT regexp_replace(replace(lower(unaccent('unaccent'::regdictionary, value)), 'ß', 'ss'),
                      '[[:punct:]]+', ' ', 'g');
$$;
CREATE INDEX IF NOT EXISTS VelMessagesSearch ON VelMessages USING GIN
    (to_tsvector('simple', TarvexSearchText(MsgText)));

-- Ids are reused (the smallest free one), so the parts of a deleted owner must go with it, or
-- a new owner with the same id would inherit them.
CREATE FUNCTION FilterDeleteParts() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
    DELETE FROM CapcodeFilter WHERE FilterId = OLD.FilterId;
    DELETE FROM TextFilter WHERE FilterId = OLD.FilterId;
    DELETE FROM ComboFilter WHERE FilterId = OLD.FilterId;
    DELETE FROM FilterMsgEdit WHERE FilterId = OLD.FilterId;
    DELETE FROM VelOccurrence WHERE OwnerId = OLD.FilterId;
    DELETE FROM FilterPopAlert WHERE PopId = OLD.FilterId;
    DELETE FROM EmailFilter WHERE OwnerId = OLD.FilterId;
    DELETE FROM PageFilter WHERE OwnerId = OLD.FilterId;
    DELETE FROM MobileFilter WHERE OwnerId = OLD.FilterId;
    RETURN NULL;
END;
$$;
CREATE TRIGGER FilterDeleteParts AFTER DELETE ON Filter FOR EACH ROW EXECUTE FUNCTION FilterDeleteParts();

CREATE FUNCTION AlarmDeleteParts() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
    DELETE FROM AlarmPopAlert WHERE PopId = OLD.AlarmId;
    DELETE FROM EmailAlarm WHERE OwnerId = OLD.AlarmId;
    DELETE FROM PageAlarm WHERE OwnerId = OLD.AlarmId;
    DELETE FROM MobileAlarm WHERE OwnerId = OLD.AlarmId;
    RETURN NULL;
END;
$$;
CREATE TRIGGER AlarmDeleteParts AFTER DELETE ON VelAlarm FOR EACH ROW EXECUTE FUNCTION AlarmDeleteParts();

CREATE FUNCTION ReportDeleteParts() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
    DELETE FROM EmailReport WHERE OwnerId = OLD.ReportId;
    RETURN NULL;
END;
$$;
CREATE TRIGGER ReportDeleteParts AFTER DELETE ON VelReport FOR EACH ROW EXECUTE FUNCTION ReportDeleteParts();

-- A channel takes its alarms (and through them their parts) and its indicator row with it.
CREATE FUNCTION ChannelDeleteParts() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
    DELETE FROM VelAlarm WHERE ChannelNo = OLD.ChannelNo;
    DELETE FROM AlarmDisplay WHERE ChannelNo = OLD.ChannelNo;
    RETURN NULL;
END;
$$;
CREATE TRIGGER ChannelDeleteParts AFTER DELETE ON VelChannel FOR EACH ROW EXECUTE FUNCTION ChannelDeleteParts();

-- The administrator: every permission (bits 0 to 11), first password "Admin" in the salted
-- form (it must be changed at the first log-in).
INSERT INTO Member (LoginId, Passwd, Permission, PagerId, Email)
VALUES ('Admin',
        'pbkdf2-sha256$250000$37151520246a0ff1480d8498713f5b36$ed83210ee29c3ba984dc5f6da504b81d0b4b5ac724ddb38b0ba6916bc02bb8f8',
        4095, 0, '');

-- Four POCSAG channels, switched on, each with one disabled alarm and its indicator row.
INSERT INTO VelChannel (ChannelNo, ChannelName, Frequency, Standard, IsOn, CapFilterOn,
                        TextFilterOn, ComboFilterOn, ShowFilteredOnly, AlarmOn)
VALUES (1, 'Channel 1', 0, 'Pocsag', 1, 1, 1, 1, 0, 0),
       (2, 'Channel 2', 0, 'Pocsag', 1, 1, 1, 1, 0, 0),
       (3, 'Channel 3', 0, 'Pocsag', 1, 1, 1, 1, 0, 0),
       (4, 'Channel 4', 0, 'Pocsag', 1, 1, 1, 1, 0, 0);

INSERT INTO VelAlarm (AlarmId, ChannelNo, AlarmCapcode, AlarmInterval, IsCustom, Page, Email,
                      Mobile, SoundFrequency, SoundDuration, RepeatInterval, WawFile,
                      AlarmEnabled, UseMsgText, SearchType, SearchText, PartialMatch, AlarmName)
VALUES (1, 1, 0, 60, 1, 0, 0, 0, 3660, 80, 200, '', 0, 0, 0, '', 0, 'Alarm 1'),
       (2, 2, 0, 60, 1, 0, 0, 0, 3660, 80, 200, '', 0, 0, 0, '', 0, 'Alarm 2'),
       (3, 3, 0, 60, 1, 0, 0, 0, 3660, 80, 200, '', 0, 0, 0, '', 0, 'Alarm 3'),
       (4, 4, 0, 60, 1, 0, 0, 0, 3660, 80, 200, '', 0, 0, 0, '', 0, 'Alarm 4');

INSERT INTO AlarmDisplay (ChannelNo, RepeatInterval, ImageOn, ImageOff)
VALUES (1, 200, '', ''),
       (2, 200, '', ''),
       (3, 200, '', ''),
       (4, 200, '', '');
