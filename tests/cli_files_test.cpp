// No file is lost by a call of wayfold-convert, however hostile: every destination of the call
// (the CSVs, standard output and standard error) is planned before anything is written, and
// a CSV takes its target's place only after a run that succeeded.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "loopback_connection.h"
#include "whole_files.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

const std::string kGpx = "<gpx><wpt lat=\"1.5\" lon=\"2.5\"><name>A</name></wpt></gpx>";
const std::string kCsv = "2.5,1.5,A\r\n";
const std::string kOld = "old rows\r\n";
const std::string kNothing = "; nothing was converted.\n";
const std::string kUtf16 = "This file is UTF-16 text; wayfold reads 8-bit text such as UTF-8.\n";

using wayfold::test::ReadFile;
using wayfold::test::WriteFile;

// Many waypoints: a run that reads several blocks.
std::string ManyWaypoints(std::size_t bytes) {
    std::string gpx = "<gpx>";
    while (gpx.size() < bytes) gpx += "<wpt lat=\"1\" lon=\"2\"><name>P</name></wpt>\n";
    return gpx + "</gpx>";
}

// The names in a folder, and below it.
std::set<std::string> NamesIn(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        names.insert(entry.path().lexically_relative(folder).string());
    }
    return names;
}

bool HasPartialFile(const fs::path& folder) {
    for (const std::string& name : NamesIn(folder)) {
        if (name.find(".wayfold-partial-") != std::string::npos) return true;
    }
    return false;
}

// The rows of ManyWaypoints.
std::string RowsOf(const std::string& gpx) {
    std::string rows;
    for (std::size_t at = gpx.find("<wpt"); at != std::string::npos; at = gpx.find("<wpt", at + 1)) rows += "2,1,P\r\n";
    return rows;
}

// The names of the new files in a folder.
std::vector<std::string> PartialFiles(const fs::path& folder) {
    std::vector<std::string> partial;
    for (const std::string& name : NamesIn(folder)) {
        if (name.find(".wayfold-partial-") != std::string::npos) partial.push_back(name);
    }
    return partial;
}

// `count` links, from `first` through "hop1", "hop2"... to `last`, as the system follows at most
// 40 in one path.
std::vector<std::pair<std::string, std::string>> ChainOfLinks(const std::string& first, const std::string& last,
                                                              int count) {
    std::vector<std::pair<std::string, std::string>> links;
    std::string from = first;
    for (int hop = 1; hop < count; ++hop) {
        links.push_back({from, "hop" + std::to_string(hop)});
        from = "hop" + std::to_string(hop);
    }
    links.push_back({from, last});
    return links;
}

// Root passes every permission check: the converter then runs as "nobody" for the cases
// that need a refusal of the system. Empty when that cannot be done.
std::string WithoutRootRights() {
    if (::geteuid() != 0) return " ";
    if (std::system("setpriv --reuid=65534 --regid=65534 --clear-groups true 2>/dev/null") != 0) return "";
    return "setpriv --reuid=65534 --regid=65534 --clear-groups ";
}

class FilesOfACall : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("wayfold-files-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        WriteFile(dir_ / "trip.gpx", kGpx);
    }
    void TearDown() override { fs::remove_all(dir_); }

    struct Run {
        int status;  // the exit status, or 128 + the signal that ended it
        std::string err;
        int signal = 0;  // the signal the converter died of (Start and Wait only), else 0
    };

    // Runs `command` (shell syntax; CONVERT is the converter) in the test folder, with
    // standard output and error going to .out and .err unless the command sends them elsewhere.
    // A command run with `exec` tells the signal that ended the converter.
    Run Shell(std::string command) {
        for (std::size_t at; (at = command.find("CONVERT")) != std::string::npos;) {
            command.replace(at, 7, "'" WAYFOLD_CONVERT "'");
        }
        int raw = std::system(("cd '" + dir_.string() + "' && exec >.out 2>.err </dev/null && " + command).c_str());
        Run run{WIFEXITED(raw) ? WEXITSTATUS(raw) : WIFSIGNALED(raw) ? 128 + WTERMSIG(raw) : -1, ReadFile(dir_ / ".err"),
                WIFSIGNALED(raw) ? WTERMSIG(raw) : 0};
        fs::remove(dir_ / ".out");
        fs::remove(dir_ / ".err");
        return run;
    }

    // Starts the converter in the test folder with `arguments`, standard input `input` (a
    // descriptor, or -1 for /dev/null), standard output and error into .out and .err.
    pid_t Start(const std::vector<std::string>& arguments, int input = -1) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (input >= 0) {
            posix_spawn_file_actions_adddup2(&actions, input, 0);
        } else {
            posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        }
        posix_spawn_file_actions_addopen(&actions, 1, (dir_ / ".out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, 2, (dir_ / ".err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        std::vector<std::string> absolute;
        for (const std::string& argument : arguments) {
            absolute.push_back(argument[0] == '-' ? argument : (dir_ / argument).string());
        }
        std::vector<char*> argv{const_cast<char*>(WAYFOLD_CONVERT)};
        for (std::string& argument : absolute) argv.push_back(&argument[0]);
        argv.push_back(nullptr);
        pid_t pid = -1;
        EXPECT_EQ(posix_spawn(&pid, WAYFOLD_CONVERT, &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        return pid;
    }

    static Run Wait(pid_t pid, const fs::path& errFile) {
        int raw = 0;
        ::waitpid(pid, &raw, 0);
        return {WIFEXITED(raw) ? WEXITSTATUS(raw) : WIFSIGNALED(raw) ? 128 + WTERMSIG(raw) : -1, ReadFile(errFile),
                WIFSIGNALED(raw) ? WTERMSIG(raw) : 0};
    }

    // Waits until the converter has started writing the new file beside its target.
    bool WaitForPartialFile() {
        for (int tries = 0; tries < 1000; ++tries) {
            if (HasPartialFile(dir_)) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    fs::path dir_;
};

// Standard output and standard error are destinations like the CSVs: one that goes into a
// CSV or an input of the call is refused before anything is converted, naming both.
TEST_F(FilesOfACall, StandardStreamsThatGoIntoAFileOfTheCallAreRefused) {
    WriteFile(dir_ / "a.gpx", kGpx);
    fs::create_symlink("trip.csv", dir_ / "link.txt");
    struct Case {
        const char* command;
        const char* file;      // the file the stream goes into
        std::string before;    // what it holds before the call
        std::string message;   // the refusal; it goes into `file` when standard error goes there
        bool messageInFile;
    } cases[] = {
        {"CONVERT --force trip.gpx >>trip.csv", "trip.csv", kOld,
         "wayfold-convert: trip.csv: Standard output goes into this file, the output of trip.gpx" + kNothing, false},
        {"CONVERT --force trip.gpx >>link.txt", "trip.csv", kOld,
         "wayfold-convert: trip.csv: Standard output goes into this file, the output of trip.gpx" + kNothing, false},
        {"CONVERT --force a.gpx trip.gpx >>trip.csv", "trip.csv", kOld,
         "wayfold-convert: trip.csv: Standard output goes into this file, the output of trip.gpx" + kNothing, false},
        {"CONVERT --force -o out.csv trip.gpx 1<>out.csv", "out.csv", kOld,
         "wayfold-convert: out.csv: Standard output goes into this file, the output of trip.gpx" + kNothing, false},
        {"CONVERT --force --report trip.gpx 2>>trip.csv", "trip.csv", kOld,
         "wayfold-convert: trip.csv: Standard error goes into this file, the output of trip.gpx" + kNothing, true},
        {"CONVERT -o - trip.gpx >>out.csv 2>&1", "out.csv", kOld,
         "wayfold-convert: standard output: Standard error goes into this file, the output of trip.gpx" + kNothing,
         true},
        {"CONVERT trip.gpx >>trip.gpx", "trip.gpx", kGpx,
         "wayfold-convert: trip.gpx: Standard output goes into this input file" + kNothing, false},
        {"CONVERT a.gpx trip.gpx 2>>trip.gpx", "trip.gpx", kGpx,
         "wayfold-convert: trip.gpx: Standard error goes into this input file" + kNothing, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        fs::remove(dir_ / "trip.csv");
        fs::remove(dir_ / "a.csv");
        WriteFile(dir_ / c.file, c.before);
        std::set<std::string> before = NamesIn(dir_);
        Run run = Shell(c.command);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, c.messageInFile ? "" : c.message);
        EXPECT_EQ(ReadFile(dir_ / c.file), c.before + (c.messageInFile ? c.message : ""));
        EXPECT_EQ(NamesIn(dir_), before);
        WriteFile(dir_ / "trip.gpx", kGpx);
    }
    // Standard output and standard error in one log is no conflict.
    fs::remove(dir_ / "trip.csv");
    EXPECT_EQ(Shell("CONVERT trip.gpx >log 2>&1").status, 0);
    EXPECT_EQ(ReadFile(dir_ / "trip.csv"), kCsv);
    EXPECT_NE(ReadFile(dir_ / "log").find("1 waypoints converted.\n"), std::string::npos);
}

// A link to a file that is not there yet names the file it would make, and a link output
// names the file it points to: a call whose outputs meet through links is refused whole.
TEST_F(FilesOfACall, LinksArePlannedAsTheFilesTheyName) {
    WriteFile(dir_ / "y.gpx", kGpx);
    WriteFile(dir_ / "x.gpx", kGpx);
    WriteFile(dir_ / "b.gpx", kGpx);
    fs::create_directory(dir_ / "sub");
    WriteFile(dir_ / "sub" / "x.gpx", kGpx);
    struct Case {
        std::vector<std::pair<std::string, std::string>> links;  // link, target
        const char* arguments;
        std::string err;
    } cases[] = {
        {{{"x.csv", "y.csv"}}, "y.gpx x.gpx",
         "wayfold-convert: y.csv: Both y.gpx and x.gpx would write this output file" + kNothing},
        {{{"x.csv", (dir_ / "y.csv").string()}}, "y.gpx x.gpx",
         "wayfold-convert: y.csv: Both y.gpx and x.gpx would write this output file" + kNothing},
        {{{"sub/x.csv", "../hop.csv"}, {"hop.csv", "y.csv"}}, "y.gpx sub/x.gpx",
         "wayfold-convert: y.csv: Both y.gpx and sub/x.gpx would write this output file" + kNothing},
        {{{"x.csv", "b.gpx"}}, "x.gpx b.gpx",
         "wayfold-convert: x.csv: The output of x.gpx would replace this input (b.gpx)" + kNothing},
        {{{"x.csv", "hop.csv"}, {"hop.csv", "b.gpx"}}, "b.gpx x.gpx",
         "wayfold-convert: x.csv: The output of x.gpx would replace this input (b.gpx)" + kNothing},
        {ChainOfLinks("x.csv", "y.csv", 40), "y.gpx x.gpx",
         "wayfold-convert: y.csv: Both y.gpx and x.gpx would write this output file" + kNothing},
    };
    for (const Case& c : cases) {
        for (const auto& [link, target] : c.links) fs::create_symlink(target, dir_ / link);
        std::set<std::string> before = NamesIn(dir_);
        for (const char* force : {"", "--force "}) {
            SCOPED_TRACE(std::string(force) + c.arguments);
            Run run = Shell("CONVERT " + std::string(force) + c.arguments);
            EXPECT_EQ(run.status, 1);
            EXPECT_EQ(run.err, c.err);
            EXPECT_EQ(NamesIn(dir_), before);
            EXPECT_EQ(ReadFile(dir_ / "b.gpx"), kGpx);
        }
        for (const auto& [link, target] : c.links) fs::remove(dir_ / link);
    }
}

// --force replaces a CSV only once the new one is whole: what a replacement keeps of the old
// file, and a run that fails at any point after the output was opened, which leaves the old
// file byte for byte (or no file, when there was none) and no new file beside it.
TEST_F(FilesOfACall, ACsvIsReplacedOnlyByAWholeOne) {
    // Its permissions, and the file a link points to, which stays a link.
    WriteFile(dir_ / "old.csv", kOld);
    fs::permissions(dir_ / "old.csv", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    fs::create_directory(dir_ / "real");
    WriteFile(dir_ / "real" / "target.csv", kOld);
    fs::create_symlink("real/target.csv", dir_ / "link.csv");
    // A name as long as a name may be leaves no room beside it for the new file's marker.
    const std::string longest = std::string(255 - 4, 'n') + ".csv";
    WriteFile(dir_ / longest, kOld);
    EXPECT_EQ(Shell("CONVERT --force -o old.csv trip.gpx").status, 0);
    EXPECT_EQ(Shell("CONVERT --force -o link.csv trip.gpx").status, 0);
    EXPECT_EQ(Shell("CONVERT --force -o " + longest + " trip.gpx").err, "");
    EXPECT_EQ(ReadFile(dir_ / longest), kCsv);
    EXPECT_EQ(ReadFile(dir_ / "old.csv"), kCsv);
    EXPECT_EQ(fs::status(dir_ / "old.csv").permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_TRUE(fs::is_symlink(dir_ / "link.csv"));
    EXPECT_EQ(ReadFile(dir_ / "real" / "target.csv"), kCsv);
    // A file with other names is written in place, so that each name shows the new rows.
    WriteFile(dir_ / "shared.csv", kOld);
    fs::create_hard_link(dir_ / "shared.csv", dir_ / "other-name.csv");
    EXPECT_EQ(Shell("CONVERT --force -o shared.csv trip.gpx").status, 0);
    EXPECT_EQ(ReadFile(dir_ / "other-name.csv"), kCsv);
    EXPECT_EQ(fs::hard_link_count(dir_ / "shared.csv"), 2u);
    // So is a file this user may write in a folder where he may make no file.
    const std::string withoutRights = WithoutRootRights();
    if (!withoutRights.empty()) {
        const fs::perms readWrite = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                    fs::perms::group_write | fs::perms::others_read | fs::perms::others_write;
        fs::create_directory(dir_ / "closed");
        WriteFile(dir_ / "closed" / "open.csv", kOld);
        fs::permissions(dir_ / "closed" / "open.csv", readWrite);
        fs::permissions(dir_ / "closed", fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                             fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
        Run run = Shell(withoutRights + "CONVERT --force -o closed/open.csv trip.gpx");
        fs::permissions(dir_ / "closed", fs::perms::owner_all, fs::perm_options::add);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(ReadFile(dir_ / "closed" / "open.csv"), kCsv);
    }
    EXPECT_FALSE(HasPartialFile(dir_));

    // Runs that fail after the output was opened.
    const std::string blanks(600 * 1024, ' ');
    std::string wide = std::string(300 * 1024, ' ');
    for (std::size_t at = 0; at < wide.size(); at += 2) wide[at + 1] = '\0';  // UTF-16 spaces
    WriteFile(dir_ / "wide.gpx", wide + std::string("<\0g\0p\0x\0>\0", 10));
    WriteFile(dir_ / "wide-late.gpx", blanks + std::string("<\0g\0p\0x\0>\0", 10));
    const std::string failingClose = "env LD_PRELOAD='" WAYFOLD_FAILING_FCLOSE "' ASAN_OPTIONS=verify_asan_link_order=0 ";
    struct Case {
        const char* command;
        std::string err;
    } cases[] = {
        {"CONVERT --force -o old.csv wide.gpx", "wayfold-convert: wide.gpx: " + kUtf16},
        {"CONVERT --force -o old.csv - <wide-late.gpx", "wayfold-convert: standard input: " + kUtf16},
        {"CONVERT -o new.csv wide-late.gpx", "wayfold-convert: wide-late.gpx: " + kUtf16},
        {"FAILING CONVERT --force -o old.csv trip.gpx", "wayfold-convert: old.csv: Input/output error\n"},
        {"FAILING CONVERT -o new.csv trip.gpx", "wayfold-convert: new.csv: Input/output error\n"},
    };
    for (bool linked : {false, true}) {
        // A file with another name is copied back into only after a run that succeeded.
        if (linked) fs::create_hard_link(dir_ / "old.csv", dir_ / "old-link.csv");
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(linked ? "linked: " : "") + c.command);
            WriteFile(dir_ / "old.csv", kOld);
            std::set<std::string> before = NamesIn(dir_);
            std::string command = c.command;
            if (command.rfind("FAILING ", 0) == 0) command.replace(0, 8, failingClose);
            Run run = Shell(command);
            EXPECT_EQ(run.status, 1);
            EXPECT_EQ(run.err, c.err);
            EXPECT_EQ(ReadFile(dir_ / "old.csv"), kOld);
            EXPECT_EQ(NamesIn(dir_), before);
        }
    }
}

// The summary is written before the CSV takes its place: a summary that is lost (a full disk,
// a pipe whose reader has gone) fails the run with the old CSV, or none, still there.
TEST_F(FilesOfACall, ALostSummaryKeepsTheOldCsv) {
    int pipe[2];
    ASSERT_EQ(::pipe(pipe), 0);  // handed on to the shell, its reading end closed
    ::close(pipe[0]);
    const std::string closedPipe = " >&" + std::to_string(pipe[1]);
    const std::string full = "wayfold-convert: standard output: No space left on device\n";
    struct Case {
        std::string command;
        int status;
        std::string err;
    } cases[] = {
        {"CONVERT --force -o old.csv trip.gpx >/dev/full", 1, full},
        {"CONVERT -o new.csv trip.gpx >/dev/full", 1, full},
        {"CONVERT --force -o old.csv trip.gpx" + closedPipe, 128 + SIGPIPE, ""},
        {"CONVERT -o new.csv trip.gpx" + closedPipe, 128 + SIGPIPE, ""},
        {"trap '' PIPE && CONVERT --force -o old.csv trip.gpx" + closedPipe, 1,
         "wayfold-convert: standard output: Broken pipe\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        WriteFile(dir_ / "old.csv", kOld);
        std::set<std::string> before = NamesIn(dir_);
        Run run = Shell(c.command);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(ReadFile(dir_ / "old.csv"), kOld);
        EXPECT_EQ(NamesIn(dir_), before);
    }
    ::close(pipe[1]);
}

// The name is held from the check to the end: a target that another program made, replaced
// or changed while the run was writing is left as it is, and the new rows are kept beside it
// under a name the message gives. One that was removed frees the name for the new rows.
TEST_F(FilesOfACall, ATargetChangedMeanwhileIsLeftAsItIs) {
    const std::string gpx = ManyWaypoints(600 * 1024);
    const std::string saved = "saved meanwhile\r\n";
    const std::string kept =
        "wayfold-convert: " + (dir_ / "out.csv").string() +
        ": Another program made or changed this file during the conversion; it was left as it is, and the new "
        "rows are kept in ";
    enum class Change { kWrittenInPlace, kReplaced, kRemoved };
    for (int mode = 0; mode < 3; ++mode) {
        const bool existing = mode > 0, linked = mode == 2;  // a hard-linked one is copied back into
        for (Change change : {Change::kWrittenInPlace, Change::kReplaced, Change::kRemoved}) {
            SCOPED_TRACE(std::string(linked ? "linked, " : existing ? "replacing, " : "new, ") + "change " +
                         std::to_string(static_cast<int>(change)));
            fs::remove(dir_ / "out.csv");
            fs::remove(dir_ / "other-name");
            if (existing) WriteFile(dir_ / "out.csv", kOld);
            if (linked) fs::create_hard_link(dir_ / "out.csv", dir_ / "other-name");
            int pipe[2];
            ASSERT_EQ(::pipe2(pipe, O_CLOEXEC), 0);
            pid_t pid = Start({existing ? "--force" : "--report", "-o", "out.csv", "-"}, pipe[0]);
            ::close(pipe[0]);
            const std::size_t half = gpx.size() / 2;
            ASSERT_EQ(::write(pipe[1], gpx.data(), half), static_cast<ssize_t>(half));
            ASSERT_TRUE(WaitForPartialFile());
            EXPECT_TRUE(fs::exists(dir_ / "out.csv")) << "the name is claimed";
            switch (change) {
                case Change::kWrittenInPlace: WriteFile(dir_ / "out.csv", saved); break;
                case Change::kReplaced:
                    WriteFile(dir_ / "editor.tmp", saved);
                    fs::rename(dir_ / "editor.tmp", dir_ / "out.csv");
                    break;
                case Change::kRemoved: fs::remove(dir_ / "out.csv"); break;
            }
            ASSERT_EQ(::write(pipe[1], gpx.data() + half, gpx.size() - half), static_cast<ssize_t>(gpx.size() - half));
            ::close(pipe[1]);
            Run run = Wait(pid, dir_ / ".err");
            std::vector<std::string> partial = PartialFiles(dir_);
            if (linked) {
                EXPECT_EQ(ReadFile(dir_ / "other-name"), change == Change::kWrittenInPlace ? saved : kOld);
            }
            if (change == Change::kRemoved && linked) {
                // The other name still shows the opened file: the rows are kept, not copied into it.
                EXPECT_EQ(run.status, 1);
                EXPECT_FALSE(fs::exists(dir_ / "out.csv"));
                ASSERT_EQ(partial.size(), 1u);
                EXPECT_EQ(run.err, kept + (dir_ / partial[0]).string() + ".\n");
                fs::remove(dir_ / partial[0]);
                continue;
            }
            if (change == Change::kRemoved) {
                EXPECT_EQ(run.status, 0) << run.err;
                EXPECT_EQ(ReadFile(dir_ / "out.csv"), RowsOf(gpx));
                EXPECT_TRUE(partial.empty());
                continue;
            }
            EXPECT_EQ(run.status, 1);
            EXPECT_EQ(ReadFile(dir_ / "out.csv"), saved);
            ASSERT_EQ(partial.size(), 1u);
            EXPECT_EQ(run.err, kept + (dir_ / partial[0]).string() + ".\n");
            EXPECT_EQ(ReadFile(dir_ / partial[0]), RowsOf(gpx));
            fs::remove(dir_ / partial[0]);
        }
    }
}

// Two runs racing for one new target never lose a file: without --force the one that comes
// second finds the name claimed; with it, the one that finishes second finds the other's
// file and keeps its rows beside it. Each run that succeeded wrote the target last or lost
// it to a run that failed loudly.
TEST_F(FilesOfACall, TwoRunsRacingForOneNewTargetLoseNothing) {
    // In memory where the system has it: on a disk the runs' fsyncs take most of the time.
    if (fs::is_directory("/dev/shm")) {
        fs::remove_all(dir_);
        dir_ = "/dev/shm" / dir_.filename();
        fs::create_directories(dir_);
    }
    const std::string rowsA = "2.5,1.5,A\r\n", rowsB = "2.5,1.5,B\r\n";
    WriteFile(dir_ / "a.gpx", kGpx);
    std::string b = kGpx;
    b.replace(b.find(">A<"), 3, ">B<");
    WriteFile(dir_ / "b.gpx", b);
    for (int race = 0; race < 200; ++race) {
        const bool force = race % 2 == 1;
        SCOPED_TRACE("race " + std::to_string(race) + (force ? " with --force" : ""));
        fs::remove(dir_ / "t.csv");
        std::vector<std::string> a{"-o", "t.csv", "a.gpx"}, bArguments{"-o", "t.csv", "b.gpx"};
        if (force) {
            a.insert(a.begin(), "--force");
            bArguments.insert(bArguments.begin(), "--force");
        }
        pid_t first = Start(a);
        // Its own standard error: both run at once.
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, (dir_ / ".err-b").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        std::vector<std::string> absolute;
        for (const std::string& argument : bArguments) {
            absolute.push_back(argument[0] == '-' ? argument : (dir_ / argument).string());
        }
        std::vector<char*> argv{const_cast<char*>(WAYFOLD_CONVERT)};
        for (std::string& argument : absolute) argv.push_back(&argument[0]);
        argv.push_back(nullptr);
        pid_t second = -1;
        ASSERT_EQ(posix_spawn(&second, WAYFOLD_CONVERT, &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        Run runA = Wait(first, dir_ / ".err"), runB = Wait(second, dir_ / ".err-b");
        const std::string target = ReadFile(dir_ / "t.csv");
        std::vector<std::string> partial = PartialFiles(dir_);
        // Every run's rows are somewhere: in the target, or kept beside it as its message says.
        std::size_t keptFiles = 0;
        for (const auto& [run, rows] : {std::pair{runA, rowsA}, std::pair{runB, rowsB}}) {
            if (run.status == 0) continue;
            EXPECT_EQ(run.status, 1);
            const std::string keptIn = "kept in ";
            std::size_t at = run.err.find(keptIn);
            if (at == std::string::npos) {
                EXPECT_NE(run.err.find("already exists"), std::string::npos) << run.err;
                continue;
            }
            std::string keptPath = run.err.substr(at + keptIn.size());
            keptPath = keptPath.substr(0, keptPath.size() - 2);  // ".\n"
            EXPECT_EQ(ReadFile(keptPath), rows);
            ++keptFiles;
        }
        EXPECT_EQ(partial.size(), keptFiles);
        EXPECT_TRUE(runA.status == 0 || runB.status == 0) << runA.err << runB.err;
        if (!force) {
            EXPECT_NE(runA.status, runB.status) << "without --force one run refuses the other's name";
        }
        EXPECT_TRUE((runA.status == 0 && target == rowsA) || (runB.status == 0 && target == rowsB)) << target;
        for (const std::string& name : partial) fs::remove(dir_ / name);
        if (::testing::Test::HasFailure()) break;
    }
}

// Names are taken in the folder that holds them: a working folder whose path is longer than
// a path may be is no obstacle, nor is a chain of as many links as the system follows. The
// owner and the group of a replaced file are kept each where this user may give it.
TEST_F(FilesOfACall, FoldersLinksAndOwnersAsTheSystemHasThem) {
    // Folders within folders, 5000 bytes of path in all.
    int deep = ::open(dir_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(deep, 0);
    const std::string step(200, 'd');
    for (int depth = 0; depth < 25; ++depth) {
        ASSERT_EQ(::mkdirat(deep, step.c_str(), 0755), 0);
        int next = ::openat(deep, step.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        ::close(deep);
        ASSERT_GE(next, 0);
        deep = next;
    }
    const std::string gpxPath = "/proc/self/fd/" + std::to_string(deep) + "/trip.gpx";
    WriteFile(gpxPath, kGpx);
    for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
             {"trip.gpx"}, {"--force", "trip.gpx"}, {"--force", "-o", "../" + step + "/trip.csv", "trip.gpx"}}) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addfchdir_np(&actions, deep);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, (dir_ / ".err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        std::vector<std::string> copies = arguments;
        std::vector<char*> argv{const_cast<char*>(WAYFOLD_CONVERT)};
        for (std::string& argument : copies) argv.push_back(&argument[0]);
        argv.push_back(nullptr);
        pid_t pid = -1;
        ASSERT_EQ(posix_spawn(&pid, WAYFOLD_CONVERT, &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        Run run = Wait(pid, dir_ / ".err");
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(ReadFile("/proc/self/fd/" + std::to_string(deep) + "/trip.csv"), kCsv);
    }
    ::close(deep);
    ASSERT_EQ(Shell("rm -rf " + step).status, 0);  // fs::remove_all stops at a path this long

    // As many links as the system follows, each kept.
    WriteFile(dir_ / "end.csv", kOld);
    for (const auto& [link, target] : ChainOfLinks("start.csv", "end.csv", 40)) fs::create_symlink(target, dir_ / link);
    EXPECT_EQ(Shell("CONVERT --force -o start.csv trip.gpx").status, 0);
    EXPECT_EQ(ReadFile(dir_ / "end.csv"), kCsv);
    EXPECT_TRUE(fs::is_symlink(dir_ / "hop39"));
    // A link whose text names no file, which the system follows to an open pipe.
    for (const char* stream : {"/dev/stdout", "/dev/fd/1"}) {
        SCOPED_TRACE(stream);
        EXPECT_EQ(Shell(std::string("CONVERT -o ") + stream + " trip.gpx | cat >piped.txt").status, 0);
        EXPECT_EQ(ReadFile(dir_ / "piped.txt").substr(0, kCsv.size()), kCsv);
    }

    // The owner, as root; the group, as a user in the file's group who cannot give its owner.
    if (::geteuid() != 0 || std::system("setpriv --reuid=65534 --regid=65534 --groups=100 true 2>/dev/null") != 0) {
        GTEST_SKIP() << "needs root and setpriv to act as another user";
    }
    WriteFile(dir_ / "theirs.csv", kOld);
    ASSERT_EQ(::chown((dir_ / "theirs.csv").c_str(), 65534, 65534), 0);
    EXPECT_EQ(Shell("CONVERT --force -o theirs.csv trip.gpx").status, 0);
    struct stat status {};
    ASSERT_EQ(::stat((dir_ / "theirs.csv").c_str(), &status), 0);
    EXPECT_EQ(status.st_uid, 65534u);
    EXPECT_EQ(status.st_gid, 65534u);

    fs::create_directory(dir_ / "shared");
    ASSERT_EQ(::chown((dir_ / "shared").c_str(), 65534, 65534), 0);
    fs::permissions(dir_, fs::perms::others_exec, fs::perm_options::add);
    WriteFile(dir_ / "shared" / "group.csv", kOld);
    ASSERT_EQ(::chown((dir_ / "shared" / "group.csv").c_str(), 0, 100), 0);
    fs::permissions(dir_ / "shared" / "group.csv", fs::perms::owner_read | fs::perms::owner_write |
                                                       fs::perms::group_read | fs::perms::group_write |
                                                       fs::perms::others_read);
    Run run = Shell("setpriv --reuid=65534 --regid=65534 --groups=100 CONVERT --force -o shared/group.csv trip.gpx");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(ReadFile(dir_ / "shared" / "group.csv"), kCsv);
    ASSERT_EQ(::stat((dir_ / "shared" / "group.csv").c_str(), &status), 0);
    EXPECT_EQ(status.st_uid, 65534u) << "the owner cannot be given";
    EXPECT_EQ(status.st_gid, 100u) << "the group can";
}

// A target that a rename cannot replace gets its rows copied back after a run that succeeded,
// decided before converting: another user's file in a sticky folder, a bind-mounted file, a
// folder whose names may only grow (chattr +a). A run that fails leaves it, and leaves nothing
// beside it or in the temporary folder; a copy that fails says the file is incomplete and
// where the complete rows are. Each case needs rights of its own and is skipped without them.
TEST_F(FilesOfACall, TargetsARenameCannotReplaceAreCopiedBack) {
    fs::create_directory(dir_ / "tmp");
    fs::permissions(dir_ / "tmp", fs::perms::all | fs::perms::sticky_bit);
    fs::permissions(dir_, fs::perms::others_exec | fs::perms::others_read, fs::perm_options::add);
    const std::string tmp = "TMPDIR='" + (dir_ / "tmp").string() + "' ";
    WriteFile(dir_ / "late.gpx", std::string(600 * 1024, ' ') + std::string("<\0g\0p\0x\0>\0", 10));
    fs::permissions(dir_ / "trip.gpx", fs::perms::others_read, fs::perm_options::add);
    fs::permissions(dir_ / "late.gpx", fs::perms::others_read, fs::perm_options::add);
    std::vector<std::string> skipped;
    // Converts into `target` after `setUp` (shell), once failing and once for real.
    auto failThenConvert = [&](const std::string& who, const std::string& target) {
        std::set<std::string> before = NamesIn(dir_);
        Run failed = Shell(tmp + who + "CONVERT --force -o " + target + " late.gpx");
        EXPECT_EQ(failed.status, 1);
        EXPECT_EQ(failed.err, "wayfold-convert: late.gpx: " + kUtf16);
        EXPECT_EQ(ReadFile(dir_ / target), kOld);
        EXPECT_EQ(NamesIn(dir_), before);
        Run run = Shell(tmp + who + "CONVERT --force -o " + target + " trip.gpx");
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(ReadFile(dir_ / target), kCsv);
        EXPECT_EQ(NamesIn(dir_), before);
    };

    // Another user's file that this user may write, in a sticky folder he does not own.
    const std::string nobody = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
    if (::geteuid() == 0 && std::system((nobody + "true 2>/dev/null").c_str()) == 0) {
        SCOPED_TRACE("sticky folder");
        fs::create_directory(dir_ / "sticky");
        fs::permissions(dir_ / "sticky", fs::perms::all | fs::perms::sticky_bit);
        WriteFile(dir_ / "sticky" / "theirs.csv", kOld);
        ASSERT_EQ(::chown((dir_ / "sticky" / "theirs.csv").c_str(), 1, 1), 0);
        fs::permissions(dir_ / "sticky" / "theirs.csv", fs::perms::owner_read | fs::perms::owner_write |
                                                           fs::perms::group_read | fs::perms::group_write |
                                                           fs::perms::others_read | fs::perms::others_write);
        failThenConvert(nobody, "sticky/theirs.csv");
        struct stat status {};
        ASSERT_EQ(::stat((dir_ / "sticky" / "theirs.csv").c_str(), &status), 0);
        EXPECT_EQ(status.st_uid, 1u) << "the same file, its owner kept";
    } else {
        skipped.push_back("sticky folder: needs root and setpriv");
    }

    // A folder whose names may only grow.
    fs::create_directory(dir_ / "growing");
    WriteFile(dir_ / "growing" / "old.csv", kOld);
    if (::geteuid() == 0 && Shell("chattr +a growing").status == 0) {
        SCOPED_TRACE("append-only folder");
        failThenConvert("", "growing/old.csv");
        Shell("chattr -a growing");
    } else {
        skipped.push_back("append-only folder: needs root and chattr +a on this file system");
    }

    // A bind-mounted file, and one on a file system too small for its new rows.
    if (::geteuid() == 0 && std::system("unshare -m true 2>/dev/null") == 0) {
        SCOPED_TRACE("bind-mounted file");
        WriteFile(dir_ / "big.gpx", ManyWaypoints(600 * 1024));
        WriteFile(dir_ / "mounts.sh",
                  "mkdir real small && printf 'old rows\\r\\n' >real/t.csv && : >bound.csv && : >full.csv || exit 1\n"
                  "mount --bind real/t.csv bound.csv || exit 1\n"
                  "mount -t tmpfs -o size=16k none small && printf 'old rows\\r\\n' >small/t.csv || exit 1\n"
                  "mount --bind small/t.csv full.csv || exit 1\n"
                  "\"$1\" --force -o bound.csv late.gpx; echo $? >late.status\n"
                  "cat real/t.csv >late.csv\n"
                  "\"$1\" --force -o bound.csv trip.gpx; echo $? >bound.status\n"
                  "\"$1\" --force -o full.csv big.gpx 2>full.err; echo $? >full.status\n"
                  "cat real/t.csv >bound.csv.seen; cat small/t.csv | head -c 20 >full.seen\n");
        Run run = Shell(tmp + "unshare -m sh mounts.sh CONVERT");
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(ReadFile(dir_ / "late.status"), "1\n");
        EXPECT_EQ(ReadFile(dir_ / "late.csv"), kOld);
        EXPECT_EQ(ReadFile(dir_ / "bound.status"), "0\n");
        EXPECT_EQ(ReadFile(dir_ / "bound.csv.seen"), kCsv);
        EXPECT_EQ(ReadFile(dir_ / "full.status"), "1\n");
        std::vector<std::string> kept = PartialFiles(dir_);
        ASSERT_EQ(kept.size(), 1u);
        EXPECT_EQ(ReadFile(dir_ / "full.err"),
                  "wayfold-convert: full.csv: No space left on device; this file is incomplete, and the complete new "
                  "rows are kept in " + kept[0] + ".\n");
        EXPECT_EQ(ReadFile(dir_ / kept[0]), RowsOf(ReadFile(dir_ / "big.gpx")));
    } else {
        skipped.push_back("bind mounts: needs root and unshare -m");
    }
    if (!skipped.empty()) {
        std::string reasons;
        for (const std::string& reason : skipped) reasons += reason + "; ";
        GTEST_SKIP() << reasons;
    }
}

// A run ended by a signal leaves the old CSV (or none) and removes the new file; one killed
// outright leaves only the new file, whose name says what it is: its target's name, cut
// between characters where the name is as long as a name may be.
TEST_F(FilesOfACall, InterruptedRunsLeaveTheOldCsv) {
    const std::string gpx = ManyWaypoints(600 * 1024);
    const std::string longest = std::string(231, 'n') + "\xC3\xA9" + std::string(18, 'n') + ".csv";
    struct Case {
        int signal;
        std::string target;
        std::string partialStart;  // of the new file a SIGKILL leaves
    } cases[] = {
        {SIGINT, "out.csv", ""},      {SIGTERM, "out.csv", ""},   {SIGHUP, "out.csv", ""},
        {SIGPIPE, "out.csv", ""},     {SIGQUIT, "out.csv", ""},   {SIGALRM, "out.csv", ""},
        {SIGUSR1, "out.csv", ""},     {SIGUSR2, "out.csv", ""},   {SIGXFSZ, "out.csv", ""},
        {SIGXCPU, "out.csv", ""},     {SIGVTALRM, "out.csv", ""}, {SIGPROF, "out.csv", ""},
        {SIGIO, "out.csv", ""},       {SIGPWR, "out.csv", ""},    {SIGRTMIN, "out.csv", ""},
        {SIGRTMAX, "out.csv", ""},
        {SIGKILL, "out.csv", "out.csv.wayfold-partial-"},
        {SIGKILL, longest, std::string(231, 'n') + ".wayfold-partial-"},
        // The room for the marker and six random letters, to the byte; a character of four
        // bytes that the cut would split is dropped whole.
        {SIGKILL, std::string(251, 'n') + ".csv", std::string(232, 'n') + ".wayfold-partial-"},
        {SIGKILL, std::string(230, 'n') + "\xF0\x9F\x98\x80" + std::string(17, 'n') + ".csv",
         std::string(230, 'n') + ".wayfold-partial-"},
    };
    // SIGQUIT would leave a core file.
    struct rlimit noCore {0, 0};
    ASSERT_EQ(::setrlimit(RLIMIT_CORE, &noCore), 0);
    for (const Case& c : cases) {
        for (int mode = 0; mode < 3; ++mode) {
            const bool existing = mode > 0, linked = mode == 2;  // a hard-linked one is copied back into
            if (linked && c.signal == SIGKILL) continue;
            SCOPED_TRACE(std::string(strsignal(c.signal)) + (linked ? ", linked " : existing ? ", replacing " : ", new ") +
                         c.target);
            fs::remove(dir_ / c.target);
            fs::remove(dir_ / "other-name");
            if (existing) WriteFile(dir_ / c.target, kOld);
            if (linked) fs::create_hard_link(dir_ / c.target, dir_ / "other-name");
            int pipe[2];
            ASSERT_EQ(::pipe2(pipe, O_CLOEXEC), 0);
            pid_t pid = Start({"--force", "-o", c.target, "-"}, pipe[0]);
            ::close(pipe[0]);
            // More than the first block, and never the end: the run waits for the rest.
            ASSERT_EQ(::write(pipe[1], gpx.data(), gpx.size() / 2), static_cast<ssize_t>(gpx.size() / 2));
            ASSERT_TRUE(WaitForPartialFile());
            ::kill(pid, c.signal);
            Run run = Wait(pid, dir_ / ".err");
            ::close(pipe[1]);
            EXPECT_EQ(run.signal, c.signal) << "ended as the signal would end it, not by an exit status";
            if (existing) {
                EXPECT_EQ(ReadFile(dir_ / c.target), kOld);
                if (linked) {
                    EXPECT_EQ(fs::hard_link_count(dir_ / c.target), 2u);
                }
            } else if (c.signal == SIGKILL) {
                // The name stays claimed by the empty file, as it was for the whole run.
                EXPECT_TRUE(fs::exists(dir_ / c.target));
                EXPECT_EQ(ReadFile(dir_ / c.target), "");
            } else {
                EXPECT_FALSE(fs::exists(dir_ / c.target));
            }
            EXPECT_EQ(HasPartialFile(dir_), !c.partialStart.empty());
            for (const std::string& name : NamesIn(dir_)) {
                if (name.find(".wayfold-partial-") != std::string::npos) {
                    EXPECT_EQ(name.substr(0, c.partialStart.size()), c.partialStart);
                    fs::remove(dir_ / name);
                }
            }
        }
    }
}

// What no file shows, seen through the converter's system calls (system_call_shim.c): the
// data reaches the disk before the rename and the rename before the run ends; a rename that
// fails is told with its own reason; a signal the moment a file is made removes it.
TEST_F(FilesOfACall, TheSystemCallsThatLeaveNoTrace) {
    const std::string shim = "exec env LD_PRELOAD='" WAYFOLD_SYSTEM_CALL_SHIM "' ASAN_OPTIONS=verify_asan_link_order=0 ";
    const std::string folder = fs::canonical(dir_).string();
    WriteFile(dir_ / "old.csv", kOld);
    ASSERT_EQ(Shell(shim + "WAYFOLD_SHIM_LOG=calls CONVERT --force -o old.csv trip.gpx").status, 0);
    std::istringstream calls(ReadFile(dir_ / "calls"));
    std::vector<std::string> lines;
    for (std::string line; std::getline(calls, line);) lines.push_back(line);
    ASSERT_EQ(lines.size(), 3u) << ReadFile(dir_ / "calls");
    const std::string partial = folder + "/old.csv.wayfold-partial-";
    EXPECT_EQ(lines[0].substr(0, 6 + partial.size()), "fsync " + partial) << "its data before the rename";
    EXPECT_EQ(lines[1].substr(0, 9 + partial.size()), "exchange " + partial);
    EXPECT_EQ(lines[1].substr(lines[1].size() - folder.size() - 9), " " + folder + "/old.csv");
    EXPECT_EQ(lines[2], "fsync " + folder) << "the folder after the rename";
    EXPECT_EQ(ReadFile(dir_ / "old.csv"), kCsv);
    fs::remove(dir_ / "calls");

    struct Case {
        std::string command;
        int status;
        std::string err;
        std::string old;  // what old.csv holds afterwards
    } cases[] = {
        // A rename that fails says why, not what the write before it said.
        {"WAYFOLD_SHIM_RENAME_ERRNO=16 CONVERT --force -o old.csv trip.gpx", 1,
         "wayfold-convert: old.csv: Device or resource busy\n", kOld},
        {"WAYFOLD_SHIM_RENAME_ERRNO=16 CONVERT -o new.csv trip.gpx", 1,
         "wayfold-convert: new.csv: Device or resource busy\n", kOld},
        // A signal the moment the name is claimed, or the new file made, removes that file:
        // the handlers are armed before, and the signals held back until the file is armed.
        {"WAYFOLD_SHIM_SIGNAL_AT=new.csv CONVERT -o new.csv trip.gpx", 128 + SIGTERM, "", kOld},
        {"WAYFOLD_SHIM_SIGNAL_AT=.wayfold-partial- CONVERT -o new.csv trip.gpx", 128 + SIGTERM, "", kOld},
        {"WAYFOLD_SHIM_SIGNAL_AT=.wayfold-partial- CONVERT --force -o old.csv trip.gpx", 128 + SIGTERM, "", kOld},
        // Where no new file may be made beside a file this user may write, it is written in
        // place; any other failure to make it fails the run before anything is written.
        {"WAYFOLD_SHIM_CREATE_ERRNO=.wayfold-partial-:13 CONVERT --force -o old.csv trip.gpx", 0, "", kCsv},
        {"WAYFOLD_SHIM_CREATE_ERRNO=.wayfold-partial-:1 CONVERT --force -o old.csv trip.gpx", 0, "", kCsv},
        {"WAYFOLD_SHIM_CREATE_ERRNO=.wayfold-partial-:5 CONVERT --force -o old.csv trip.gpx", 1,
         "wayfold-convert: old.csv: Input/output error\n", kOld},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        WriteFile(dir_ / "old.csv", kOld);
        std::set<std::string> before = NamesIn(dir_);
        Run run = Shell(shim + c.command);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.signal, c.status > 128 ? c.status - 128 : 0);
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(ReadFile(dir_ / "old.csv"), c.old);
        EXPECT_EQ(NamesIn(dir_), before);
    }
}

// The writes of each kind of output, seen through the shim: rows go to a file no one sees
// until it is whole (a new or replaced CSV, one copied back) in blocks of 64 KiB, the last
// one shorter; everywhere else each row is its own write as soon as it is finished.
TEST_F(FilesOfACall, RowsGoInBlocksOnlyWhereNoOneSeesThemBeforeTheEnd) {
    const std::string shim = "env LD_PRELOAD='" WAYFOLD_SYSTEM_CALL_SHIM "' ASAN_OPTIONS=verify_asan_link_order=0 ";
    const std::string gpx = ManyWaypoints(820 * 1024);
    const std::string rows = RowsOf(gpx);
    ASSERT_GT(rows.size(), 2 * 65536u) << "two full blocks and a shorter one";
    WriteFile(dir_ / "many.gpx", gpx);
    ASSERT_EQ(::mkfifo((dir_ / "fifo.csv").c_str(), 0600), 0);
    std::vector<std::string> inBlocks{"write 65536", "write 65536", "write " + std::to_string(rows.size() - 131072)};
    std::vector<std::string> byRow(rows.size() / 7, "write 7");
    const std::string onTerminal = "python3 '" WAYFOLD_STDERR_ON_TERMINAL "' terminal ";
    struct Case {
        const char* kind;
        std::string setUp;    // shell, before the run, with its separator
        std::string watched;  // the text in the name of the file written
        std::string command;  // CONVERT's output, and where its rows end up
        std::string result;  // the file that shows the rows, if any
        bool blocks;
    } cases[] = {
        {"new file", "", ".wayfold-partial-", "-o new.csv many.gpx", "new.csv", true},
        {"replaced file", "", ".wayfold-partial-", "--force -o old.csv many.gpx", "old.csv", true},
        {"copied back", "ln old.csv link.csv &&", ".wayfold-partial-", "--force -o old.csv many.gpx", "link.csv", true},
        {"in place", "export WAYFOLD_SHIM_CREATE_ERRNO=.wayfold-partial-:13;", "old.csv", "--force -o old.csv many.gpx",
         "old.csv", false},
        {"pipe", "", "pipe:", "-o - many.gpx | cat >piped.csv", "piped.csv", false},
        {"FIFO", "{ cat fifo.csv >read.csv & } ;", "fifo.csv", "-o fifo.csv many.gpx && wait", "read.csv", false},
        {"device", "", "/dev/null", "-o /dev/null many.gpx", "", false},
        {"terminal", "", "/dev/pts/", "-o /dev/stderr many.gpx", "terminal", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        WriteFile(dir_ / "old.csv", kOld);
        std::string convert = shim + "WAYFOLD_SHIM_LOG=calls WAYFOLD_SHIM_WRITES_TO='" + c.watched + "' CONVERT ";
        if (std::string(c.kind) == "terminal") convert = onTerminal + convert;
        Run run = Shell(c.setUp + " " + convert + c.command);
        EXPECT_EQ(run.status, 0) << run.err;
        std::istringstream calls(ReadFile(dir_ / "calls"));
        std::vector<std::string> writes;
        for (std::string line; std::getline(calls, line);) {
            if (line.rfind("write ", 0) == 0) writes.push_back(line);
        }
        EXPECT_TRUE(writes == (c.blocks ? inBlocks : byRow))
            << writes.size() << " writes, the first " << (writes.empty() ? "none" : writes[0]);
        const std::string shown = c.result.empty() ? rows : ReadFile(dir_ / c.result);
        if (std::string(c.kind) == "terminal") {
            EXPECT_EQ(shown.size(), rows.size() + rows.size() / 7) << "every LF shown as CR LF";
        } else {
            EXPECT_TRUE(shown == rows) << "the CSV differs";
        }
        for (const char* name : {"calls", "new.csv", "link.csv", "piped.csv", "read.csv", "terminal"}) {
            fs::remove(dir_ / name);
        }
    }
}

// A disk that fills at the first, a middle or the last block (flushed at the end) fails the
// run with its reason and keeps the old CSV, or claims no new name; as a target that is
// copied back into, which the failed run never touches.
TEST_F(FilesOfACall, AFailedBlockKeepsTheOldCsv) {
    const std::string shim = "exec env LD_PRELOAD='" WAYFOLD_SYSTEM_CALL_SHIM
                             "' ASAN_OPTIONS=verify_asan_link_order=0 WAYFOLD_SHIM_WRITES_TO=.wayfold-partial- ";
    WriteFile(dir_ / "many.gpx", ManyWaypoints(820 * 1024));
    for (const char* target : {"old.csv", "new.csv", "linked.csv"}) {
        for (int block : {1, 2, 3}) {
            SCOPED_TRACE(std::string(target) + ", block " + std::to_string(block));
            WriteFile(dir_ / "old.csv", kOld);
            if (std::string(target) == "linked.csv") fs::create_hard_link(dir_ / "old.csv", dir_ / "linked.csv");
            std::set<std::string> before = NamesIn(dir_);
            Run run = Shell(shim + "WAYFOLD_SHIM_WRITE_ERRNO=" + std::to_string(block) + ":28 CONVERT --force -o " +
                            target + " many.gpx");
            EXPECT_EQ(run.status, 1);
            EXPECT_EQ(run.err, std::string("wayfold-convert: ") + target + ": No space left on device\n");
            EXPECT_EQ(ReadFile(dir_ / "old.csv"), kOld);
            EXPECT_EQ(NamesIn(dir_), before);
            fs::remove(dir_ / "linked.csv");
        }
    }
}

// A signal in a later run of one call removes that run's new file, whose name is shorter
// than the one before it, and leaves the finished CSV of the earlier run.
TEST_F(FilesOfACall, ASignalInALaterRunRemovesItsOwnFile) {
    const std::string longName = std::string(100, 'l');
    WriteFile(dir_ / (longName + ".gpx"), kGpx);
    ASSERT_EQ(::mkfifo((dir_ / "s.gpx").c_str(), 0600), 0);
    pid_t pid = Start({longName + ".gpx", "s.gpx"});
    int fifo = ::open((dir_ / "s.gpx").c_str(), O_WRONLY | O_CLOEXEC);  // once the second run opens it
    ASSERT_GE(fifo, 0);
    const std::string gpx = ManyWaypoints(300 * 1024);  // past the first block, never its end
    ASSERT_EQ(::write(fifo, gpx.data(), gpx.size()), static_cast<ssize_t>(gpx.size()));
    ASSERT_TRUE(WaitForPartialFile());
    ::kill(pid, SIGTERM);
    Run run = Wait(pid, dir_ / ".err");
    ::close(fifo);
    EXPECT_EQ(run.signal, SIGTERM);
    EXPECT_EQ(ReadFile(dir_ / (longName + ".csv")), kCsv);
    EXPECT_FALSE(fs::exists(dir_ / "s.csv"));
    EXPECT_FALSE(HasPartialFile(dir_));
}

// A file size limit (`ulimit -f`) that the CSV outgrows ends the run by SIGXFSZ, which
// removes the new file as every terminating signal does.
TEST_F(FilesOfACall, AFileSizeLimitLeavesTheOldCsv) {
    WriteFile(dir_ / "big.gpx", ManyWaypoints(600 * 1024));
    for (const char* output : {"old.csv", "new.csv"}) {
        SCOPED_TRACE(output);
        WriteFile(dir_ / "old.csv", kOld);
        std::set<std::string> before = NamesIn(dir_);
        Run run = Shell(std::string("ulimit -f 64 && exec CONVERT --force -o ") + output + " big.gpx");
        EXPECT_EQ(run.signal, SIGXFSZ);
        EXPECT_EQ(ReadFile(dir_ / "old.csv"), kOld);
        EXPECT_EQ(NamesIn(dir_), before);
    }
}

// A hang-up the caller has the converter ignore, as nohup does, stays ignored: the run goes on
// to its end and replaces the CSV.
TEST_F(FilesOfACall, AnIgnoredHangUpLetsTheRunFinish) {
    const std::string gpx = ManyWaypoints(600 * 1024);
    WriteFile(dir_ / "out.csv", kOld);
    int pipe[2];
    ASSERT_EQ(::pipe2(pipe, O_CLOEXEC), 0);
    struct sigaction ignore {}, previous {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ASSERT_EQ(::sigaction(SIGHUP, &ignore, &previous), 0);  // the converter starts with it ignored
    pid_t pid = Start({"--force", "-o", "out.csv", "-"}, pipe[0]);
    ::sigaction(SIGHUP, &previous, nullptr);
    ::close(pipe[0]);
    const std::size_t half = gpx.size() / 2;
    ASSERT_EQ(::write(pipe[1], gpx.data(), half), static_cast<ssize_t>(half));
    ASSERT_TRUE(WaitForPartialFile());
    ::kill(pid, SIGHUP);
    ASSERT_EQ(::write(pipe[1], gpx.data() + half, gpx.size() - half), static_cast<ssize_t>(gpx.size() - half));
    ::close(pipe[1]);
    Run run = Wait(pid, dir_ / ".err");
    EXPECT_EQ(run.status, 0) << run.err;
    const std::string csv = ReadFile(dir_ / "out.csv");
    std::size_t waypoints = 0;
    for (std::size_t at = gpx.find("<wpt"); at != std::string::npos; at = gpx.find("<wpt", at + 1)) ++waypoints;
    std::size_t rows = 0;
    for (std::size_t at = csv.find("\r\n"); at != std::string::npos; at = csv.find("\r\n", at + 1)) ++rows;
    EXPECT_EQ(rows, waypoints);
    EXPECT_FALSE(HasPartialFile(dir_));
}

// A read error of the input, in its first block or later, leaves the old CSV: a socket that
// sends some bytes and then resets the connection.
TEST_F(FilesOfACall, ASocketThatResetsLeavesTheOldCsv) {
    for (std::size_t sent : {std::size_t{100}, std::size_t{600 * 1024}}) {
        SCOPED_TRACE(std::to_string(sent) + " bytes before the reset");
        WriteFile(dir_ / "old.csv", kOld);
        wayfold::test::LoopbackConnection connection = wayfold::test::ConnectOverLoopback(SOCK_CLOEXEC);  // the converter gets neither end
        ASSERT_GE(connection.server, 0);
        const int client = connection.client, server = connection.server;
        pid_t pid = Start({"--force", "-o", "old.csv", "-"}, client);
        ::close(client);
        const std::string gpx = ManyWaypoints(sent);
        std::thread sender([&] {
            for (std::size_t at = 0; at < sent;) {
                ssize_t count = ::write(server, gpx.data() + at, sent - at);
                if (count <= 0) break;
                at += static_cast<std::size_t>(count);
            }
        });
        sender.join();
        // The first block is whole only after 256 KiB: a short input is still in its first block.
        if (sent > 256 * 1024) {
            ASSERT_TRUE(WaitForPartialFile());
        } else {
            // Time to take the bytes in, so that the reset ends a read that has some.
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        }
        wayfold::test::Reset(server);
        Run run = Wait(pid, dir_ / ".err");
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, "wayfold-convert: standard input: Connection reset by peer\n");
        EXPECT_EQ(ReadFile(dir_ / "old.csv"), kOld);
        EXPECT_FALSE(HasPartialFile(dir_));
    }
}

// Which refusal a call gets is decided in one order, on the files' identities: "is the input"
// before "already exists", with --force and without, also when the system refuses the open;
// and --force still replaces, or fails with the system's reason, after such a refusal.
TEST_F(FilesOfACall, RefusalsInTheirOrder) {
    const std::string withoutRights = WithoutRootRights();
    if (withoutRights.empty()) GTEST_SKIP() << "running as root, and setpriv cannot drop the rights";
    fs::permissions(dir_, fs::perms::all);
    WriteFile(dir_ / "locked.gpx", kGpx);
    fs::permissions(dir_ / "locked.gpx", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    WriteFile(dir_ / "old.csv", kOld);
    fs::permissions(dir_ / "old.csv", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    const std::string isInput = ": The output file is the input file.\n";
    struct Case {
        const char* arguments;
        std::string err;
        bool alsoWithRights;  // the same answer when trip.gpx and old.csv may be written
    } cases[] = {
        {"-o trip.gpx trip.gpx", "wayfold-convert: trip.gpx" + isInput, true},
        {"--force -o trip.gpx trip.gpx", "wayfold-convert: trip.gpx" + isInput, true},
        {"-o locked.gpx locked.gpx", "wayfold-convert: locked.gpx" + isInput, true},
        {"--force -o locked.gpx locked.gpx", "wayfold-convert: locked.gpx" + isInput, true},
        {"-o old.csv trip.gpx", "wayfold-convert: old.csv: The output file already exists (use --force to replace it).\n",
         true},
        {"--force -o old.csv trip.gpx", "wayfold-convert: old.csv: Permission denied\n", false},
    };
    // With the rights to write a file the output is opened and then refused; without them
    // the open fails and the refusal is told from the path.
    for (bool withRights : {true, false}) {
        if (withRights && ::geteuid() != 0) continue;  // the owner may not write a read-only file either
        for (const Case& c : cases) {
            if (withRights && !c.alsoWithRights) continue;
            SCOPED_TRACE((withRights ? "with rights: " : "") + std::string(c.arguments));
            Run run = Shell((withRights ? std::string(" ") : withoutRights) + "CONVERT " + c.arguments);
            EXPECT_EQ(run.status, 1);
            EXPECT_EQ(run.err, c.err);
            EXPECT_EQ(ReadFile(dir_ / "old.csv"), kOld);
            EXPECT_EQ(ReadFile(dir_ / "trip.gpx"), kGpx);
            EXPECT_EQ(ReadFile(dir_ / "locked.gpx"), kGpx);
            EXPECT_FALSE(HasPartialFile(dir_));
        }
    }
}

// A file is known by its device and inode together: two file systems hand out the same inode
// numbers, and files on them that share one are different files. Two fresh tmpfs mounts in a
// mount namespace of the test's own (as root, as in CI).
TEST_F(FilesOfACall, SameInodeOnTwoFileSystemsIsTwoFiles) {
    if (::geteuid() != 0 || std::system("unshare -m true 2>/dev/null") != 0) {
        GTEST_SKIP() << "needs root and unshare -m to mount two file systems";
    }
    fs::create_directories(dir_ / "one");
    fs::create_directories(dir_ / "two");
    // The first file made on each fresh mount has the same inode number.
    WriteFile(dir_ / "trip.gpx", kGpx);
    WriteFile(dir_ / "mounts.sh",
              "mount -t tmpfs -o size=1m none one && mount -t tmpfs -o size=1m none two || exit 1\n"
              "cp trip.gpx one/trip.gpx && printf old >two/taken.csv && cp trip.gpx two/trip.gpx || exit 1\n"
              "[ \"$(stat -c %i one/trip.gpx)\" = \"$(stat -c %i two/taken.csv)\" ] || exit 77\n"
              "\"$1\" --force -o two/taken.csv one/trip.gpx && \"$1\" one/trip.gpx two/trip.gpx || exit 1\n"
              "cat two/taken.csv one/trip.csv two/trip.csv >both.csv\n");
    Run run = Shell("unshare -m sh mounts.sh CONVERT");
    if (run.status == 77) GTEST_SKIP() << "the two mounts gave their first files different inode numbers";
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(ReadFile(dir_ / "both.csv"), kCsv + kCsv + kCsv);
}

}  // namespace
