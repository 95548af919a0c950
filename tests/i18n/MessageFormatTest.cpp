/*
 * Tests two text functions. FormatMissingConverterMessage turns the line-break marker, in any
 * letter case, into CR LF and puts a folder in place of the first %s, leaving every other
 * directive and percent sign as written. AddConverterFolders fills a template with two folders the
 * same way and adds the result as a line of its own, just before the message's last line. The
 * parameterised suite runs FormatMissingConverterMessage once for each TFormatCase and names each
 * run after its Name field. The plain tests call both functions on the built-in default text and
 * on small hand-made messages.
 */
#include "i18n/MessageFormat.h"

#include <gtest/gtest.h>

#include "i18n/TextCatalogue.h"

namespace ratemill {
namespace {

// One case: a name for the test run, the template, the folder, and the expected result.
struct TFormatCase {
  const char* Name;
  std::string Text;
  std::string Folder;
  std::string Expected;
};

class MissingConverterMessageTest : public testing::TestWithParam<TFormatCase> {};

// Each case is formatted once and compared whole with its expected text.
TEST_P(MissingConverterMessageTest, FormatsSafely) {
  const TFormatCase& c = GetParam();
  EXPECT_EQ(FormatMissingConverterMessage(c.Text, c.Folder), c.Expected);
}

// The last argument turns each case's Name into the name of its test run.
INSTANTIATE_TEST_SUITE_P(
    Texts, MissingConverterMessageTest,
    testing::Values(TFormatCase{"OnePlaceholder", "Kopieren nach \"%s\".", "/opt/rm/", "Kopieren nach \"/opt/rm/\"."},
                    TFormatCase{"NoPlaceholder", "Kein Platzhalter", "/opt/rm/", "Kein Platzhalter"},
                    TFormatCase{"Empty", "", "/opt/rm/", ""},
                    TFormatCase{"SeveralDirectives", "%s %s %d %", "/p/", "/p/ %s %d %"},
                    TFormatCase{"LonePercent", "%", "/p/", "%"},
                    TFormatCase{"TrailingPercentAfterPlaceholder", "100%s%%", "/p/", "100/p/%%"},
                    TFormatCase{"IntegerDirectiveFirst", "%d vor %s", "/p/", "%d vor /p/"},
                    TFormatCase{"WideDirectives", "%ls %n %*d %s", "/p/", "%ls %n %*d /p/"},
                    TFormatCase{"MarkerAnyCase", "a[[linebreak]]b[[LineBreak]]c[[LINEBREAK]]d", "/p/",
                                "a\r\nb\r\nc\r\nd"},
                    TFormatCase{"MarkersBackToBack", "[[lineBREAK]][[linebreak]]", "/p/", "\r\n\r\n"},
                    TFormatCase{"MarkerCutShort", "x[[linebreak]", "/p/", "x[[linebreak]"},
                    TFormatCase{"MarkerAndPlaceholder", "in \"%s\"[[LineBreak]]laden?", "/p/", "in \"/p/\"\r\nladen?"},
                    // The folder is filled in last and only once: its own "%s" and
                    // markers are part of a path, not of the template.
                    TFormatCase{"FolderIsNotReinterpreted", "%s|%s", "/a%s[[linebreak]]/", "/a%s[[linebreak]]/|%s"}),
    [](const testing::TestParamInfo<TFormatCase>& info) { return std::string(info.param.Name); });

// With the default text, the folder lands inside the quotes, and the question stands alone on a
// second line after CR LF.
TEST(MissingConverterMessageTest, DefaultTextNamesFolderAndAddressAndAsksOnASecondLine) {
  const std::string shown = FormatMissingConverterMessage(MissingSSRCDefault(), "/opt/ratemill/");
  EXPECT_EQ(shown,
            "Die Datei \"ssrc.exe\" wurde nicht im Programmverzeichnis gefunden. Sie können das Programm SSRC unter "
            "https://shibatch.sourceforge.net/ herunterladen und die benötigte EXE-Datei in das Verzeichnis "
            "\"/opt/ratemill/\" kopieren.\r\nWollen Sie die Downloadseite von SSRC aufrufen?");
}

// An installed program looks for the converter in two folders and names
// both, before the question that ends the message.
TEST(MissingConverterMessageTest, BothFoldersGoBeforeTheQuestion) {
  // Each case has a name, the message, the folder template, and the expected message.
  struct TCase {
    const char* Name;
    std::string Message, Folders, Expected;
  } cases[] = {
      {"before the question", "Fehlt.\r\nLaden?", "In %s, dann %s.", "Fehlt.\r\nIn /app/, dann /data/.\r\nLaden?"},
      {"one line", "Fehlt.", "In %s, dann %s.", "Fehlt.\r\nIn /app/, dann /data/."},
      {"one placeholder", "Fehlt.", "In %s.", "Fehlt.\r\nIn /app/."},
      {"markers and other directives", "A\r\nB\r\nC?", "%d[[linebreak]]%s|%s|%s",
       "A\r\nB\r\n%d\r\n/app/|/data/|%s\r\nC?"},
      {"empty text adds nothing", "Fehlt.\r\nLaden?", "", "Fehlt.\r\nLaden?"},
  };
  // The case name is added to the failure output, so a failure shows which case went wrong.
  for (const TCase& c : cases)
    EXPECT_EQ(AddConverterFolders(c.Message, c.Folders, "/app/", "/data/"), c.Expected) << c.Name;
  // A folder's own "%s" is part of its name.
  EXPECT_EQ(AddConverterFolders("X", "%s+%s", "/a%s/", "/d/"), "X\r\n/a%s/+/d/");
}

}  // namespace
}  // namespace ratemill
