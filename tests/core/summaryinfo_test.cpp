/*
 * Stores summary property sets in an extended attribute of a scratch media file, reads them back
 * through CSummaryInfo, and then checks how FormatProperty turns single typed values into text.
 * Each SummaryInfoTest starts from a new file without a set, so what Read finds is what that test
 * stored through Write, WriteProperties or a raw setxattr. The failure cases use a missing file, a
 * directory, a foreign lock, a read-only file and procfs. FormatPropertyTest needs no file, but
 * pins the process's time zone because its expected texts are UTC clock readings.
 */
#include "core/summary/summaryinfo.h"
#include "testfiles.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// A scratch folder on the disk the tests run from (the test home lives in the
// build tree), which keeps user extended attributes even where /tmp is a
// tmpfs that does not.
class SummaryInfoTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp_.Ok());
        dir_ = tmp_.Path();
        file_ = (dir_ / "片子.mp3").string();
        std::ofstream(file_) << "ID3 media bytes";
        // A one-byte trial attribute shows whether the file system takes user attributes at all.
        // It is removed again so that a test starts with a bare file, and a skip here keeps the
        // test body from running.
        if (::setxattr(file_.c_str(), "user.quorvel.probe", "1", 1, 0) != 0)
            GTEST_SKIP() << "the test folder's file system keeps no user extended attributes";
        ::removexattr(file_.c_str(), "user.quorvel.probe");
    }
    // The home folder, since /tmp is often a file system without user
    // extended attributes.
    static fs::path Base() {
        const char* home = std::getenv("HOME");
        // An empty HOME counts as unset; it would otherwise give an empty path, relative to the
        // current folder.
        return home && *home ? fs::path(home) : fs::temp_directory_path();
    }
    // Built before SetUp runs, which is why Base() is static and needs nothing from the fixture
    // object.
    testfiles::CTempDir tmp_{"summaryinfo", Base()};
    fs::path dir_;
    std::string file_;
};

// Fills the six fields that Write puts into a set. The Chinese text makes the round trip cover
// multi-byte UTF-8 as well as ASCII.
CSummaryInfo SixTexts() {
    CSummaryInfo info;
    info.title = "春节联欢晚会";
    info.subject = "http://media.example.com/feed.xml";
    info.author = "CCTV";
    info.comments = "http://media.example.com/a.mp3";
    info.keywords = "audio; 晚会";
    info.created = "2006-01-07 00:05:09";
    return info;
}

TEST_F(SummaryInfoTest, SixTextsRoundTripAndTheOthersReadEmpty) {
    CSummaryInfo out = SixTexts();
    ASSERT_TRUE(out.Write(file_));

    // A second object, so that the values compared below come from the file and not from memory.
    CSummaryInfo in;
    ASSERT_TRUE(in.Read(file_));
    EXPECT_EQ(in.title, out.title);
    EXPECT_EQ(in.subject, out.subject);
    EXPECT_EQ(in.author, out.author);
    EXPECT_EQ(in.comments, out.comments);
    EXPECT_EQ(in.keywords, out.keywords);
    EXPECT_EQ(in.created, out.created);  // a text, shown as it is
    for (const std::string* other :
         {&in.templateName, &in.lastAuthor, &in.revisionNumber, &in.editTime, &in.lastPrinted,
          &in.lastSaved, &in.charCount, &in.wordCount, &in.thumbnail, &in.appName, &in.security})
        EXPECT_EQ(*other, "");
    // The file's data is untouched.
    std::ifstream f(file_);
    // The empty braces make an end-of-stream iterator, so the whole file is compared and appended
    // bytes would show too.
    std::string content((std::istreambuf_iterator<char>(f)), {});
    EXPECT_EQ(content, "ID3 media bytes");
}

// Once a set is found, Read replaces the old field values, both for a property stored as empty
// text and for one the set lacks.
TEST_F(SummaryInfoTest, ReadingAFileWithASetClearsFieldsItLacks) {
    CSummaryInfo out;
    out.title = "only a title";
    ASSERT_TRUE(out.Write(file_));
    CSummaryInfo in;
    in.author = "left over";
    in.lastAuthor = "left over";
    ASSERT_TRUE(in.Read(file_));
    EXPECT_EQ(in.title, "only a title");
    EXPECT_EQ(in.author, "");      // written empty
    EXPECT_EQ(in.lastAuthor, "");  // not in the set at all
}

// Having no set is not an error: Read returns true and leaves the fields alone, so a caller can't
// tell from the result whether anything was loaded.
TEST_F(SummaryInfoTest, AFileWithoutASetReadsTrueAndKeepsTheFields) {
    CSummaryInfo in;
    in.title = "kept";
    EXPECT_TRUE(in.Read(file_));
    EXPECT_EQ(in.title, "kept");
    EXPECT_EQ(in.subject, "");
}

TEST_F(SummaryInfoTest, ADamagedSetCountsAsNoneAndAWriteReplacesIt) {
    const char junk[] = "{F29F85E0-4FF9-1068-AB91-08002B27B3D9}\x02\0\0\0\x1e\0\0\0\xff\xff";
    // The junk holds zero bytes, so its length comes from sizeof, less the literal's own
    // terminator; strlen would stop at the first zero.
    ASSERT_EQ(::setxattr(file_.c_str(), SUMMARY_XATTR_NAME, junk, sizeof junk - 1, 0), 0);
    CSummaryInfo in;
    in.title = "kept";
    EXPECT_TRUE(in.Read(file_));
    EXPECT_EQ(in.title, "kept");

    // The write must not fail on the unreadable old set. Reading into the same object then changes
    // "kept" to the new title, which proves that a valid set is in place.
    ASSERT_TRUE(SixTexts().Write(file_));
    ASSERT_TRUE(in.Read(file_));
    EXPECT_EQ(in.title, "春节联欢晚会");
}

TEST_F(SummaryInfoTest, AWriteKeepsPropertiesItDoesNotWrite) {
    // The two arrays run in parallel: ids[0] goes with values[0]. The title is among the six that
    // Write replaces and the application name is not, so one is overwritten and the other
    // survives.
    const UINT ids[] = {PIDSI_APPNAME, PIDSI_TITLE};
    const std::string values[] = {"Other tool", "old title"};
    ASSERT_TRUE(WriteProperties(file_, 2, ids, values));
    ASSERT_TRUE(SixTexts().Write(file_));
    CSummaryInfo in;
    ASSERT_TRUE(in.Read(file_));
    EXPECT_EQ(in.appName, "Other tool");
    EXPECT_EQ(in.title, "春节联欢晚会");
}

TEST_F(SummaryInfoTest, MissingFileAndDirectoryFail) {
    CSummaryInfo info = SixTexts();
    EXPECT_FALSE(info.Write((dir_ / "missing.mp3").string()));
    // Reading after the refused write also catches a Write that creates the file, since an
    // existing file without a set would read true.
    EXPECT_FALSE(info.Read((dir_ / "missing.mp3").string()));
    EXPECT_FALSE(info.Write(dir_.string()));
}

TEST_F(SummaryInfoTest, ALockedFileRefusesBothWaysAndIsLeftAlone) {
    ASSERT_TRUE(SixTexts().Write(file_));
    int holder = ::open(file_.c_str(), O_RDONLY);
    ASSERT_GE(holder, 0);
    // flock locks belong to the open file description, so this one conflicts with a separate open
    // even inside the same process. An exclusive lock also shuts out shared ones, hence the
    // refused Read.
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);  // another user holds the file exclusively
    CSummaryInfo other;
    other.title = "intruder";
    EXPECT_FALSE(other.Write(file_));
    CSummaryInfo in;
    EXPECT_FALSE(in.Read(file_));
    ::close(holder);

    // Closing the holder dropped its lock. The old title shows that the refused write changed
    // nothing.
    ASSERT_TRUE(in.Read(file_));
    EXPECT_EQ(in.title, "春节联欢晚会");
}

TEST_F(SummaryInfoTest, AReadOnlyFileRefusesTheWrite) {
    // Root ignores the mode bits, so the file is made immutable where the
    // capability allows it; otherwise the mode bits serve for an ordinary user.
    int fd = ::open(file_.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    int flags = 0;
    bool immutable = false;
    // The flags read here are kept unchanged for the restore at the end; the immutable bit is
    // added to a copy.
    if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
        int set = flags | FS_IMMUTABLE_FL;
        immutable = ::ioctl(fd, FS_IOC_SETFLAGS, &set) == 0;
    }
    if (!immutable) {
        if (::geteuid() == 0) {
            ::close(fd);
            GTEST_SKIP() << "running as root without a way to make the file read-only";
        }
        fs::permissions(file_, fs::perms::owner_read | fs::perms::group_read);
    }
    // The checks from here on are EXPECTs, because an ASSERT would return early and leave the file
    // immutable.
    EXPECT_FALSE(SixTexts().Write(file_));
    CSummaryInfo in;
    in.title = "kept";
    EXPECT_TRUE(in.Read(file_));  // reading still works, and finds no set
    EXPECT_EQ(in.title, "kept");
    // An immutable file can't be unlinked, so the old flags must be back before the temporary
    // folder is removed.
    if (immutable) ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
    ::close(fd);
}

// procfs is a real file system without user extended attributes.
TEST(SummaryInfoNoXattr, AFileSystemWithoutAttributesReadsEmptyAndRefusesWrites) {
    const std::string path = "/proc/self/comm";
    ASSERT_TRUE(fs::exists(path));
    CSummaryInfo info;
    // A file system that can't hold attributes makes Read fail, unlike an ordinary file that
    // merely has no set.
    EXPECT_FALSE(info.Read(path));
    EXPECT_EQ(info.title, "");
    info.title = "x";
    EXPECT_FALSE(info.Write(path));
}

class FormatPropertyTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* tz = std::getenv("TZ");
        // The value is copied because setenv may invalidate the pointer from getenv. The comma
        // keeps both assignments under the if.
        if (tz) savedTz_ = tz, hadTz_ = true;
        ::setenv("TZ", "UTC", 1);
        ::tzset();
    }
    // An unset TZ means the system's zone while an empty one means UTC, so the two are restored
    // differently. Later tests in the process share this setting.
    void TearDown() override {
        if (hadTz_)
            ::setenv("TZ", savedTz_.c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }
    // Turns a UTC date into a FILETIME: 100 ns ticks since 1601. timegm gives seconds since 1970,
    // which are scaled by ten million and shifted by the ticks between the two epochs. For
    // 2006-01-07 00:05:09 that is 1136592309 s, giving 127810659090000000.
    static std::uint64_t FileTimeOf(int y, int mo, int d, int h, int mi, int s) {
        struct tm t = {};
        t.tm_year = y - 1900;
        t.tm_mon = mo - 1;
        t.tm_mday = d;
        t.tm_hour = h;
        t.tm_min = mi;
        t.tm_sec = s;
        return static_cast<std::uint64_t>(timegm(&t)) * 10000000ULL + 116444736000000000ULL;
    }
    std::string savedTz_;
    bool hadTz_ = false;
};

TEST_F(FormatPropertyTest, FileTimesInTwelveHourForm) {
    // The hours sit on the edges of the twelve-hour clock: 0 shows as 12 am, 11 stays am, 12 is 12
    // pm and 23 becomes 11 pm. The day comes last in a row, so {0, 5, 9, 7} is 00:05:09 on the
    // 7th.
    struct Case {
        int h, mi, s, d;
        const char* text;
    } cases[] = {
        {0, 5, 9, 7, "12:05.09 am, Sat 01/07/2006"},
        {12, 0, 0, 7, "12:00.00 pm, Sat 01/07/2006"},
        {11, 59, 59, 8, "11:59.59 am, Sun 01/08/2006"},
        {23, 1, 2, 9, "11:01.02 pm, Mon 01/09/2006"},
    };
    for (const auto& c : cases) {
        CPropValue v;
        v.type = CPropValue::FileTime;
        v.fileTime = FileTimeOf(2006, 1, c.d, c.h, c.mi, c.s);
        std::string text;
        FormatProperty(v, text);
        EXPECT_EQ(text, c.text);
    }
}

TEST_F(FormatPropertyTest, EachTypeHasItsTextForm) {
    // Sets just the type, so a value made this way and used directly shows the defaults: a Boolean
    // without a value reads "FALSE/NO".
    auto make = [](UINT type) {
        CPropValue v;
        v.type = type;
        return v;
    };
    CPropValue i2 = make(CPropValue::Int16);
    i2.intValue = -7;
    CPropValue i4 = make(CPropValue::Int32);
    i4.intValue = 123456;
    CPropValue r8 = make(CPropValue::Real64);
    // 0.666... has to come out rounded to two decimals, as "0.67".
    r8.realValue = 2.0 / 3;
    CPropValue yes = make(CPropValue::Boolean);
    yes.boolValue = true;
    CPropValue bstr = make(CPropValue::WideString);
    bstr.wide = u"晚会 ok";
    struct Case {
        CPropValue value;
        const char* text;
    } cases[] = {
        {make(CPropValue::Empty), ""},
        {make(CPropValue::Null), ""},
        {i2, "-7"},
        {i4, "123456"},
        {r8, "0.67"},
        {yes, "TRUE/YES"},
        {make(CPropValue::Boolean), "FALSE/NO"},
        {bstr, "晚会 ok"},
        {CPropValue::FromText("as it is"), "as it is"},
        {make(65), ""},  // a blob
    };
    for (const auto& c : cases) {
        // Starting from old text proves that a type without a text form clears the output instead
        // of leaving it as it was.
        std::string text = "stale";
        FormatProperty(c.value, text);
        EXPECT_EQ(text, c.text) << "type " << c.value.type;
    }
}

}  // namespace
