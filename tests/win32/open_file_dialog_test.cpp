// The real dialog on a private X server: a child process opens it, keys are
// sent with xdotool, and the child reports what the record received.
#include "windows_api.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto serverStartLimit = std::chrono::seconds(15);
constexpr auto windowLimit = std::chrono::seconds(10);
constexpr auto pollStep = std::chrono::milliseconds(50);
// A Return press may not close the dialog at once, so each typing round presses the key up to this
// many times.
constexpr int acceptAttempts = 3;  // a dialog may need more than one Return
// The anchors make xdotool match only windows titled exactly Open.
const char* const dialogTitle = "^Open$";
// The space in the name means the typed text must survive shell quoting and reach the field as
// typed.
const char* const videoName = "clip one.avi";

bool toolAvailable(const char* tool)
{
    // Runs through the shell; command -v exits 0 only when the tool is found.
    return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

std::string makeTempDir(const std::string& stem)
{
    std::string pattern = ::testing::TempDir() + "/" + stem + "_XXXXXX";
    if (!mkdtemp(pattern.data()))
        return "";
    char* resolved = realpath(pattern.c_str(), nullptr);  // the dialog reports real paths
    // An empty string means either mkdtemp or realpath failed.
    const std::string folder = resolved ? resolved : "";
    std::free(resolved);
    return folder;
}

// Polls every 50 ms. A true result means the child has been reaped, so no later wait can find it.
bool exitedWithin(pid_t pid, std::chrono::milliseconds limit)
{
    const auto deadline = Clock::now() + limit;
    while (Clock::now() < deadline) {
        if (waitpid(pid, nullptr, WNOHANG) == pid)
            return true;
        std::this_thread::sleep_for(pollStep);
    }
    return false;
}

// SIGTERM first, with five seconds to exit, then SIGKILL and a blocking wait so no zombie remains.
void stop(pid_t pid)
{
    kill(pid, SIGTERM);
    if (!exitedWithin(pid, std::chrono::seconds(5))) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
}

// Xvfb picks a free display itself and writes its number once it accepts
// connections. -noreset: a server resetting after its last client drops
// connections made meanwhile.
class XServer {
public:
    bool start()
    {
        int ready[2];
        if (pipe(ready) != 0)
            return false;
        pid = fork();
        if (pid == 0) {
            // -displayfd 3 makes Xvfb write its display number to fd 3, which is the pipe's write
            // end.
            dup2(ready[1], 3);
            const int devNull = open("/dev/null", O_WRONLY);
            dup2(devNull, 2);
            execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", "1280x1024x24",
                   "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
            // If exec fails, nothing is written; the parent reads end of file, and start returns
            // false.
            _exit(127);
        }
        // The parent closes its write end, so a server that dies without writing makes the read
        // end immediately instead of hanging.
        close(ready[1]);
        display = readDisplayNumber(ready[0]);
        close(ready[0]);
        return !display.empty();
    }
    ~XServer()
    {
        // Only a started server is stopped.
        if (pid > 0)
            stop(pid);
    }
    std::string display;

private:
    // Waits up to serverStartLimit for the number, keeps the text up to the first newline and
    // prefixes a colon, e.g. "5\n" becomes ":5".
    static std::string readDisplayNumber(int fd)
    {
        pollfd entry{fd, POLLIN, 0};
        const int waitMs = static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(serverStartLimit).count());
        char text[16] = {};
        if (poll(&entry, 1, waitMs) != 1 || read(fd, text, sizeof text - 1) <= 0)
            return "";
        const std::string number = std::string(text).substr(0, std::string(text).find('\n'));
        return number.empty() ? "" : ":" + number;
    }
    pid_t pid = -1;
};

std::string run(const std::string& command)
{
    std::string output;
    // If popen fails, the output is simply empty.
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char chunk[256];
        while (std::fgets(chunk, sizeof chunk, pipe))
            output += chunk;
        pclose(pipe);
    }
    return output;
}

struct DialogCase {
    const char* label;
    bool startInVideoFolder;  // lpstrInitialDir set, and the name typed alone
    const char* key;          // the key that ends the dialog
    bool picked;
    friend std::ostream& operator<<(std::ostream& out, const DialogCase& c) { return out << c.label; }
};

class OpenFileDialogTest : public ::testing::TestWithParam<DialogCase> {
protected:
    void SetUp() override
    {
        // Skips rather than fails on machines without the tools.
        if (!toolAvailable("Xvfb") || !toolAvailable("xdotool"))
            GTEST_SKIP() << "Xvfb or xdotool missing";
        ASSERT_TRUE(server.start()) << "Xvfb did not start";
        videoFolder = makeTempDir("win32_dialog_videos");
        startFolder = makeTempDir("win32_dialog_cwd");
        // Separate HOME and XDG_RUNTIME_DIR folders give the probe fresh ones instead of those of
        // the user running the tests.
        home = makeTempDir("win32_dialog_home");
        runtimeDir = makeTempDir("win32_dialog_runtime");
        ASSERT_FALSE(videoFolder.empty() || startFolder.empty() || home.empty() || runtimeDir.empty());
        // The content does not matter; the probe's OFN_FILEMUSTEXIST only needs the file to exist.
        std::ofstream(videoFolder + "/" + videoName) << "not a real video";
    }

    void TearDown() override
    {
        for (const std::string& folder : {videoFolder, startFolder, home, runtimeDir})
            if (!folder.empty())
                std::filesystem::remove_all(folder);
    }

    pid_t startProbe(int outFd, const char* initialDir)
    {
        const pid_t child = fork();
        if (child == 0) {
            // The probe's report goes to the pipe that the test reads after the dialog closes.
            dup2(outFd, 1);
            // Starting in a folder of its own lets the probe's cwdKept check detect a dialog that
            // changes the working directory; exit code 126 marks a failed chdir.
            if (chdir(startFolder.c_str()) != 0)
                _exit(126);
            setenv("DISPLAY", server.display.c_str(), 1);
            setenv("HOME", home.c_str(), 1);
            setenv("XDG_RUNTIME_DIR", runtimeDir.c_str(), 1);
            // The environment asks for a UTF-8 locale, yet the probe never calls setlocale, so its
            // C locale must still read "C" afterwards.
            setenv("LC_ALL", "C.UTF-8", 1);
            setenv("ASAN_OPTIONS", "detect_leaks=0", 1);  // the application is kept on purpose
            // None of the caller's Qt platform, theme, style or desktop settings reach the probe.
            for (const char* name : {"QT_QPA_PLATFORM", "QT_QPA_PLATFORMTHEME", "QT_STYLE_OVERRIDE",
                                     "XDG_CURRENT_DESKTOP", "WAYLAND_DISPLAY"})
                unsetenv(name);
            execl(WIN32_DIALOG_PROBE, WIN32_DIALOG_PROBE, initialDir, static_cast<char*>(nullptr));
            _exit(127);
        }
        return child;
    }

    std::string xdotool(const std::string& arguments)
    {
        // The display is passed per command, and xdotool's error output is discarded.
        return run("DISPLAY=" + server.display + " xdotool " + arguments + " 2>/dev/null");
    }

    std::string findDialog()
    {
        const auto deadline = Clock::now() + windowLimit;
        while (Clock::now() < deadline) {
            const std::string id = xdotool(std::string("search --onlyvisible --name '") + dialogTitle + "'");
            if (!id.empty())
                return id.substr(0, id.find('\n'));
            std::this_thread::sleep_for(pollStep);
        }
        return "";
    }

    static std::map<std::string, std::string> readReport(int fd)
    {
        std::string text;
        char chunk[256];
        // Reads until end of file, which comes only after the probe exits and the parent has
        // closed its own write end.
        for (ssize_t n; (n = read(fd, chunk, sizeof chunk)) > 0;)
            text.append(chunk, static_cast<std::size_t>(n));
        std::map<std::string, std::string> report;
        std::istringstream lines(text);
        for (std::string line; std::getline(lines, line);)
            report[line.substr(0, line.find('='))] = line.substr(line.find('=') + 1);
        return report;
    }

    XServer server;
    std::string videoFolder, startFolder, home, runtimeDir;
};

TEST_P(OpenFileDialogTest, RecordGetsWhatTheUserChose)
{
    const DialogCase& c = GetParam();
    int output[2];
    ASSERT_EQ(pipe(output), 0);
    const pid_t probe = startProbe(output[1], c.startInVideoFolder ? videoFolder.c_str() : nullptr);
    // Without this close the parent would hold a write end open, and readReport would never see
    // end of file.
    close(output[1]);

    const std::string dialog = findDialog();
    bool ended = false;
    // On a loaded machine typed text can arrive before the field takes it:
    // then the field is cleared and the text typed again.
    const std::string typed = c.startInVideoFolder ? videoName : videoFolder + "/" + videoName;
    // At most three typing rounds of three key presses, each followed by up to two seconds of
    // waiting, so about 18 seconds in all.
    for (int typing = 0; typing < acceptAttempts && !dialog.empty() && !ended; ++typing) {
        xdotool("windowfocus --sync " + dialog);
        xdotool("key --window " + dialog + " alt+n ctrl+a");
        xdotool("type --window " + dialog + " --delay 2 '" + typed + "'");
        for (int attempt = 0; attempt < acceptAttempts && !ended; ++attempt) {
            xdotool(std::string("key --window ") + dialog + " " + c.key);
            ended = exitedWithin(probe, std::chrono::seconds(2));
        }
    }
    if (!ended)
        stop(probe);
    // The report is read before any assertion, so the pipe is always drained and closed.
    const auto report = readReport(output[0]);
    close(output[0]);
    ASSERT_FALSE(dialog.empty()) << "the dialog never showed";
    ASSERT_TRUE(ended) << "the dialog did not close";

    EXPECT_EQ(report.at("cwdKept"), "1");
    EXPECT_EQ(report.at("locale"), "C") << "showing the dialog changed the C locale";
    const std::string path = videoFolder + "/" + videoName;
    if (c.picked) {
        EXPECT_EQ(report.at("result"), "1");
        EXPECT_EQ(report.at("path"), path);
        EXPECT_EQ(report.at("title"), videoName);
        // Example: for a folder "/tmp/v" the path "/tmp/v/clip one.avi" has 19 characters; the
        // name starts at 7 and the extension at 16, which is 19 - 3.
        EXPECT_EQ(report.at("offset"), std::to_string(videoFolder.size() + 1));
        EXPECT_EQ(report.at("extension"), std::to_string(path.size() - 3));
        EXPECT_EQ(report.at("filter"), "1");
    } else {
        EXPECT_EQ(report.at("result"), "0");
        EXPECT_EQ(report.at("path"), "");
    }
}

INSTANTIATE_TEST_SUITE_P(Dialog, OpenFileDialogTest,
    ::testing::Values(DialogCase{"FullPathTyped", false, "Return", true},
                      DialogCase{"NameTypedInInitialDir", true, "Return", true},
                      DialogCase{"Cancelled", false, "Escape", false}),
    [](const auto& info) { return std::string(info.param.label); });

// With a live server displayAvailable() must return true, and it must turn false when
// QT_QPA_PLATFORM is offscreen; DISPLAY is restored afterwards.
TEST(DisplayAvailableTest, TrueWithRunningServer)
{
    if (!toolAvailable("Xvfb"))
        GTEST_SKIP() << "Xvfb missing";
    XServer server;
    ASSERT_TRUE(server.start());
    const char* previous = std::getenv("DISPLAY");
    const std::string saved = previous ? previous : "";
    setenv("DISPLAY", server.display.c_str(), 1);
    unsetenv("QT_QPA_PLATFORM");
    EXPECT_TRUE(displayAvailable());
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    EXPECT_FALSE(displayAvailable()) << "nobody could answer a dialog off screen";
    unsetenv("QT_QPA_PLATFORM");
    if (previous)
        setenv("DISPLAY", saved.c_str(), 1);
    else
        unsetenv("DISPLAY");
}

}  // namespace
