// The reference engine's text rules, on both builds: the manifest lines, the
// settings file and the path rules.
#include <gtest/gtest.h>

#include "engine/reference/engine_settings.h"
#include "engine/reference/install_paths.h"
#include "engine/reference/manifest.h"

namespace zv::engine {
namespace {

// Several blanks may follow a keyword, and components keep the order of their lines.
TEST(Manifest, ReadsProductAndComponents) {
    const Manifest m = ParseManifest(
        "PRODUCT   Beispielprodukt 1.0|Beispiel\n"
        "COMPONENT Kern|1.0.0.0|readme.txt\n"
        "COMPONENT Hilfe|2.1.0.7|handbuch.txt\n");
    EXPECT_EQ(m.display_name, "Beispielprodukt 1.0");
    EXPECT_EQ(m.short_name, "Beispiel");
    ASSERT_EQ(m.components.size(), 2u);
    EXPECT_EQ(m.components[1].name, "Hilfe");
    EXPECT_EQ(m.components[1].version, "2.1.0.7");
    EXPECT_EQ(m.components[1].file_name, "handbuch.txt");
}

// One manifest text with the names and the number of components it must give.
struct ManifestCase {
    const char* text;
    const char* display;
    const char* short_name;
    std::size_t components;
};

// ParseManifest reports no error: lines it cannot use are skipped and missing parts stay empty, so
// each case checks only the resulting fields.
TEST(Manifest, EdgeCases) {
    const ManifestCase cases[] = {
        {"", "", "", 0},
        {"PRODUCT Nur Anzeige\n", "Nur Anzeige", "", 0},                     // no "|"
        {"PRODUCT A|a\r\nCOMPONENT K|1|f\r\n", "A", "a", 1},                 // CR dropped
        {"PRODUCT A|a\nPRODUCT B|b\n", "A", "a", 0},                         // first one counts
        {"COMPONENT K|1|f\nPRODUCT A|a", "A", "a", 1},                       // no final LF
        {"# note\nPRODUCTX|y\nCOMPONENT\n", "", "", 0},                      // not keywords
        {"PRODUCT \x84hnlich|\xc4hnlich\n", "\x84hnlich", "\xc4hnlich", 0},  // 8-bit text kept
    };
    for (const ManifestCase& c : cases) {
        // Names the manifest text in a failure message, since all cases share the same checks.
        SCOPED_TRACE(c.text);
        const Manifest m = ParseManifest(c.text);
        EXPECT_EQ(m.display_name, c.display);
        EXPECT_EQ(m.short_name, c.short_name);
        EXPECT_EQ(m.components.size(), c.components);
    }
    // A component without a file name still counts. Only the first two bars separate fields, so
    // X|1|a|b gives the name X, the version 1 and the file name a|b.
    const Manifest partial = ParseManifest("COMPONENT Nur|1.0\nCOMPONENT X|1|a|b\n");
    ASSERT_EQ(partial.components.size(), 2u);
    EXPECT_EQ(partial.components[0].version, "1.0");
    EXPECT_EQ(partial.components[0].file_name, "");
    EXPECT_EQ(partial.components[1].file_name, "a|b");
}

// One text covers the tolerated forms: a UTF-8 byte order mark, both comment signs, a section
// line, blanks around key and value, quotes, keys in any case, an unknown key and a last line
// without a line feed.
TEST(Settings, ReadsKeysAndIgnoresTheRest) {
    EngineSettings s;
    std::string error;
    ASSERT_TRUE(
        ParseSettings("\xEF\xBB\xBF# Kommentar\r\n"
                      "[setup]\n"
                      "  Destination = \"C:\\Programme\\Ziel\"  \n"
                      "; noch einer\n"
                      "LOG=logs\\setup.log\n"
                      "overwrite=No\n"
                      "farbe=blau\n"
                      "\n"
                      "log=spaeter.log",
                      s, error))
        << error;
    EXPECT_EQ(s.destination, "C:\\Programme\\Ziel");
    // The later of two log lines wins, unlike the manifest, where the first PRODUCT line counts.
    EXPECT_EQ(s.log, "spaeter.log");
    EXPECT_FALSE(s.overwrite);
}

TEST(Settings, RejectsBadLinesWithTheirNumber) {
    const std::pair<const char*, const char*> cases[] = {
        {"destination=C:\\x\njust words\n", "line 2: expected key=value"},
        {"=value\n", "line 1: empty key"},
        {"\n\noverwrite=maybe\n", "line 3: overwrite must be yes or no"},
    };
    for (const auto& [text, reason] : cases) {
        EngineSettings s;
        std::string error;
        EXPECT_FALSE(ParseSettings(text, s, error)) << text;
        EXPECT_EQ(error, reason);
    }
}

TEST(Paths, AbsoluteMeansDriveRootOrUnc) {
    for (const char* yes :
         {"C:\\", "c:/x", "D:\\Programme\\Ziel", "\\\\server\\share", "//server/s"})
        EXPECT_TRUE(IsAbsolutePath(yes)) << yes;
    // "C:" and "C:ziel" depend on the drive's current folder and "\ziel" on the current drive, so
    // they are not absolute. Two separators need a server name right after them, which rules out
    // "\\" and "\\\x".
    for (const char* no : {"", "C:", "C:ziel", "\\ziel", "ziel\\a", "..\\x", "\\\\", "\\\\\\x"})
        EXPECT_FALSE(IsAbsolutePath(no)) << no;
}

// A separator is added only where one is missing, and an empty first part adds none. ParentFolder
// keeps the kind of slash it finds.
TEST(Paths, JoinParentAndTrailingSeparators) {
    EXPECT_EQ(JoinPath("C:\\a", "b\\c.txt"), "C:\\a\\b\\c.txt");
    EXPECT_EQ(JoinPath("C:\\a\\", "b"), "C:\\a\\b");
    EXPECT_EQ(JoinPath("C:\\", "b"), "C:\\b");
    EXPECT_EQ(JoinPath("", "b"), "b");
    EXPECT_EQ(ParentFolder("C:\\cfg\\setup.cfg"), "C:\\cfg");
    EXPECT_EQ(ParentFolder("C:/cfg/setup.cfg"), "C:/cfg");
    EXPECT_EQ(ParentFolder("setup.cfg"), "");
    EXPECT_EQ(WithoutTrailingSeparator("C:\\a\\\\"), "C:\\a");
    // The root keeps its backslash, because "C:" alone would mean the current folder of that
    // drive.
    EXPECT_EQ(WithoutTrailingSeparator("C:\\"), "C:\\");
}

// Asks whether the first path is the second or lies below it, ignoring case, the kind of slash and
// a trailing separator.
TEST(Paths, SameOrInsideComparesWholeLevels) {
    EXPECT_TRUE(IsSameOrInside("C:\\Temp\\~zvsetup", "c:\\temp\\~ZVSETUP\\"));
    EXPECT_TRUE(IsSameOrInside("C:\\Temp\\~zvsetup\\ziel", "C:/Temp/~zvsetup"));
    EXPECT_TRUE(IsSameOrInside("C:\\x", "C:\\"));
    // A shared prefix is not enough: "~zvsetup0" starts with "~zvsetup" but is a sibling folder.
    // The next line checks the direction, as a parent is not inside its child.
    EXPECT_FALSE(IsSameOrInside("C:\\Temp\\~zvsetup0", "C:\\Temp\\~zvsetup"));
    EXPECT_FALSE(IsSameOrInside("C:\\Temp", "C:\\Temp\\~zvsetup"));
    EXPECT_FALSE(IsSameOrInside("D:\\Temp\\~zvsetup", "C:\\Temp\\~zvsetup"));
}

TEST(Paths, PlainFolderNames) {
    for (const char* yes : {"Beispiel", "Mein Produkt 1.0", "\xc4pfel", "a.b"})
        EXPECT_TRUE(IsPlainFolderName(yes)) << yes;
    // A plain name is a single level, so separators, drive colons and dot names are out. Windows
    // drops a trailing dot or blank, so such a name would end up as a different folder.
    for (const char* no : {"", ".", "..", "..\\Windows", "a/b", "C:", "x?", "tab\tname", "ende.",
                           "ende ", "quote\"d"})
        EXPECT_FALSE(IsPlainFolderName(no)) << no;
    // Pins the length limit from both sides: 255 characters pass, 256 do not.
    EXPECT_FALSE(IsPlainFolderName(std::string(256, 'a')));
    EXPECT_TRUE(IsPlainFolderName(std::string(255, 'a')));
}

// The last level must be "~zvsetup" in any case, or that name with up to three digits in place of
// its last letters, so it stays eight characters long: "~zvsetu0", "~zvset42", "~zvse998".
TEST(Paths, LauncherTemporaryFolderNames) {
    for (const char* yes : {"C:\\Temp\\~zvsetup", "C:\\Temp\\~ZVSETUP\\", "~zvsetu0",
                            "Z:/tmp/~zvset42", "C:\\Windows\\~zvse998", "C:\\Temp\\~zvsetU9"})
        EXPECT_TRUE(IsLauncherTemporaryFolder(yes)) << yes;
    // Near misses: a folder below the temporary one, nine or seven characters, a letter after the
    // digit, no tilde, and four digits in "~zvs1234".
    for (const char* no :
         {"C:\\Temp", "C:\\~zvsetup\\product", "C:\\Temp\\~zvsetup1", "C:\\Temp\\~zvsetu",
          "C:\\Temp\\~zvset0p", "C:\\Temp\\zvsetup0", "C:\\Temp\\~zvs1234", "", "C:\\"})
        EXPECT_FALSE(IsLauncherTemporaryFolder(no)) << no;
}

}  // namespace
}  // namespace zv::engine
