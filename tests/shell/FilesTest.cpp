// SPDX-License-Identifier: GPL-3.0-or-later
// The look-ups run on the case-sensitive file system of the test machine, so every hit below
// that differs in case from the name on disk is one Linux alone would not make.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/kernel/Library.h"
#include "platform/shell/Files.h"
#include "platform/win32/ErrorCodes.h"
#include "tests/support/TempSystemRoot.h"

using namespace shell;
using testing_support::TempDir;
using testing_support::writeFile;

namespace {

// Holds one entry for each kind of thing a look-up must tell apart: a plain file, a dot file, a
// read-only file, a folder and a pipe named like shortcuts, a link to itself and a link to
// nothing.
class FolderOfShortcuts : public ::testing::Test {
protected:
    void SetUp() override {
        writeFile(dir.file("telvane.LNK"), "[Shortcut]\n");
        writeFile(dir.file(".hidden.lnk"), "");
        writeFile(dir.file("Ärger.lnk"), "");
        writeFile(dir.file("Mixed/Inner/File.txt"), "");
        writeFile(dir.file("readonly.txt"), "");
        ::chmod(dir.file("readonly.txt").c_str(), 0444);
        // Its name fits "*.lnk", so only its being a folder can keep it out of a search for files.
        std::filesystem::create_directory(dir.file("Sub.lnk"));
        // Opening a pipe for reading waits for a writer, so a look-up that opened the entry rather
        // than asking for its status would hang here.
        ASSERT_EQ(::mkfifo(dir.file("pipe.lnk").c_str(), 0600), 0);
        // A link that points to itself can never be resolved, which makes each path through it
        // fail with an error other than "not found".
        ASSERT_EQ(::symlink("loop", dir.file("loop").c_str()), 0);
        ASSERT_EQ(::symlink("nowhere", dir.file("dangling.lnk").c_str()), 0);
    }
    // Adds no separator, so each row brings its own and can try "\\", "/" or a run of both.
    std::string at(const std::string& relative) const { return dir.path() + relative; }
    TempDir dir;
};

// The allowed bits name the kinds of entry that may be found besides plain files. The expected
// name is the one on disk, and an error of 0 means the last error is not checked.
struct DirCase {
    const char* name;
    const char* path;  // below the folder
    DWORD allowed;
    const char* expected;
    DWORD error = 0;  // the last error when nothing is found: 2 no match, 3 no folder
};

class DirLookup : public FolderOfShortcuts, public ::testing::WithParamInterface<DirCase> {};

TEST_P(DirLookup, FindsAsWindowsDoes) {
    // Cleared first, so that an error left by an earlier call cannot pass for the one expected
    // here.
    SetLastError(0);
    EXPECT_EQ(Dir(at(GetParam().path), GetParam().allowed), GetParam().expected);
    if (GetParam().error != 0) {
        EXPECT_EQ(GetLastError(), GetParam().error);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DirLookup,
    ::testing::Values(
        DirCase{"OtherCase", "\\Telvane.lnk", 0, "telvane.LNK"},
        DirCase{"UpperCase", "/TELVANE.lnk", 0, "telvane.LNK"},
        DirCase{"RepeatedSeparators", "\\\\/Telvane.lnk", 0, "telvane.LNK"},
        DirCase{"FoldersInOtherCase", "/mixed\\INNER/file.TXT", 0, "File.txt"},
        DirCase{"NonAsciiLetters", "/äRGER.lnk", 0, "Ärger.lnk"},
        DirCase{"DotDot", "/Mixed/../TELVANE.lnk", 0, "telvane.LNK"},
        DirCase{"HiddenLeftOut", "/.HIDDEN.lnk", 0, "", ERROR_FILE_NOT_FOUND},
        DirCase{"HiddenAllowed", "/.HIDDEN.lnk", FILE_ATTRIBUTE_HIDDEN, ".hidden.lnk"},
        DirCase{"SystemLeftOut", "/Pipe.lnk", 0, "", ERROR_FILE_NOT_FOUND},
        DirCase{"SystemAllowed", "/Pipe.lnk", FILE_ATTRIBUTE_SYSTEM, "pipe.lnk"},
        DirCase{"FolderLeftOut", "/sub.lnk", 0, "", ERROR_FILE_NOT_FOUND},
        DirCase{"DanglingLinkIsNoFile", "/dangling.lnk", 0, "", ERROR_FILE_NOT_FOUND},
        DirCase{"Missing", "/Traylark.lnk", 0, "", ERROR_FILE_NOT_FOUND},
        DirCase{"MissingFolder", "/Startup/Telvane.lnk", 0, "", ERROR_PATH_NOT_FOUND},
        DirCase{"FileAsFolder", "/telvane.lnk/Telvane.lnk", 0, "", ERROR_PATH_NOT_FOUND},
        DirCase{"PatternSkipsHidden", "/*.LNK", 0, "telvane.LNK"},
        DirCase{"QuestionMark", "/t?lvane.*", 0, "telvane.LNK"}),
    [](const auto& info) { return std::string(info.param.name); });

// The path is a std::string because some rows build names of 300 characters. The Kill test uses
// the same type for its own table.
struct FailureCase {
    std::string path;  // below the folder
    DWORD error;
};

class FailingLookup : public FolderOfShortcuts,
                      public ::testing::WithParamInterface<FailureCase> {};

// A look-up that cannot be made is an error of its own, never "no such file": a caller that
// treats a failed test as a find (the Startup Options command) depends on it.
TEST_P(FailingLookup, GivesNothingWithTheCauseInTheLastError) {
    const FailureCase& c = GetParam();
    SetLastError(0);
    EXPECT_EQ(Dir(at(c.path)), "");
    EXPECT_EQ(GetLastError(), c.error);
    EXPECT_FALSE(isNotFound(GetLastError()));

    // Starts with a stale entry, so the empty list at the end proves that listFiles clears its
    // output even when it fails.
    std::vector<FileEntry> entries{FileEntry{"stale", "stale", 0}};
    SetLastError(0);
    EXPECT_FALSE(listFiles(at(c.path), entries));
    EXPECT_EQ(GetLastError(), c.error);
    EXPECT_TRUE(entries.empty());
}

// Wildcards are accepted in the last part of a path only: "Mi?ed" is refused although it would fit
// the folder Mixed. The names of 300 characters exceed the 255 bytes Linux file systems commonly
// allow, once as a folder and once as the file itself.
INSTANTIATE_TEST_SUITE_P(
    Cases, FailingLookup,
    ::testing::Values(
        FailureCase{"/loop/Telvane.lnk", ERROR_CANT_RESOLVE_FILENAME},
        FailureCase{"/bad*folder/Telvane.lnk", ERROR_INVALID_NAME},
        FailureCase{"/Mi?ed/Inner/File.txt", ERROR_INVALID_NAME},
        FailureCase{"/" + std::string(300, 'x') + "/Telvane.lnk", ERROR_FILENAME_EXCED_RANGE},
        FailureCase{"/" + std::string(300, 'x') + ".lnk", ERROR_FILENAME_EXCED_RANGE}));

TEST_F(FolderOfShortcuts, MissingFolderListsNothingWithoutAnError) {
    std::vector<FileEntry> entries{FileEntry{"stale", "stale", 0}};
    // A missing folder counts as an empty one here and gives true, whereas Dir reports
    // ERROR_PATH_NOT_FOUND for the same case.
    EXPECT_TRUE(listFiles(at("/Startup/*.lnk"), entries));
    EXPECT_TRUE(entries.empty());
}

TEST_F(FolderOfShortcuts, AttributesOfWhatCannotBeReadAreInvalid) {
    SetLastError(0);
    EXPECT_EQ(attributesOf(at("/gone.lnk")), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    // The last error is not cleared in between, but the code expected next is a different one, so
    // the old value cannot satisfy the check.
    EXPECT_EQ(attributesOf(at("/loop")), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), ERROR_CANT_RESOLVE_FILENAME);
}

TEST_F(FolderOfShortcuts, ListingGivesAttributes) {
    std::vector<FileEntry> entries;
    // Unlike Dir, listFiles leaves nothing out for being hidden, a system entry or a folder; it
    // reports the attributes and lets the caller choose.
    ASSERT_TRUE(listFiles(at("/*"), entries));
    auto attributes = [&](const std::string& name) {
        for (const auto& e : entries) {
            if (e.name == name) return e.attributes;
        }
        // Stands for "not in the listing", which is what the dangling link must give. The type is
        // spelled out because both returns of the lambda must have the same one.
        return DWORD{0xFFFF};
    };
    EXPECT_EQ(attributes("telvane.LNK"), FILE_ATTRIBUTE_ARCHIVE);
    EXPECT_EQ(attributes(".hidden.lnk"), FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN);
    EXPECT_EQ(attributes("readonly.txt"), FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_READONLY);
    // Masked, since only this one bit matters for the pipe; the folder on the next line is treated
    // likewise.
    EXPECT_EQ(attributes("pipe.lnk") & FILE_ATTRIBUTE_SYSTEM, FILE_ATTRIBUTE_SYSTEM);
    EXPECT_EQ(attributes("Sub.lnk") & FILE_ATTRIBUTE_DIRECTORY, FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_EQ(attributes("dangling.lnk"), DWORD{0xFFFF});
}

TEST_F(FolderOfShortcuts, KillRemovesTheFileWhateverItsCase) {
    writeFile(dir.file("Telvane-other.lnk"), "");
    EXPECT_TRUE(Kill(at("\\TELVANE.lnk")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("telvane.LNK")));
    // The whole name has to match: a file that merely begins with the same letters survives.
    EXPECT_TRUE(std::filesystem::exists(dir.file("Telvane-other.lnk")));
}

TEST_F(FolderOfShortcuts, KillFailsLoudlyAndLeavesFoldersAlone) {
    // A pattern is refused outright, although "*.lnk" would fit telvane.LNK, so one call can never
    // remove a file the caller did not name. Folders give "access denied" and stay.
    const FailureCase cases[] = {{"/Traylark.lnk", ERROR_FILE_NOT_FOUND},
                                 {"/Startup/Traylark.lnk", ERROR_PATH_NOT_FOUND},
                                 {"/sub.lnk", ERROR_ACCESS_DENIED},
                                 {"/*.lnk", ERROR_INVALID_NAME}};
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.path);
        SetLastError(0);
        EXPECT_FALSE(Kill(at(c.path)));
        EXPECT_EQ(GetLastError(), c.error);
    }
    // Checked after all four calls, so it covers damage done by any of them.
    EXPECT_TRUE(std::filesystem::is_directory(dir.file("Sub.lnk")));
    EXPECT_TRUE(std::filesystem::exists(dir.file("telvane.LNK")));
}

// Neither 0xFF nor 0xFE can occur in UTF-8. If both were turned into the same replacement
// character, the two names would be equal and Dir could return the wrong file.
TEST(FileNames, BrokenUtf8NamesAreNotConfused) {
    TempDir dir;
    writeFile(dir.file("\xff.lnk"), "");
    writeFile(dir.file("\xfe.lnk"), "");
    EXPECT_EQ(Dir(dir.file("\xfe.LNK")), "\xfe.lnk");
    EXPECT_FALSE(sameName("\xff", "\xfe"));
}

TEST(FileNames, UnicodeLettersMatchByTheFileLayersRule) {
    TempDir dir;
    writeFile(dir.file("B\xC3\xBCro.lnk"), "");  // Büro.lnk
    EXPECT_EQ(Dir(dir.file("B\xC3\x9CRO.LNK")), "B\xC3\xBCro.lnk");
    // The pattern begins with a small sigma and the name with a capital one, so letters outside
    // ASCII are folded in patterns as well.
    EXPECT_TRUE(matchesPattern("\xCE\xA3\xCF\x80\xCE\xAF\xCF\x84\xCE\xB9.lnk", "\xCF\x83*.LNK"));
    EXPECT_TRUE(sameName("\xCF\x82", "\xCE\xA3"));  // ς / Σ
    EXPECT_FALSE(sameName("\xC4\xB1", "I"));        // dotless ı is no I
    // The broken byte counts as one character for "?", and the matching goes on after it: ä still
    // fits Ä.
    EXPECT_TRUE(matchesPattern("\xFF\xC3\xA4", "?\xC3\x84"));
}

TEST(FileNames, PatternsIgnoreCase) {
    EXPECT_TRUE(matchesPattern("Telvane.lnk", "*.LNK"));
    // "*.*" fits names without a dot too, as on Windows, so it cannot be read as "anything, a dot,
    // anything".
    EXPECT_TRUE(matchesPattern("README", "*.*"));
    EXPECT_TRUE(matchesPattern("a.b.c", "a*c"));
    EXPECT_FALSE(matchesPattern("Telvane.lnk.tmp", "*.lnk"));
    // A pattern must cover the whole name, and "?" stands for exactly one character.
    EXPECT_FALSE(matchesPattern("Telvane", "?"));
}

}  // namespace
