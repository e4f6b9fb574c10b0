// The filter file: a round trip of every field, the value encodings, the refusals of damaged
// files (which add nothing), the adding of imported filters to a stored list, and the
// command-line use of the built program.

#include "../filtering/storehelpers.h"
#include "core/messageboxes.h"
#include "exchange/filterfile.h"
#include "filtering/editmsg.h"
#include "filtering/filter.h"
#include "filtering/filterrules.h"
#include "filtering/occurrence.h"
#include "filtering/popalert.h"
#include "notify/outmsg.h"
#include "store/dataaccess.h"
#include "store/folders.h"
#include "support/filtercompare.h"
#include "support/testdatabase.h"

#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

using namespace tarvex;

namespace {

// The built program, run by FilterCommandTest.
const QString kProgram = QStringLiteral(TARVEX_BINARY_DIR "/bin/tarvex");

// An empty string stands for a file that cannot be opened.
QString ReadText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// A failed open ends only this function; the test continues and the write is skipped.
void WriteText(const QString& path, const QByteArray& text)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
}

class FilterFileTest : public testing::Test {
protected:
    // The recording boxes catch any dialog the file code raises so tests can check that none was
    // shown; the .mflt extension matters, as FileChecks shows an .xml name being refused.
    void SetUp() override
    {
        InstallMessageBoxes(&boxes);
        CreateFolders();
        path = AppFolder("InOut") + "MRFilterFile.mflt";
    }
    void TearDown() override { InstallMessageBoxes(nullptr); }

    // A combined filter with every field away from its default.
    TVelFilter* FullFilter(TVelFilters& list, const QString& name)
    {
        // A combined filter, so both the capcode and the text fields are written.
        TVelFilter* f = list.AddNew(list.NextFreeId(), ftCombo);
        f->SetName(name);
        f->SetFlag(fsEnabled, true);
        f->SetFlag(fsPage, true);
        f->SetFlag(fsEmail, false);
        f->SetFlag(fsSMS, true);
        f->SetFlag(fsAlertSoundOn, true);
        f->SetFlag(fsCaseSensitive, true);
        f->SetFlag(fsPartialMatch, true);
        f->SetSoundFile(test::OwnSoundFile());
        f->SetChannels(0b1010);
        f->SetColour(0, 0x123456);
        f->SetColour(1, clWindowText);
        f->SetLogicOperation(loEitherOr);
        f->SetRangeType(rtRange);
        f->SetCapcodeCriteria(0b0110, 1000, 2000);
        f->SetSearchType(2);
        // The inner quotes exercise the doubling done by Quote.
        f->SetSearchText("smoke \"alarm\"");
        f->PageList().AddNew("1234567")->SetFormatStr("<Message Text>");
        TOutMsg* mail = f->EmailList().AddNew("ops@example.com");
        // CRLF breaks and backslashes together: a backslash before n must survive as a path, not
        // turn into a line break.
        mail->SetFormatStr("Line one\r\nC:\\new\\path\r\nLine three");
        // An empty subject is written as two quotes, as WrittenForm checks.
        mail->SetSubject("");
        mail->SetUsageBits(3);
        f->EmailList().AddNew("night@example.com")->SetSubject("Hit <Filter Name>");
        f->SMSList().AddNew("+420123456789")->SetUsageBits(2);
        TPopAlert& popup = f->PopAlert();
        popup.SetEnabled(true);
        // The & and < characters must pass through the XML escaping.
        popup.SetTitle("Fire & <smoke>");
        popup.SetDim(TPopAlert::pdWidth, 300);
        popup.SetDim(TPopAlert::pdHeight, 200);
        popup.SetDim(TPopAlert::pdFontSize, 14);
        popup.SetDim(TPopAlert::pdFlashInterval, 400);
        popup.SetDim(TPopAlert::pdTimeout, 30);
        popup.SetColour(0, 0x00FF00);
        popup.SetColour(1, clWindow);
        popup.SetFontName("DejaVu Sans");
        popup.SetDoFlash(false);
        popup.SetUsageBits(2);
        popup.SetFormatStr("<Capcode>\r\n<Message Text>");
        TEditMsg& edit = f->EditMsg();
        edit.SetFlag(TEditMsg::efParse, true);
        edit.SetFlag(TEditMsg::efModify, true);
        edit.SetFlag(TEditMsg::efDelete, true);
        edit.SetFlag(TEditMsg::efUseCase, true);
        edit.SetParseCharText(";");
        edit.SetText(TEditMsg::etConcatStr, " | ");
        edit.SetUseParts("1, 3, 4");
        edit.SetText(TEditMsg::etReplaceWhat, "FIRE");
        edit.SetText(TEditMsg::etReplaceWith, "\"Fire\"");
        edit.SetDeletePos(dpLast);
        edit.SetDeleteNoOfChar(3);
        f->SetOccurrence(true);
        TOccurrence& occurrence = f->OccurrenceSettings();
        occurrence.SetFlag(TOccurrence::ofEmail, true);
        occurrence.SetFlag(TOccurrence::ofPage, true);
        occurrence.SetFlag(TOccurrence::ofSms, true);
        occurrence.SetFlag(TOccurrence::ofPopup, true);
        occurrence.SetFlag(TOccurrence::ofUseUniqueMsg, false);
        occurrence.SetCount(5);
        occurrence.SetInterval(iuSeconds, 600);
        occurrence.SetEmailSubject("Busy");
        occurrence.SetFormatStr("<Filter Name>\r\nbusy");
        return f;
    }

    TRecordingMessageBoxes boxes;
    QString path;
};

TEST_F(FilterFileTest, EveryFieldSurvivesARoundTrip)
{
    // A list with no data access, so nothing is stored.
    TVelFilters source(nullptr);
    FullFilter(source, "Full \"one\"");
    TVelFilter* text = source.AddNew(source.NextFreeId(), ftText);
    text->SetName("Text");
    text->SetSearchText("fire");
    TVelFilter* capcode = source.AddNew(source.NextFreeId(), ftCapcode);
    capcode->SetName("Capcode");
    capcode->SetRangeType(rtGreater);
    capcode->SetCapcodeCriteria(1, 5, 0);
    TFilterFile file;
    file.Export(path, {source.Filter(0), source.Filter(1), source.Filter(2)}, 1);

    TVelFilters imported(nullptr);
    ASSERT_TRUE(file.Import(path, imported)) << file.GetErrorText().toStdString();
    // The version attribute of the written file is read back as "1".
    EXPECT_EQ(file.GetVersion(), "1");
    ASSERT_EQ(imported.Count(), 3);
    for (int i = 0; i < 3; ++i)
        test::ExpectSameFilterSettings(*source.Filter(i), *imported.Filter(i));
    // A clean round trip raises no message box.
    EXPECT_TRUE(boxes.Shown().empty());
}

TEST_F(FilterFileTest, WrittenForm)
{
    TVelFilters source(nullptr);
    TVelFilter* text = source.AddNew(1, ftText);
    text->SetSearchText("fire");
    text->SetColour(1, clWindow);
    TOutMsg* mail = text->EmailList().AddNew("a@example.com");
    mail->SetFormatStr("one\r\ntwo");
    TFilterFile().Export(path, {text});
    const QString xml = ReadText(path);
    EXPECT_TRUE(xml.contains("<filters version=\"1\">")) << xml.toStdString();
    // Elements are indented by two spaces per level; enabled is "0" because the flag was never
    // set.
    EXPECT_TRUE(xml.contains("\n  <filter enabled=\"0\">\n    <name>"));
    // The quotes of the quoted form, escaped by the XML writer.
    EXPECT_TRUE(xml.contains("<searchText>&quot;fire&quot;</searchText>"));
    // clWindow is written as the signed number -16777211.
    EXPECT_TRUE(xml.contains("<textColour>-16777211</textColour>"));
    // The CRLF inside the format string becomes backslash-n, and the whole value is quoted.
    EXPECT_TRUE(xml.contains("<formatString>&quot;one\\ntwo&quot;</formatString>"));
    EXPECT_TRUE(xml.contains("<subject>&quot;&quot;</subject>"));
    // A text filter writes neither rangeType nor relation.
    EXPECT_FALSE(xml.contains("rangeType"));
    EXPECT_FALSE(xml.contains("relation"));
}

TEST_F(FilterFileTest, ValueEncodings)
{
    // Quote wraps the text in quotes and doubles each inner quote.
    EXPECT_EQ(TFilterFile::Quote("say \"hi\""), "\"say \"\"hi\"\"\"");
    struct TCase {
        QString text, value;
    } unquote[] = {{"\"say \"\"hi\"\"\"", "say \"hi\""},
                   {"\"\"", ""},
                   {"\"a\" ignored", "a"},
                   {"plain", "plain"},
                   {"\"unclosed", "\"unclosed"}};
    // A doubled quote becomes a single one; text after the closing quote is dropped; a value with
    // no leading quote, or with no closing one, is kept as it is.
    for (const TCase& c : unquote)
        EXPECT_EQ(TFilterFile::Unquote(c.text), c.value) << c.text.toStdString();
    // A backslash is written as two, so a Windows path stays a path; a file of an older
    // version, which wrote it single, still reads backslash-n as a line break.
    EXPECT_EQ(TFilterFile::EscapeLineBreaks("C:\\new\r\nnext\nlast"), "C:\\\\new\\nnext\\nlast");
    // A doubled backslash reads back as one backslash, and backslash-n becomes CRLF.
    EXPECT_EQ(TFilterFile::UnescapeLineBreaks("C:\\\\new\\nnext"), "C:\\new\r\nnext");
    // A single backslash before n, as an older version wrote it, still becomes a line break.
    EXPECT_EQ(TFilterFile::UnescapeLineBreaks("C:\\new"), "C:\r\new");
    // Only the line-break escape is decoded; backslash-t is left as written.
    EXPECT_EQ(TFilterFile::UnescapeLineBreaks("tab\\t"), "tab\\t");
}

TEST_F(FilterFileTest, ImportSummaryAndExportText)
{
    // Summary lines are joined with CRLF, and each name is listed after a dash.
    EXPECT_EQ(TFilterFile::ImportSummary("/x/f.mflt", {"A", "B"}),
              "File: \"/x/f.mflt\"\r\nImported Filters Count: 2\r\nImported Filters:\r\n- A"
              "\r\n- B");
    EXPECT_EQ(TFilterFile::ExportSummary("/x/f.mflt"),
              "Filters exported to the \"/x/f.mflt\" file");
}

// A file of one valid filter (written by Export) with the text replaced.
QByteArray ValidFile(const QString& path)
{
    // The same filter is exported twice, so the file holds two filter elements and damage can be
    // aimed at the second alone.
    TVelFilters source(nullptr);
    TVelFilter* filter = source.AddNew(1, ftText);
    filter->SetName("Good");
    filter->SetSearchText("fire");
    filter->EmailList().AddNew("a@example.com");
    TFilterFile().Export(path, {filter, filter});
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

TEST_F(FilterFileTest, DamagedFilesAreRefusedWholeWithTheirMessage)
{
    // Each case edits the valid file and names only the start of the expected message; the
    // well-formedness cases also expect the detail that follows "\r\n\r\n- ".
    const QByteArray valid = ValidFile(path);
    const QString corrupted = QStringLiteral("Import filter file \"%1\" is corrupted").arg(path);
    const QString header = "File header is corrupted, missing or misplaced";
    const QString version = "Incorrect file version";
    // Start of the second filter element; the "second filter without popup" case renames popup
    // only from here on.
    const qsizetype second = valid.lastIndexOf("<filter ");
    // An empty error means the file must import: a root name in another case is accepted, while
    // another root name is a header error, and a version of 0, x or none is a version error.
    struct TCase {
        const char* what;
        QByteArray bytes;
        QString error; // the start of the message
    } cases[] = {
        {"root of another case",
         QByteArray(valid).replace("<filters ", "<Filters ").replace("</filters>", "</Filters>"),
         QString()},
        {"root of another name",
         QByteArray(valid)
             .replace("<filters ", "<filterlist ")
             .replace("</filters>", "</filterlist>"),
         header},
        {"version 0", QByteArray(valid).replace("version=\"1\"", "version=\"0\""), version},
        {"version x", QByteArray(valid).replace("version=\"1\"", "version=\"x\""), version},
        {"no version", QByteArray(valid).replace("version=\"1\"", ""), version},
        {"second filter without popup",
         valid.left(second) +
             QByteArray(valid.mid(second)).replace("<popup", "<pop").replace("</popup>", "</pop>"),
         corrupted},
        {"type 4", QByteArray(valid).replace("<type>2</type>", "<type>4</type>"), corrupted},
        {"usage flag not a number",
         QByteArray(valid).replace("usageFlag=\"1\"", "usageFlag=\"one\""), corrupted},
        {"duplicate address",
         QByteArray(valid).replace("</email>",
                                   "</email><email usageFlag=\"1\"><address>\"a@example.com\""
                                   "</address><formatString/><subject/></email>"),
         corrupted},
        {"missing name",
         QByteArray(valid).replace("<name>", "<nome>").replace("</name>", "</nome>"), corrupted},
        {"not well-formed", valid.left(valid.size() - 20), corrupted + "\r\n\r\n- "},
        {"deeply nested",
         QByteArray("<filters version=\"1\">") + QByteArray("<a>").repeated(100) +
             QByteArray("</a>").repeated(100) + "</filters>",
         corrupted + "\r\n\r\n- "},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        WriteText(path, c.bytes);
        TVelFilters target(nullptr);
        // The filter already in the list is removed either way: success leaves 2 filters, not 3,
        // and failure leaves 0.
        target.AddNew(1, ftCapcode); // emptied either way
        TFilterFile file;
        const bool ok = file.Import(path, target);
        if (c.error.isEmpty()) {
            EXPECT_TRUE(ok) << file.GetErrorText().toStdString();
            EXPECT_EQ(target.Count(), 2);
            continue;
        }
        EXPECT_FALSE(ok);
        EXPECT_TRUE(file.GetErrorText().startsWith(c.error)) << file.GetErrorText().toStdString();
        EXPECT_EQ(target.Count(), 0);
    }
    // The truncated file again: the message also gives the line where the parser stopped.
    WriteText(path, valid.left(valid.size() - 20));
    TVelFilters target(nullptr);
    TFilterFile file;
    EXPECT_FALSE(file.Import(path, target));
    EXPECT_TRUE(file.GetErrorText().contains("- Line in file: "))
        << file.GetErrorText().toStdString();
}

// The size alone leads to the refusal, and it is reported with the same "corrupted" message.
TEST_F(FilterFileTest, OversizedFilesAreRefusedUnread)
{
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("<filters version=\"1\">");
        // Resizing pads the file past MaxFileBytes after the short header.
        ASSERT_TRUE(file.resize(TFilterFile::MaxFileBytes + 1)); // sparse
    }
    TVelFilters target(nullptr);
    TFilterFile file;
    EXPECT_FALSE(file.Import(path, target));
    EXPECT_TRUE(file.GetErrorText().startsWith(
        QStringLiteral("Import filter file \"%1\" is corrupted").arg(path)));
}

TEST_F(FilterFileTest, FileChecks)
{
    TVelFilters target(nullptr);
    TFilterFile file;
    EXPECT_FALSE(file.Import("", target));
    EXPECT_EQ(file.GetErrorText(), "Filter import file name cannot be an empty string");
    const QString xml = AppFolder("InOut") + "filters.xml";
    WriteText(xml, "<filters version=\"1\"/>");
    // A name that doesn't end in .mflt is refused, and the message gives only the file name, not
    // the path.
    EXPECT_FALSE(file.Import(xml, target));
    EXPECT_EQ(file.GetErrorText(), "File \"filters.xml\" is not a \"Filter import\" file");
    const QString missing = AppFolder("InOut") + "missing.mflt";
    EXPECT_FALSE(file.Import(missing, target));
    // A missing file is reported with its full path.
    EXPECT_EQ(file.GetErrorText(), "Cannot find Filter import file \"" + missing + "\"");
}

TEST_F(FilterFileTest, ImportedFiltersAreAddedAsNewStoredFiltersEachTime)
{
    test::TTestDatabase db;
    TVelFilters system(db.Data.get());
    TVelFilter* existing = system.AddNew(1, ftCapcode);
    existing->SetName("Existing");
    // Stored as id 1, so the imports take ids 2 and 3.
    existing->Save();
    TVelFilters source(nullptr);
    FullFilter(source, "Full");
    TFilterFile file;
    file.Export(path, {source.Filter(0)});

    // Importing the same file twice: the first time the name is free, the second time "Full" is
    // taken and becomes "Full (2)"; AddImported returns the names it used.
    for (const char* name : {"Full", "Full (2)"}) {
        TVelFilters imported(nullptr);
        ASSERT_TRUE(file.Import(path, imported));
        const QStringList names = TFilterFile::AddImported(system, {imported.Filter(0)});
        EXPECT_EQ(names, QStringList{name});
    }
    TVelFilters reloaded(db.Data.get());
    reloaded.Load(TProgress());
    ASSERT_EQ(reloaded.Count(), 3);
    EXPECT_EQ(reloaded.FindFilter(1)->Name(), "Existing");
    test::ExpectSameFilterSettings(*source.Filter(0), *reloaded.FindFilter(2));
    EXPECT_EQ(reloaded.FindFilter(3)->Name(), "Full (2)");
    // Restoring the name leaves it as the only difference, so the rest can be compared with the
    // source.
    reloaded.FindFilter(3)->SetName("Full");
    test::ExpectSameFilterSettings(*source.Filter(0), *reloaded.FindFilter(3));
}

TEST_F(FilterFileTest, ImportGivesAClashingNameTheFirstFreeNumberAndSaysSo)
{
    TVelFilters system(nullptr);
    system.AddNew(1, ftText)->SetName("Fire calls");
    system.AddNew(2, ftText)->SetName("fire calls (2)");
    const QString longName(TFilterRules::MaxNameLength, QLatin1Char('L'));
    system.AddNew(3, ftText)->SetName(longName);
    TVelFilters imported(nullptr);
    for (const QString& name :
         {QString("Fire calls"), QString("FIRE CALLS"), QString("New"), QString("new"), longName}) {
        TVelFilter* filter = imported.AddNew(imported.NextFreeId(), ftText);
        filter->SetName(name);
    }
    std::vector<const TVelFilter*> chosen;
    for (int i = 0; i < imported.Count(); ++i)
        chosen.push_back(imported.Filter(i));
    QStringList renames;
    const QStringList names = TFilterFile::AddImported(system, chosen, &renames);
    // The four characters of " (2)" are cut from the end, so the renamed name stays within
    // MaxNameLength.
    const QString shortened = longName.left(TFilterRules::MaxNameLength - 4) + " (2)";
    // Names clash ignoring case: "Fire calls" meets "Fire calls" and "fire calls (2)", so 3 is the
    // first free number; "FIRE CALLS" then also meets "Fire calls (3)" and gets 4; "new" meets the
    // "New" just added and gets 2.
    EXPECT_EQ(names,
              (QStringList{"Fire calls (3)", "FIRE CALLS (4)", "New", "new (2)", shortened}));
    // Only the renamed filters are listed, so "New" is absent.
    EXPECT_EQ(
        renames,
        (QStringList{"\"Fire calls\" as \"Fire calls (3)\"", "\"FIRE CALLS\" as \"FIRE CALLS (4)\"",
                     "\"new\" as \"new (2)\"", "\"" + longName + "\" as \"" + shortened + "\""}));
    EXPECT_EQ(TFilterFile::ImportSummary("/x/f.mflt", {"A (2)"}, {"\"A\" as \"A (2)\""}),
              "File: \"/x/f.mflt\"\r\nImported Filters Count: 1\r\nImported Filters:\r\n- A (2)"
              "\r\nRenamed (the name was taken):\r\n- \"A\" as \"A (2)\"");
    // Every name in the list, the added ones included, passes CheckName against the others.
    for (int i = 0; i < system.Count(); ++i)
        EXPECT_EQ(TFilterRules::CheckName(system.Filter(i)->Name(), system, system.Filter(i)), "");
    // CheckName ignores case and quotes the stored name, "New", rather than the one asked about.
    EXPECT_EQ(TFilterRules::CheckName("NEW", system, nullptr),
              "A filter named \"New\" exists already: filter names must differ, ignoring case");
}

TEST_F(FilterFileTest, ImportRefusesValuesItsEditorRefusesAndNamesTheFilterAndField)
{
    TVelFilters source(nullptr);
    TVelFilter* filter = source.AddNew(1, ftCombo);
    filter->SetName("Cap");
    filter->SetSearchText("fire");
    filter->SetRangeType(rtRange);
    filter->SetCapcodeCriteria(1, 100, 200);
    TFilterFile().Export(path, {filter});
    // Compared and edited as bytes, so the cases can name XML fragments.
    const QByteArray valid = ReadText(path).toUtf8();
    struct TCase {
        const char* what;
        QByteArray from, to;
        QString reason;
    } cases[] = {
        {"long name", "<name>&quot;Cap&quot;</name>",
         "<name>" + QByteArray(1000000, 'n') + "</name>",
         "the name must have 1 to 50 characters; it has 1000000"},
        {"text after the quote", "<name>&quot;Cap&quot;</name>",
         "<name>&quot;All&quot;Pages</name>",
         "\"name\" holds text after its closing quote: \"All\"Pages"},
        {"channels not a number", "<channels>15</channels>", "<channels>abc</channels>",
         "\"channels\" holds \"abc\"; it must be a number from 0 to 15"},
        {"channels negative", "<channels>15</channels>", "<channels>-1</channels>",
         "\"channels\" holds \"-1\"; it must be a number from 0 to 15"},
        {"capcode too large", "<rangeFrom>100</rangeFrom>",
         "<rangeFrom>99999999999999999999</rangeFrom>",
         "\"rangeFrom\" holds \"99999999999999999999\": the capcode must be a number from 0 to "
         "2147483647"},
        {"range backwards", "<rangeTo>200</rangeTo>", "<rangeTo>50</rangeTo>",
         "the capcode range from 100 to 50 ends before it starts"},
        {"relation", "<relation>0</relation>", "<relation>9</relation>",
         "\"relation\" holds \"9\"; it must be a number from 0 to 2"},
        {"popup width", "<width>245</width>", "<width>5</width>",
         "\"width\" holds \"5\"; it must be a number from 100 to 2000"},
        {"unknown type", "<type>3</type>", "<type>7</type>",
         "the filter type \"7\" is unknown (1 capcode, 2 text, 3 capcode and text)"},
        {"missing element", "<searchType>", "<searchTipe>",
         "the element \"searchType\" is missing"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The fragment must be present, or the replace would leave the file valid and the case
        // would test nothing.
        ASSERT_TRUE(valid.contains(c.from)) << valid.toStdString();
        QByteArray bytes = valid;
        bytes.replace(c.from, c.to);
        // The closing tag is renamed too, so the XML stays well-formed and the only fault is the
        // missing element.
        if (QByteArray(c.from) == "<searchType>")
            bytes.replace("</searchType>", "</searchTipe>");
        WriteText(path, bytes);
        TVelFilters target(nullptr);
        TFilterFile file;
        EXPECT_FALSE(file.Import(path, target));
        EXPECT_EQ(target.Count(), 0);
        // The filter is named as the import read it: a long name is cut to 40 characters plus
        // "...", and the quoted name keeps only "All".
        const QString label = QByteArray(c.what) == "long name" ? QString(40, 'n') + "..."
                              : QByteArray(c.what) == "text after the quote" ? "All"
                                                                             : "Cap";
        EXPECT_EQ(file.GetErrorText(),
                  QStringLiteral("Import filter file \"%1\" is corrupted\r\n\r\n- Filter no 1 "
                                 "(\"%2\"): %3")
                      .arg(path, label, c.reason));
    }
}

// The built program on this test's home folder.
class FilterCommandTest : public FilterFileTest {
protected:
    // Runs the program on the test's home folder and waits up to 30 s; a timeout is recorded as a
    // failure, but the test goes on to the output.
    int RunProgram(const QStringList& arguments, QString& out, QString& err)
    {
        QProcess process;
        process.start(kProgram, arguments + QStringList{"--home", THomeFolder::Path()});
        EXPECT_TRUE(process.waitForFinished(30000));
        out = QString::fromUtf8(process.readAllStandardOutput());
        err = QString::fromUtf8(process.readAllStandardError());
        return process.exitCode();
    }
};

TEST_F(FilterCommandTest, ExportsAndImportsFromTheCommandLine)
{
    {
        // The block destroys the database object before the program opens the same home folder.
        test::TTestDatabase db;
        TVelFilters system(db.Data.get());
        TVelFilter* filter = system.AddNew(1, ftText);
        filter->SetName("Fire");
        filter->SetSearchText("fire");
        filter->Save();
    }
    QString out, err;
    ASSERT_EQ(RunProgram({"--export-filters", path}, out, err), 0) << err.toStdString();
    EXPECT_EQ(out.trimmed(), "Filters exported to the \"" + path + "\" file");
    EXPECT_TRUE(ReadText(path).contains("<name>&quot;Fire&quot;</name>"));

    // The exported filter is imported into the database it came from, so "Fire" is taken; the
    // output uses \n where ImportSummary uses CRLF.
    ASSERT_EQ(RunProgram({"--import-filters", path}, out, err), 0) << err.toStdString();
    EXPECT_TRUE(out.contains("Imported Filters Count: 1\n")) << out.toStdString();
    EXPECT_TRUE(out.contains("- Fire"));
    EXPECT_TRUE(out.contains("Renamed (the name was taken):\n- \"Fire\" as \"Fire (2)\""))
        << out.toStdString();
    // Both filters are stored: the original and the renamed import.
    EXPECT_EQ(
        test::RawQuery(TDataAccess::DefaultDatabasePath(),
                       "SELECT COUNT(*) FROM Filter WHERE FilterName IN ('Fire', 'Fire (2)')")[0]
            .toInt(),
        2);

    const QString xml = AppFolder("InOut") + "bad.xml";
    WriteText(xml, "<filters/>");
    // The .xml name is refused, with a nonzero exit code and the message on standard error.
    EXPECT_NE(RunProgram({"--import-filters", xml}, out, err), 0);
    EXPECT_TRUE(err.contains("File \"bad.xml\" is not a \"Filter import\" file"))
        << err.toStdString();
}

} // namespace
