#include <tests/tools/storage/ToolTest.hpp>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <sstream>
#include <sys/stat.h>

namespace {

using nlohmann::json;

class CpUpdate : public ToolTest
{
protected:
    /// The names that `cp -v` told.
    std::string update() const { return runWell({"cp", "-ruv", "-j2", "a/.", "t"}); }
};

TEST_F(CpUpdate, PassesOverWhatIsUpToDate)
{
    makeFolder("a");
    folder.write("a/f", "1");
    makeFolder("t");
    EXPECT_EQ(update(), "a/./f -> t/f\n");
    EXPECT_EQ(update(), "");
}

TEST_F(CpUpdate, ReplacesWhatIsOlderOrOfAnotherSize)
{
    makeFolder("a");
    makeFolder("t");
    folder.write("a/older", "new");
    folder.write("t/older", "old");
    setTime("a/older", 1000);
    setTime("t/older", 999, 999'999'000);
    folder.write("a/shorter", "content");
    folder.write("t/shorter", "cont");
    EXPECT_NE(update(), "");
    EXPECT_EQ(folder.read("t/older"), "new");
    EXPECT_EQ(folder.read("t/shorter"), "content");
    EXPECT_EQ(update(), "");
}

TEST_F(CpUpdate, KeepsWhatIsOfEqualSizeAndTime)
{
    makeFolder("a");
    makeFolder("t");
    folder.write("a/f", "new");
    folder.write("t/f", "old");
    setTime("a/f", 1000);
    setTime("t/f", 1000);
    EXPECT_EQ(update(), "");
    EXPECT_EQ(folder.read("t/f"), "old");
}

TEST_F(CpUpdate, ReplacesALinkToAFileThatWouldBeUpToDate)
{
    makeFolder("a");
    makeFolder("t");
    folder.write("a/f", "new");
    folder.write("old", "old");
    setTime("a/f", 1000);
    makeLink("../old", "t/f");
    update();
    EXPECT_TRUE(isFile("t/f"));
    EXPECT_EQ(folder.read("old"), "old");
}

TEST_F(CpUpdate, GoesOnWhereACopyStopped)
{
    makeFolder("a/b");
    for (int i = 0; i < 50; ++i)
        folder.write("a/b/" + std::to_string(i), std::to_string(i));
    runWell({"cp", "-r", "a", "t"});
    for (int i = 0; i < 50; i += 2)
        std::filesystem::remove(folder / ("t/b/" + std::to_string(i)));
    std::string const told = update();
    EXPECT_EQ(std::count(told.begin(), told.end(), '\n'), 25);
    EXPECT_TRUE(areEqual("a", "t"));
}

TEST_F(CpUpdate, StillNeverReplacesFolders)
{
    makeFolder("a");
    folder.write("a/f", "");
    makeFolder("t/f");
    runFailing({"cp", "-ru", "a/.", "t"}, "storage: cp: t/f: a folder, which a file never replaces\n");
}

class CpInPlace : public ToolTest
{
protected:
    ino_t inode(std::string const& name) const
    {
        struct stat status
        {};
        EXPECT_EQ(::stat((folder / name).c_str(), &status), 0);
        return status.st_ino;
    }
};

TEST_F(CpInPlace, MakesANewFile)
{
    folder.write("a", "content");
    runWell({"cp", "--in-place", "a", "b"});
    EXPECT_EQ(folder.read("b"), "content");
    EXPECT_EQ(countEntries(), 2U);
}

TEST_F(CpInPlace, KeepsTheIdentityOfAFileThatItReplaces)
{
    folder.write("a", "new");
    folder.write("b", "old content");
    ino_t const before = inode("b");
    runWell({"cp", "--in-place", "--replace", "a", "b"});
    EXPECT_EQ(folder.read("b"), "new");
    EXPECT_EQ(inode("b"), before);
}

TEST_F(CpInPlace, ReplacesNothingUnlessTold)
{
    folder.write("a", "new");
    folder.write("b", "old");
    runFailing({"cp", "--in-place", "a", "b"}, "storage: cp: b: exists already (--replace replaces it)\n");
    EXPECT_EQ(folder.read("b"), "old");
}

TEST_F(CpInPlace, NeverWritesThroughALink)
{
    folder.write("a", "new");
    folder.write("b", "old");
    makeLink("b", "to-b");
    makeLink("nowhere", "broken");
    for (std::string const name : {"to-b", "broken"})
        runFailing({"cp", "--in-place", "--replace", "a", name},
                   "storage: cp: " + name + ": a link, through which nothing is written\n");
    EXPECT_EQ(folder.read("b"), "old");
    EXPECT_FALSE(exists("nowhere"));
}

TEST_F(CpInPlace, SaysWhatAFailureLeft)
{
    if (!mount("small", "1m"))
        GTEST_SKIP() << "file systems may not be mounted here";
    folder.write("a", std::string(3 << 20, 'x'));
    folder.write("small/old", "old");
    runFailing({"cp", "--in-place", "a", "small/new"}, "storage: cp: small/new: no space left\n");
    EXPECT_FALSE(exists("small/new"));
    runFailing({"cp", "--in-place", "--replace", "a", "small/old"},
               "storage: cp: small/old: no space left; incomplete, because it was being written in place\n");
}

class CpJSON : public ToolTest
{
protected:
    static std::vector<json> parse(std::string const& output)
    {
        std::vector<json> objects;
        std::istringstream lines(output);
        for (std::string line; std::getline(lines, line);)
            objects.push_back(json::parse(line));
        return objects;
    }

    std::string location(std::string const& name) const { return "file://" + (folder / name).native(); }
};

TEST_F(CpJSON, TellsWhatBecameOfEachFile)
{
    folder.write("a", "content");
    makeFolder("t");
    json const copied{{"source", location("a")}, {"target", location("t/a")}, {"result", "copied"}, {"bytes", 7}};
    EXPECT_EQ(parse(runWell({"cp", "--json", "a", "t"})), std::vector{copied});
    json skipped = copied;
    skipped["result"] = "skipped";
    EXPECT_EQ(parse(runWell({"cp", "--json", "--update", "a", "t"})), std::vector{skipped});
}

TEST_F(CpJSON, TellsFailuresTooAndStandardErrorStays)
{
    folder.write("a", "content");
    folder.write("b", "old");
    std::string const reason = "b: exists already (--replace replaces it)";
    std::string const output = runFailing({"cp", "--json", "a", "b"}, "storage: cp: " + reason + "\n");
    EXPECT_EQ(parse(output),
              std::vector<json>(
                  {{{"source", location("a")}, {"target", location("b")}, {"result", "failed"}, {"error", reason}}}));
}

TEST_F(CpJSON, TellsOfSourcesThatGoNowhere)
{
    makeFolder("t");
    std::string const reason = "missing: no such file or folder";
    std::string const output = runFailing({"cp", "--json", "missing", "t"}, "storage: cp: " + reason + "\n");
    EXPECT_EQ(parse(output),
              std::vector<json>({{{"source", location("missing")}, {"result", "failed"}, {"error", reason}}}));
}

TEST_F(CpJSON, NeverRepeatsAPassword)
{
    makeFolder("t");
    ProgramResult const result = run({"cp", "--json", "file://user:secret@host/a", "t"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(parse(result.output).at(0)["result"], "failed");
    EXPECT_EQ(result.output.find("secret"), std::string::npos) << result.output;
}

class CpJobs : public ToolTest
{
protected:
    void SetUp() override
    {
        for (int f = 0; f < 20; ++f) {
            std::string const sub = "a/" + std::to_string(f);
            makeFolder(sub);
            makeLink("nowhere", sub + "/broken");
            for (int i = 0; i < 50; ++i)
                folder.write(sub + "/" + std::to_string(i), std::string(static_cast<std::size_t>(i * f * 100), 'x'));
        }
    }
};

TEST_F(CpJobs, ChangeNeitherWhatIsCopiedNorTheOrderOfWhatIsTold)
{
    ProgramResult const one = run({"cp", "-rv", "-j1", "a", "t"});
    EXPECT_EQ(one.status, 1);
    EXPECT_EQ(std::count(one.output.begin(), one.output.end(), '\n'), 1000);
    EXPECT_EQ(std::count(one.errors.begin(), one.errors.end(), '\n'), 20);
    for (std::string const jobs : {"-j2", "-j16", "--jobs=256"}) {
        std::filesystem::remove_all(folder / "t");
        ProgramResult const many = run({"cp", "-rv", jobs, "a", "t"});
        EXPECT_EQ(many.output, one.output);
        EXPECT_EQ(many.errors, one.errors);
    }
    for (int f = 0; f < 20; ++f)
        std::filesystem::remove(folder / ("a/" + std::to_string(f) + "/broken"));
    EXPECT_TRUE(areEqual("a", "t"));
}

TEST_F(CpJobs, MustBeANumberFrom1To256)
{
    for (std::string const jobs : {"many", "0", "257", "99999999999999999999"}) {
        ProgramResult const result = run({"cp", "-r", "-j", jobs, "a", "t"});
        EXPECT_EQ(result.status, 2) << jobs;
        EXPECT_NE(result.errors.find(jobs), std::string::npos) << result.errors;
        EXPECT_FALSE(exists("t"));
    }
}

} // namespace
